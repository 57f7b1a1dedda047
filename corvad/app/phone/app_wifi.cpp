/*
 * Switches Wi-Fi on and off and turns the reports of the connection and transfer services into
 * shared flags, prompts and timers. A queued file is sent only while recording runs and both
 * networkConnect and serverConnect are 1, so each report that can complete this condition tries a
 * send. A failed send arms the retry timer, and a new send or a lost link stops it. A second
 * timer, started when Wi-Fi goes on, switches it off again unless a phone session begins first.
 */
#include "app/phone/app_wifi.h"

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/phone/app_phone.h"
#include "app/phone/app_transfer_queue.h"
#include "app/prompts/app_prompts.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_corlink.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr int kWavWifiOn = 39;
constexpr int kWavWifiOff = 40;
constexpr int kWavAppConnect = 69;
constexpr int kWavAppDisconnect = 70;
constexpr int kWavAppTimeout = 72;
constexpr int kWavNetworkConnect = 99;
constexpr int kWavSendStart = 101;
constexpr int kWavSendSuccess = 102;
constexpr int kWavSendFail = 103;

constexpr int kBootLogWifiFound = 29;
constexpr int kBootLogWifiNone = 30;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

void Log(const char* name) { AppDebug(1, "app Ui msg : %s\n", name); }
void LogLinks(const char* name) {
  // The handlers call this before they change a flag, so the log shows the link state from before
  // the report.
  AppDebug(1, "app Ui msg : %s(network:%d,server:%d)\n", name, Info().networkConnect, Info().serverConnect);
}

bool Recording() { return Info().recordStatus != 0; }
bool Linked() { return Info().networkConnect == 1 && Info().serverConnect == 1; }

// The prompt, or, when the same Wi-Fi prompt is playing already, the queued
// Wi-Fi prompts dropped instead of another.
void WifiPrompt(int wav) {
  // Rapid switching would otherwise pile up prompts behind the one that is playing. Both the on
  // and off prompts are dropped, since either may be out of date by then.
  if (AppDevices().audioPlayingId() == wav) {
    AppDeleteAllWav(kWavWifiOff);
    AppDeleteAllWav(kWavWifiOn);
    return;
  }
  AppPlayWav(wav, 0);
}

// Sets wifiModule and wifiOn together, whereas AppWIFIOnOff sets wifiOn with wifiModule still 0,
// before any module has been reported.
void Module(bool in) {
  Info().wifiModule = in ? 1 : 0;
  Info().wifiOn = in ? 1 : 0;
  AppDevices().wifiFakePower(in);
  AppDevices().ledSetWifiStatus(in ? 1 : 0);
}

// The dongle's boot-log record now, or once the boot log is ready.
void BootLog(int type) {
  // bootLogPending is -1 when nothing waits, otherwise the record type to write later. There is
  // room for one type, so a newer report replaces an older one.
  if (AppDevices().bootLogReady() > 0) {
    AppDevices().bootLogPush(0, type, 0);
    St().bootLogPending = -1;
  } else {
    St().bootLogPending = type;
  }
}

// True tells the caller to drop the report: a message about the phone session can arrive after
// Wi-Fi was switched off.
bool WifiOff(const char* name) {
  if (Info().wifiOn != 0) return false;
  AppDebug(0, "app Ui msg : %s. But WIFI is already OFF. What???\n", name);
  return true;
}

}  // namespace

// Returns 1 only if the state really changed, and 0 if Wi-Fi was already as asked, without a
// prompt or a command. Any value of on other than 1 means off, and gui is used for the log alone.
int AppWIFIOnOff(int on, int audio, int gui) {
  APP_DEVICES dev = AppDevices();
  if (on == 1) {
    if (dev.wifiIsPower()) {
      AppDebug(0, "[WIFI ON] ON skip. already ON\n");
      return 0;
    }
    Info().wifiModule = 0;
    Info().wifiOn = 1;
    if (audio > 0) WifiPrompt(kWavWifiOn);
    dev.wifiFakePower(true);
    dev.ledSetWifiStatus(1);
    AppConnectIPCDataCommand(IPC_MSG_ID_CORLINK_CONNECT_START, 0, nullptr);
    // Limits how long Wi-Fi waits for the phone; the start of a session kills this timer.
    StartTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT, WIFI_ON_TIMEOUT_MS);
    AppGetState()->wifiPowerOn = 0;
    AppDebug(0, "[WIFI ON] ON. audio:%d, gui:%d\n", audio, gui);
    return 1;
  }
  if (!dev.wifiIsPower()) {
    AppDebug(0, "[WIFI OFF] OFF skip. already OFF\n");
    return 0;
  }
  AppConnectIPCDataCommand(IPC_MSG_ID_CORLINK_CONNECT_STOP, 0, nullptr);
  if (audio > 0) WifiPrompt(kWavWifiOff);
  Info().wifiModule = 0;
  Info().wifiOn = 0;
  dev.wifiFakePower(false);
  dev.ledSetWifiStatus(0);
  // Without this, a timeout left from the last switch-on could end a later Wi-Fi session early.
  KillTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT);
  AppGetState()->wifiPowerOn = 0;
  AppDebug(0, "[WIFI OFF] OFF. audio:%d, gui:%d\n", audio, gui);
  return 1;
}

// ---- timers ----

int AppTimerWifiOnTimeout(int timerId, POWER_OFF*) {
  AppDebug(0, ">>>>> APP_TIMER_ID_WIFI_ON_TIMEOUT <<<<<\n");
  // Killed before the check, so the timeout is over even when switching off is disabled.
  KillTimer(timerId);
  if (St().wifiTimeoutDisable != 0) {
    AppDebug(0, ">>>>> APP_TIMER_ID_WIFI_ON_TIMEOUT <<<<< skip. timeout disable\n");
    return 0;
  }
  AppPlayWav(kWavAppTimeout, 0);
  // wifiUserOn is cleared only if this call did switch Wi-Fi off. The alive timeout below leaves
  // it set.
  if (AppWIFIOnOff(0, 0, 0) > 0) Info().wifiUserOn = 0;
  return 0;
}

int AppTimerWifiTransferRetry(int timerId, POWER_OFF*) {
  AppDebug(0, ">>>>> APP_TIMER_ID_WIFI_TRANSFER_RETRY <<<<<\n");
  KillTimer(timerId);
  // Recording or the link may have ended during the 10 seconds, so both are checked again. If the
  // check fails, the file stays queued and a later connection report tries it.
  if (Recording() && Linked()) AppWifiTransferQueueSend();
  return 0;
}

// ---- corlink's reports ----

int AppUiNetworkConnectSuccess(const SYSTEM_MESSAGE&, POWER_OFF*) {
  LogLinks("APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS");
  Info().networkConnect = 1;
  // A send is tried right here if it can be, so the pending retry is no longer needed.
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  if (Recording()) {
    AppPlayWav(kWavNetworkConnect, 0);
    // The server may not be connected yet; then its own success report makes this attempt.
    // Whichever of the two reports comes last starts the send.
    if (Linked()) AppWifiTransferQueueSend();
  }
  return 0;
}

int AppUiNetworkServerConnectSuccess(const SYSTEM_MESSAGE&, POWER_OFF*) {
  LogLinks("APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_SUCCESS");
  Info().serverConnect = 1;
  if (Recording() && Linked()) AppWifiTransferQueueSend();
  return 0;
}

int AppUiNetworkServerConnectFail(const SYSTEM_MESSAGE&, POWER_OFF*) {
  LogLinks("APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_FAIL");
  // Sending stops, but the queue keeps its files for the next connection.
  Info().serverConnect = 0;
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  return 0;
}

int AppUiNetworkWifiConfigUpdate(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE");
  // The settings calls come before the restart is asked for, as it may follow at once.
  SettingSetWifiPassword();
  CloseSetting(1);
  Info().networkConnect = 0;
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  return AppPhoneRestart("APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE", request);
}

int AppUiNetworkWifiModuleInsert(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT");
  Module(true);
  return 0;
}

int AppUiNetworkWifiModuleRemove(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE");
  Module(false);
  return 0;
}

int AppUiNetworkWifiModuleDetect(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT");
  Module(true);
  // Only detection and absence write a boot-log record; a later insertion or removal just updates
  // the module state.
  BootLog(kBootLogWifiFound);
  return 0;
}

int AppUiNetworkWifiModuleNone(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE");
  Module(false);
  BootLog(kBootLogWifiNone);
  return 0;
}

// ---- the transfer service's reports ----

int AppUiNetworkFileSendStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_FILE_SEND_START");
  AppPlayWav(kWavSendStart, 0);
  // The transfer is running, so an old retry must not fire in the middle of it.
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  return 0;
}

int AppUiNetworkFileSendSuccess(const SYSTEM_MESSAGE&, POWER_OFF*) {
  LogLinks("APP_MSG_ID_UI_NETWORK_FILE_SEND_SUCCESS");
  // The finished head has to go first: while it is still marked as sending,
  // AppWifiTransferQueueSend would refuse to hand over the next file.
  AppWifiTransferQueueSendComplete(1);
  if (Recording()) {
    AppPlayWav(kWavSendSuccess, 0);
    if (Linked()) {
      AppWifiTransferQueueSend();
      return 0;
    }
  }
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  return 0;
}

int AppUiNetworkFileSendFail(const SYSTEM_MESSAGE&, POWER_OFF*) {
  LogLinks("APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL");
  // Marks the head as failed, without which the retry would take it for a running transfer and
  // wait.
  AppWifiTransferQueueSendComplete(0);
  if (Recording()) {
    AppPlayWav(kWavSendFail, 0);
    if (Linked()) {
      // The retry is armed only while a send could succeed. Otherwise the timer is killed below,
      // and the next connection report takes over.
      StartTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY, WIFI_TRANSFER_RETRY_MS);
      return 0;
    }
  }
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  return 0;
}

// ---- the phone session ----

int AppUiNetworkAliveTimeout(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT";
  Log(name);
  if (WifiOff(name)) return 0;
  if (St().wifiTimeoutDisable != 0) {
    AppDebug(0, "app Ui msg : %s. skip. timeout disable\n", name);
    return 0;
  }
  AppPlayWav(kWavAppTimeout, 0);
  // wifiUserOn stays: the next drive start switches Wi-Fi on again.
  AppWIFIOnOff(0, 0, 0);
  // AppWIFIOnOff returns early if the power is already off and then leaves the timer running, so
  // it is stopped here in either case.
  KillTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT);
  return 0;
}

int AppUiNetworkSessionStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_SESSION_START";
  Log(name);
  if (WifiOff(name)) return 0;
  // Wi-Fi stays on while the app is connected.
  AppPlayWav(kWavAppConnect, 0);
  KillTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT);
  return 0;
}

int AppUiNetworkSessionEnd(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_SESSION_END";
  Log(name);
  if (WifiOff(name)) return 0;
  // Only the prompt follows: Wi-Fi stays on, and the timer stopped at the session's start is not
  // started again here.
  AppPlayWav(kWavAppDisconnect, 0);
  return 0;
}
