// The hand-offs, handlers, timer expiries and operations of the parts of
// the application that are not there yet: each is dispatched and logged by
// name and does nothing else. A part that arrives replaces its functions
// here with its own, one function at a time.
#include "app/pending/app_pending.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"

namespace {
// For the operations that call it, the log line is the whole effect, and the name passed in is
// what tells them apart in the log.
void NotThere(const char* what) { AppDebug(0, "%s: not there yet\n", what); }
}  // namespace

// ---- the shell's hand-offs ----

void AppWifiTransferQueueInit() { NotThere("AppWifiTransferQueueInit"); }
void AppWifiTransferQueueDeInit() { NotThere("AppWifiTransferQueueDeInit"); }

// ---- operations ----

bool AppWifiTransferQueueEmpty() {
  // True fits a queue that takes nothing in, since AppWifiTransferQueuePush here accepts no file.
  // A caller that waits for an empty queue can go on at once.
  NotThere("AppWifiTransferQueueEmpty");
  return true;
}

int AppWifiTransferQueuePush(const char* name, int status, int fileKind) {
  // The name is cut at 127 characters, the length the header allows. A null name is replaced by an
  // empty string because %s must not be given a null pointer.
  AppDebug(0, "AppWifiTransferQueuePush(%.127s, %d, %d): not there yet\n", name != nullptr ? name : "", status,
           fileKind);
  // 0 means not queued: the file is not remembered here, so a caller can't count on a later
  // AppWifiTransferQueueSend to deliver it.
  return 0;
}

int AppWifiTransferQueueSend() {
  // No queue state stands behind this, so the answer is 0 whatever was pushed before.
  NotThere("AppWifiTransferQueueSend");
  return 0;
}

int AppWIFIOnOff(int on, int prompt, int user) {
  AppDebug(0, "AppWIFIOnOff(%d, %d, %d): not there yet\n", on, prompt, user);
  // Success would be above 0, so this tells the caller that Wi-Fi was not switched. The log keeps
  // the three values it asked for.
  return 0;
}

// ---- message handlers ----

// Phone app, Wi-Fi and network
int AppUiNetworkConnectSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
// The handlers of this group share one signature and one path. The POWER_OFF pointer is left
// unnamed, so none of them can hand back a power-off request, and the result is whatever
// AppUiNotThere returns for the message.
int AppUiNetworkServerConnectSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkServerConnectFail(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiConfigUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleInsert(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleRemove(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleDetect(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleNone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendFail(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteRecStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteRecStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
// The request goes no further than AppUiNotThere: this handler resets nothing and asks for no
// restart.
int AppUiNetworkRemoteSystemReset(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkVodStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkVodStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNewFirmwareDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNewBinaryDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingInitialization(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
// As with the reset above, the card is not touched by this handler, so the sender must not take
// delivery of the message for a finished format.
int AppUiNetworkRemoteSdFormat(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNetworkConfigDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileDownloadStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileDownloadStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkAliveTimeout(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkSessionStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkSessionEnd(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkAdasSetUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
// The whole message is passed on because it is all that AppUiNotThere gets to tell one handler
// from another.
int AppUiGpsColdStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiClockAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiAiEventTestNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiDriveTimeAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiBatCutVoltUnlimitNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

// The key driver enabled again
int AppUiKeyEnable(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

// ---- timer expiries ----

// Wi-Fi transfer retry and Wi-Fi-on time-out
int AppTimerWifiTransferRetry(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
// An expiry carries a timer number and no message, hence the separate helper. Neither of these two
// functions starts its timer again itself.
int AppTimerWifiOnTimeout(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
