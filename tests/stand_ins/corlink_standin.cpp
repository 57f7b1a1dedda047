// corlink-standin: plays the Wi-Fi connection manager on a simulated board,
// on the real queues. Started as "corlink" from the program folder (the
// daemon starts it without arguments), it reads its script from the file
// named by its first argument, else from $BB_SIM_ROOT/corlink-standin.script,
// else it runs the start of a device with a dongle:
//
//   report 1164        dongle found at start
//   info               the stream defaults (1169)
//   report 1157        access point verified
//   serve              answer queue 9000 until ended
//
// Script lines:
//   report <id>           sends report id (1001-1218) without a payload
//   set <field> <value>   changes the stream defaults; fields: ip port
//                         interface mount video encoder width height bitrate
//                         fps ssid key (texts are taken as written)
//   info                  sends the stream defaults as 1169
//   wait <ms>             sleeps
//   serve [ms]            answers queue 9000 for ms, or until ended
//   # ...                 a comment
//
// On queue 9000: 9001 reports 1162 (the dongle came back), 9002 is noted,
// 9003 saves the new credentials to /mnt/userdata/network_ap.cfg and
// reports 1161, 9004 ends the stand-in. SIGTERM or SIGINT end it too.
//
// Everything it does is noted in $BB_SIM_ROOT/corlink-standin.log ("start",
// "sent <id>", "got <id> len <n>", "saved ssid <ssid>", "end"); the Wi-Fi
// key is never written there.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "board/board.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "records/network.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::string g_journal;

void Note(const std::string& line) {
  FILE* f = std::fopen(g_journal.c_str(), "a");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

NETWORK_STREAM_INFO Defaults() {
  NETWORK_STREAM_INFO s;
  std::memset(&s, 0, sizeof s);
  SetText(s.ipaddress, "224.1.1.1");
  s.port = 9010;
  SetText(s.interface, "ra0");
  SetText(s.mount, "live");
  s.video = 1;
  SetText(s.encoder, "H264");
  s.width = 640;
  s.height = 480;
  s.bitrate = 512000;
  s.fps = 15;
  SetText(s.ssid, "\"Dashcam_KT-71A\"");
  SetText(s.wpapsk, "\"12345678\"");
  return s;
}

bool SetField(NETWORK_STREAM_INFO& s, const std::string& field, const std::string& value) {
  auto number = [&](int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0') return false;
    *out = static_cast<int32_t>(v);
    return true;
  };
  if (field == "ip") SetText(s.ipaddress, value);
  else if (field == "interface") SetText(s.interface, value);
  else if (field == "mount") SetText(s.mount, value);
  else if (field == "encoder") SetText(s.encoder, value);
  else if (field == "ssid") SetText(s.ssid, value);
  else if (field == "key") SetText(s.wpapsk, value);
  else if (field == "port") return number(&s.port);
  else if (field == "video") return number(&s.video);
  else if (field == "width") return number(&s.width);
  else if (field == "height") return number(&s.height);
  else if (field == "bitrate") return number(&s.bitrate);
  else if (field == "fps") return number(&s.fps);
  else return false;
  return true;
}

void Send(uint32_t id, const void* data, size_t length) {
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, id, data, length));
  Note("sent " + std::to_string(id));
}

// The credentials as corlink keeps them: each value in double quotes, an
// empty field keeping the value saved before.
bool SaveCredentials(const NETDEVICE_NETCONFIG& c, NETWORK_STREAM_INFO* s) {
  if (strnlen(c.ssid, sizeof c.ssid) == sizeof c.ssid || strnlen(c.password, sizeof c.password) == sizeof c.password)
    return false;
  if (c.ssid[0] != '\0') SetText(s->ssid, std::string("\"") + c.ssid + "\"");
  if (c.password[0] != '\0') SetText(s->wpapsk, std::string("\"") + c.password + "\"");
  std::string path = bb::board::Path("/mnt/userdata/network_ap.cfg");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = std::string("SSID=") + s->ssid + "\nWPAPSK=" + s->wpapsk + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (ok) Note(std::string("saved ssid ") + c.ssid);
  return ok;
}

// Answers queue 9000 for ms (for ever when ms < 0). False once told to end.
bool Serve(int ms, NETWORK_STREAM_INFO* s) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  while (!g_stop && (ms < 0 || std::chrono::steady_clock::now() < until)) {
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORLINK) < 1) continue;
    Note("got " + std::to_string(m.id) + " len " + std::to_string(m.length));
    switch (m.id) {
      case IPC_MSG_ID_CORLINK_CONNECT_START:
        Send(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_INSERT, nullptr, 0);
        break;
      case IPC_MSG_ID_CORLINK_CONNECT_RECONFIG: {
        NETDEVICE_NETCONFIG c;
        std::memset(&c, 0, sizeof c);
        if (m.length != sizeof c) {
          Note("refused " + std::to_string(m.id));
          break;
        }
        std::memcpy(&c, m.data, sizeof c);
        if (SaveCredentials(c, s)) {
          Send(IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE, nullptr, 0);
        } else {
          Note("refused " + std::to_string(m.id));
        }
        break;
      }
      case IPC_MSG_ID_CORLINK_EXIT:
        return false;
      default:
        break;
    }
  }
  return !g_stop;
}

const char kDefaultScript[] = "report 1164\ninfo\nreport 1157\nserve\n";

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("BB_SIM_ROOT");
  if (root == nullptr) {
    std::fprintf(stderr, "corlink-standin: BB_SIM_ROOT is not set\n");
    return 2;
  }
  g_journal = std::string(root) + "/corlink-standin.log";
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  std::string scriptPath = argc > 1 ? argv[1] : std::string(root) + "/corlink-standin.script";
  std::stringstream script;
  std::ifstream file(scriptPath);
  if (file) {
    script << file.rdbuf();
  } else if (argc > 1) {
    std::fprintf(stderr, "corlink-standin: cannot read %s\n", argv[1]);
    return 2;
  } else {
    script << kDefaultScript;
  }

  if (IPCMessageInit(0, "corlink") != 1) return 2;
  Note("start");
  NETWORK_STREAM_INFO stream = Defaults();
  std::string line;
  int lineNo = 0;
  bool running = true;
  while (running && !g_stop && std::getline(script, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#') continue;
    if (cmd == "report") {
      unsigned id = 0;
      if (!(words >> id) || id < 1001 || id > 1218) {
        std::fprintf(stderr, "corlink-standin: line %d: bad report id\n", lineNo);
        return 2;
      }
      Send(id, nullptr, 0);
    } else if (cmd == "set") {
      std::string field, value;
      if (!(words >> field) || !std::getline(words >> std::ws, value) || !SetField(stream, field, value)) {
        std::fprintf(stderr, "corlink-standin: line %d: bad set\n", lineNo);
        return 2;
      }
    } else if (cmd == "info") {
      Send(IPC_MSG_ID_CORVAD_NETWORK_INFO, &stream, sizeof stream);
    } else if (cmd == "wait") {
      int ms = 0;
      words >> ms;
      for (int waited = 0; waited < ms && !g_stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (cmd == "serve") {
      int ms = -1;
      words >> ms;
      running = Serve(ms, &stream);
    } else {
      std::fprintf(stderr, "corlink-standin: line %d: unknown command %s\n", lineNo, cmd.c_str());
      return 2;
    }
  }
  IPCMessageRemove();
  Note("end");
  return 0;
}
