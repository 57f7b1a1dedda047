/*
 * Runs the link as a state machine and takes corvad's commands between its steps. Each pass of the
 * loop looks for a signal first, then handles one waiting message, and polls the link only when no
 * message came and no stop is in force. Polls move the shared linkState from no dongle to
 * connected to up, and a failed step drops it back to none. On SIGINT or SIGTERM the handler just
 * leaves a record, and the loop prints it and returns. wifi_bring_up instead makes one bounded
 * attempt at the whole sequence.
 */
#include "wifi_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "corlink_state.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "wifi_ap.h"
#include "wifi_debug.h"
#include "wifi_dongle.h"
#include "wifi_ipc.h"
#include "wifi_verify.h"

namespace {

// Both are written by the handler and read by the loop, which is what volatile sig_atomic_t is
// for.
volatile sig_atomic_t g_run = 0;
volatile sig_atomic_t g_signal = 0;

// What the handler recorded, printed from the loop.
void LogSignal() {
  int sig = g_signal;
  if (sig == 0) return;
  // Must be cleared here: wifi_monitor also ends on a nonzero g_signal, so the second run would
  // otherwise stop at once.
  g_signal = 0;
  const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "unknown";
  std::printf("Corlink Aborted by signal %s (%d)..\n", name, sig);
  if (sig == SIGINT) {
    std::printf("Corvad SIGINT..\n");
  } else if (sig == SIGTERM) {
    std::printf("Corvad SIGTERM..\n");
  } else {
    std::printf("Corvad unknown signal(%d)..\n", sig);
  }
  std::fflush(stdout);
}

void ReportCheck(int result) {
  send_app_ipc_command(result == 1 ? IPC_MSG_ID_CORVAD_NETWORK_CONNECT_SUCCESS : IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL);
}

int Check() {
  const char* ssid = Corlink().cfg.slot[bb::netcfg::kSsid];
  return wifi_verify_ap(ssid, static_cast<int>(std::strlen(ssid)));
}

// The link is gone: back to looking for the dongle, which stays switched
// off until corvad asks for it again.
void LinkLost(int* multiplier, bool reportFail) {
  CORLINK_STATE& s = Corlink();
  s.linkState = WIFI_LINK_NONE;
  // The access point is stopped while the dongle still has its supply, which goes off further
  // down.
  wifi_stop_dhcpd();
  if (reportFail) send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL);
  s.checkResult = 0;
  *multiplier = 1;
  wifiPower(false);
  send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_REMOVE);
  // Stands in for the loop's own sleep, which is why Poll returns true after a call of this.
  WifiSleepMs(1000);
}

// Prints a text that came from outside with its control characters
// replaced, so it stays one log line.
std::string Printable(const char* text, size_t max) {
  std::string s(text, strnlen(text, max));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return s;
}

void Reconfigure(const IPC_MESSAGE& m) {
  NETDEVICE_NETCONFIG c;
  std::memset(&c, 0, sizeof c);
  // Only the exact size is accepted, so the copy below fills the whole record.
  if (m.length != sizeof c) {
    WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_CONNECT_RECONFIG: %u bytes, not a %zu-byte record; not saved\n",
              m.length, sizeof c);
    return;
  }
  IpcCopyPayload(m, &c, sizeof c);
  // Both fields are texts that must end inside their 48 bytes.
  if (strnlen(c.ssid, sizeof c.ssid) == sizeof c.ssid || strnlen(c.password, sizeof c.password) == sizeof c.password) {
    WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_CONNECT_RECONFIG: a field is not terminated; not saved\n");
    return;
  }
  WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_CONNECT_RECONFIG(ssid:%s)\n", Printable(c.ssid, sizeof c.ssid).c_str());
  // 1161 tells corvad the credentials were saved: it restarts to use them.
  if (wifi_save_config(&c) == 1) send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE);
}

// One command of queue 9000; other ids are dropped.
void Command(const IPC_MESSAGE& m, bool* paused, int* multiplier) {
  CORLINK_STATE& s = Corlink();
  switch (m.id) {
    case IPC_MSG_ID_CORLINK_CONNECT_START:
      WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_CONNECT_START\n");
      // The link starts over from the search for the dongle, whatever state it had reached.
      s.linkState = WIFI_LINK_NONE;
      wifiPower(true);
      *paused = false;
      *multiplier = 1;
      break;
    case IPC_MSG_ID_CORLINK_CONNECT_STOP:
      WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_CONNECT_STOP\n");
      *paused = true;
      *multiplier = 1;
      wifi_stop_dhcpd();
      s.linkState = WIFI_LINK_NONE;
      wifiPower(false);
      break;
    case IPC_MSG_ID_CORLINK_CONNECT_RECONFIG:
      Reconfigure(m);
      break;
    case IPC_MSG_ID_CORLINK_EXIT:
      WifiDebug(0, "corlink ipc msg : IPC_MSG_ID_CORLINK_EXIT\n");
      WifiDebug(0, "exit monitor\n");
      // Only a flag: wifi_monitor returns as soon as this command is done, and main then skips the
      // second bring-up and cleans up.
      s.exitRequested = true;
      break;
    default:
      break;
  }
}

// One poll of the link. Returns true when it slept already.
bool Poll(int* lastDongle, char* address, int* multiplier) {
  CORLINK_STATE& s = Corlink();
  const char* ifname = s.cfg.interfaceName;
  // Folds the odd values into the handled ones: 2 becomes 3, and 4 or 7 becomes 5. linkState
  // itself is not changed.
  int state = s.linkState == 2 ? WIFI_LINK_AP_STARTED : s.linkState > WIFI_LINK_AP_STARTED ? WIFI_LINK_UP : s.linkState;
  switch (state) {
    case WIFI_LINK_NONE:
      *lastDongle = wifi_dongle_detect(0);
      if (*lastDongle > 0) {
        s.linkState = WIFI_LINK_DONGLE;
        send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_INSERT);
      }
      return false;
    case WIFI_LINK_DONGLE:
      // Each poll takes one step, so the address is first asked for on a later poll, after the
      // loop has slept.
      if (wifi_connect() != 0) {
        s.linkState = WIFI_LINK_AP_STARTED;
        return false;
      }
      LinkLost(multiplier, false);
      return true;
    case WIFI_LINK_AP_STARTED:
      address[0] = '\0';
      // One query decides here: without an address the link is dropped at once, while
      // wifi_bring_up asks up to 100 times.
      if (wifi_get_IP(ifname, address) > 0) {
        s.linkState = WIFI_LINK_UP;
        s.checkResult = Check();
        ReportCheck(s.checkResult);
        return false;
      }
      LinkLost(multiplier, false);
      return true;
    default: {
      int result = Check();
      // Only a change is reported, so a steady link does not send the same result at every poll.
      if (result != s.checkResult) {
        s.checkResult = result;
        ReportCheck(result);
      }
      *lastDongle = wifi_dongle_detect(0);
      // The link stays up only while the dongle is listed and the interface has an address; the
      // query also refreshes the address shown in the status line.
      if (*lastDongle > 0 && wifi_get_IP(ifname, address) >= 0) {
        *multiplier = 3;
        WifiSleepMs(3000);
        return true;
      }
      // checkResult is what corvad heard last. After a 1 it still has to be told of the failure;
      // after a 0 it already knows.
      LinkLost(multiplier, s.checkResult == 1);
      return true;
    }
  }
}

}  // namespace

void WifiSignalHandler(int sig) {
  if (sig == SIGSEGV || sig == SIGABRT) {
    // The program's state cannot be trusted any more: end as the signal
    // would have.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  // The handler does no printing, because stdio must not be used from a signal handler; LogSignal
  // does it later.
  g_signal = sig;
  g_run = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  // Further SIGINT and SIGTERM are ignored from now on, so they cannot interrupt the second
  // monitor run, which ends on the exit command.
  sa.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

void WifiInstallSignals() {
  // SIGKILL cannot be caught.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = WifiSignalHandler;
  for (int sig : {SIGINT, SIGTERM, SIGABRT, SIGSEGV}) ::sigaction(sig, &sa, nullptr);
}

int wifi_monitor() {
  CORLINK_STATE& s = Corlink();
  // Set for each run, because the handler clears it. A signal that came just before this line is
  // still seen through g_signal.
  g_run = 1;
  WifiDebug(0, "start monitor\n");
  bool paused = false;
  int multiplier = 1;
  int counter = 0;
  int lastDongle = 0;
  char address[32] = {};
  for (;;) {
    if (g_run <= 0 || g_signal != 0) {
      LogSignal();
      WifiDebug(0, "end monitor\n");
      return 1;
    }
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, IPC_QUEUE_CORLINK) > 0) {
      Command(m, &paused, &multiplier);
      if (s.exitRequested) return 1;
      // Goes back without sleeping, so all waiting commands are handled before the next poll.
      continue;
    }
    // A stopped monitor leaves the link alone but still looks at the queue about once a second.
    if (paused) {
      WifiSleepMs(multiplier * 1000);
      continue;
    }
    // The status line appears on every fifth poll; passes that handle a message or are paused do
    // not count.
    if (counter == 0) {
      if (lastDongle != 0) {
        WifiDebug(0, "IP:%s, ID:%s\n", address, s.lastName);
      } else {
        WifiDebug(0, "POWER:%d\n", 0);
      }
    }
    counter = (counter + 1) % 5;
    if (!Poll(&lastDongle, address, &multiplier)) WifiSleepMs(multiplier * 1000);
  }
}

void wifi_bring_up() {
  CORLINK_STATE& s = Corlink();
  int found = 0;
  // Up to 100 tries with 100 ms between them, so a missing dongle is given up after about 10
  // seconds.
  for (int i = 0; i < 100 && found <= 0; ++i) {
    if (i > 0) WifiSleepMs(100);
    found = wifi_dongle_detect(1);
  }
  if (found <= 0) {
    send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_NONE);
    WifiDebug(-1, "WIFI Dongle detect fail.\n");
  } else {
    send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_DETECT);
    s.linkState = WIFI_LINK_DONGLE;
    if (wifi_connect() == 0) {
      WifiDebug(-1, "AP connect fail.\n");
    } else {
      s.linkState = WIFI_LINK_AP_STARTED;
      char address[32] = {};
      for (int i = 0; i < 100; ++i) {
        if (i > 0) WifiSleepMs(100);
        if (wifi_get_IP(s.cfg.interfaceName, address) > 0) {
          WifiDebug(0, "IP:%s\n", address);
          s.linkState = WIFI_LINK_UP;
          s.checkResult = Check();
          ReportCheck(s.checkResult);
          return;
        }
      }
      WifiDebug(-1, "Can't get IP address.\n");
    }
  }
  // All failures end here. linkState keeps how far the attempt got, so the next wifi_monitor goes
  // on from there: it connects again after a failed connect, and asks for the address again when
  // none came.
  s.checkResult = 0;
  send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL);
}
