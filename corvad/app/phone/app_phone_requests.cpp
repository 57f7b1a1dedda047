// The state machine's handlers of the phone app's requests (437-453, 457,
// 458) and of a few notices of the user interface (460-463, 1005). Where a
// request cannot be served because recording is stopped, the ready notice
// ends the phone's waiting request at once.
#include <string>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/firmware/app_firmware.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/phone/app_net_device_config.h"
#include "app/phone/app_phone.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_http.h"
#include "ipc/ids_streamer.h"
#include "ipc/ipc_message.h"
#include "settings/settings.h"

namespace {

constexpr int kWavInitSystem = 3;
constexpr int kWavStopGo = 19;
constexpr int kWavPlayMode = 71;
constexpr int kLedSetting = 20;

// Stop types of the remote record stop by its parameter, of a restart and
// of the speed-camera database's installation.
constexpr int kStopRemote[] = {0, 35, 36, 37};
constexpr int kStopRestart = 9;
constexpr int kStopSpeedcam = 40;
// Stop types whose follow-up starts recording again.
constexpr int kStopTypeDrive = 1;
constexpr int kStopTypePark = 4;

constexpr int kOffReasonPark = 3;
constexpr int kQuickOffPark = 19;

// A reference, so a handler that clears playEnter or settingEnter changes the shared record and
// not a copy of it.
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
// Mode 0 is driving; the handlers below treat every other value as parking.
bool Drive() { return Info().recordMode == 0; }
bool Recording() { return AppIsRecord() != 0; }

void Log(const char* name) { AppDebug(1, "app Ui msg : %s\n", name); }
void Log(const char* name, int p) { AppDebug(1, "app Ui msg : %s:%d\n", name, p); }

// The stream description as the interface thread stored it last.
void SendStream(int queue, int id) {
  // The snapshot is taken once into a local, so the bytes sent all come from the same description
  // even if a newer one is stored meanwhile.
  NETWORK_STREAM_INFO stream = AppStreamInfoSnapshot();
  AppRecordIPCStreamingInfoCommand(queue, id, sizeof stream, &stream);
}

// A live-view request while stopped: logged and answered.
int LiveCancelled(const char* name, bool answer) {
  // The result is the handler's own: 0, as no power request has been filled. Start and stop ask
  // for the answer; a stream change does not.
  AppDebug(0, "app Ui msg : %s cancel. recording is stopped.\n", name);
  if (answer) AppWifiPostReady(0);
  return 0;
}

// The downloaded file's name, at most 127 characters.
std::string DownloadName(const SYSTEM_MESSAGE& msg) {
  char name[128];
  AppUiTakeText(msg, name, sizeof name);
  return name;
}

}  // namespace

// *request is written only on the path that returns 1, so a handler can pass this result straight
// on: 1 means "act on the request", 0 means "leave it alone".
int AppPhoneRestart(const char* waitName, POWER_OFF* request) {
  if (Recording()) {
    // Returning 0 here matters: a request filled now would restart the device while the recorder
    // is still stopping. Stop type 9 carries the wish to restart through to the stop report
    // instead.
    AppRecordStop(1, 1, 1, kStopRestart);
    return 0;
  }
  // Reached only when not recording. A nonzero result means no stop is still pending, so the
  // restart can go ahead; with 0 only the wait line is logged and *request stays as it was.
  if (AppRecordStopDuplicateCheck(kStopRestart) != 0) {
    *request = POWER_OFF{7, 12};
    return 1;
  }
  AppDebug(0, ">>>>> wait for stopping(%s) <<<<<\n", waitName);
  return 0;
}

// ---- live view and recorded-file streaming ----

int AppUiNetworkLiveStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_LIVE_START";
  Log(name);
  // While stopped no stream is started, so no result would come from the streaming thread; the
  // ready notice takes its place.
  if (!Recording()) return LiveCancelled(name, true);
  // The streaming thread's result ends the phone's request.
  SendStream(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STARTLIVE);
  return 0;
}

int AppUiNetworkLiveChange(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_LIVE_CHANGE";
  Log(name);
  // A refused change is only logged, without a ready notice, unlike a refused start or stop.
  if (!Recording()) return LiveCancelled(name, false);
  // The change goes to the encoder's side on the CORREX queue, while live start and stop go to the
  // streamer's queue.
  SendStream(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_ENCODING_STRM_TYPE_CHANGE);
  return 0;
}

int AppUiNetworkLiveStop(const SYSTEM_MESSAGE&, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_LIVE_STOP";
  Log(name);
  if (!Recording()) return LiveCancelled(name, true);
  // A stop needs no stream description, so it goes out with length 0 and no data.
  AppRecordIPCStreamingInfoCommand(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPLIVE, 0, nullptr);
  return 0;
}

int AppUiNetworkVodStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_VOD_START");
  // Playback of a recorded file does not depend on recording, so there is no check for it here or
  // in the stop. The start goes to the CORREX queue with the stream description, the stop to the
  // streamer's queue without one.
  SendStream(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_VOD_START);
  return 0;
}

int AppUiNetworkVodStop(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_VOD_STOP");
  AppRecordIPCStreamingInfoCommand(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPVOD, 0, nullptr);
  return 0;
}

// ---- remote recording ----

int AppUiNetworkRemoteRecStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  // The checks run from the most specific refusal to the actual start, and their order counts:
  // each later step relies on the states that the earlier ones have ruled out.
  const char* name = "APP_MSG_ID_UI_NETWORK_REMOTE_REC_START";
  CORVAD_INFO& info = Info();
  if (!Drive() && Recording()) {
    AppDebug(0, "%s is ignored. (parking record mode)\n", name);
    AppWifiPostReady(0);
    return 0;
  }
  // recordMode still says driving here while realParkMode is already 1, so the switch to parking
  // is under way; a start now would interfere with it.
  if (Drive() && info.realParkMode == 1) {
    AppDebug(0, "%s is ignored. (between drive to park mode change)\n", name);
    AppWifiPostReady(0);
    return 0;
  }
  Log(name, msg.param1);
  // Parking recordings were turned away above, so this can only be a drive recording that is
  // already running.
  if (Recording()) {
    AppDebug(0, "app Ui msg : %s cancel. Recording is already started.\n", name);
    AppWifiPostReady(0);
    return 0;
  }
  // A new start must not overtake a stop that has not finished. Changing that stop's type lets its
  // own follow-up do the start: type 1 in drive mode, type 4 in parking mode.
  if (AppRecordIsStopDone() == 0) {
    // Recording starts again once the pending stop completes.
    AppRecordStopRequestTypeChange(Drive() ? kStopTypeDrive : kStopTypePark);
    return 0;
  }
  // During playback or in the settings tree the phone's request runs out.
  if (info.playEnter != 0 || info.settingEnter != 0) return 0;
  // The start is posted as a message and not called from here, so it runs as a separate step of
  // the state machine after this handler has returned.
  AppUiCommand(Drive() ? APP_MSG_ID_UI_DRIVE_START : APP_MSG_ID_UI_PARK_START);
  return 0;
}

int AppUiNetworkRemoteRecStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  const char* name = "APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP";
  Log(name, msg.param1);
  APP_DEVICES dev = AppDevices();
  CORVAD_INFO& info = Info();
  // While recording, the work ends with the stop order and no ready notice is posted here. The
  // stopped case below closes playback and settings itself and then answers.
  if (Recording()) {
    AppRecordEventLEDClear();
    // The parameter picks an entry of kStopRemote, and anything outside 1 to 3 becomes 0, which
    // also keeps the index inside the array. For example, 2 gives stop type 36, while 7 or -1
    // gives stop type 0.
    int p = msg.param1 >= 1 && msg.param1 <= 3 ? msg.param1 : 0;
    // Only parameter 1 has a prompt, and it is ordered before the stop.
    if (p == 1) AppPlayWav(kWavPlayMode, 0);
    AppRecordStop(1, 1, 1, kStopRemote[p]);
    return 0;
  }
  AppDebug(0, "app Ui msg : %s cancel. recording is stopped.\n", name);
  // A set playEnter would make a later remote start return without doing anything, so the flag is
  // cleared along with stopping the player. The speaker and the battery monitor are switched back
  // on afterwards.
  if (info.playEnter != 0) {
    AppDebug(0, "Player Run.\n");
    info.playEnter = 0;
    AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_STOP);
    AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_DECODER_STOP);
    dev.audioSpeakerControl(1);
    dev.batteryMonitorEnable();
  }
  // Tested separately from playback, so both are closed if both flags are set. Like playEnter, a
  // set settingEnter would hold back the next remote start.
  if (info.settingEnter != 0) {
    AppDebug(0, "Setting Run.\n");
    info.settingEnter = 0;
    dev.batteryMonitorEnable();
    if (IsSettingUpdate() != 0) ClearSettingUpdate();
  }
  dev.ledSetStatusMode(kLedSetting);
  // Posted last, so the phone's waiting request ends only after the player and settings flags are
  // cleared.
  AppWifiPostReady(0);
  return 0;
}

// ---- restarts, settings, format and downloads ----

int AppUiNetworkRemoteSystemReset(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  const char* name = "APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET";
  Log(name, msg.param1);
  // The parameter serves the log line alone; whether the restart comes now or after the recording
  // stops is decided in AppPhoneRestart.
  return AppPhoneRestart(name, request);
}

int AppUiNetworkRemoteNetworkConfigDone(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  const char* name = "APP_MSG_ID_UI_NETWORK_REMOTE_NETWORK_CONFIG_DONE";
  Log(name, msg.param1);
  return AppPhoneRestart(name, request);
}

int AppUiNetworkRemoteSettingStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_START");
  // Zeroed before it is filled, so no leftover stack bytes go to the phone side with the record.
  // The reply is the whole structure, sent to the HTTP queue.
  NETDEVICE_CONFIG config{};
  AppGetNetDeviceConfig(&config);
  AppRecordIPCStreamingInfoCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_CONFIGURATION, sizeof config, &config);
  return 0;
}

int AppUiNetworkRemoteSettingStop(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  const char* name = "APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP";
  Log(name);
  // Without the whole record nothing is judged: a short one would read as
  // zeros, which count as given and could format the card.
  NETDEVICE_CONFIG config;
  // The announced length must match exactly and is tested first, so a record of another size is
  // never taken into config.
  if (msg.param2 != static_cast<int>(sizeof config) || !AppUiTakeRecord(msg, &config, sizeof config)) {
    AppDebug(-1, "app Ui msg : %s without its %zu-byte record (%d): nothing changed\n", name, sizeof config,
             msg.param2);
    return 0;
  }
  // Judging comes before storing, because the verdict depends on how the phone's values differ
  // from the current ones. After AppSetNetDeviceConfig that difference would be gone.
  int r = AppVerifyNetDeviceConfig(&config);
  AppDebug(0, "app Ui msg : %s(%d)\n", name, r);
  switch (r) {
    case NET_CONFIG_CHANGE:
      // Stored first, then applied, so the new settings pushed out are those from the phone.
      AppSetNetDeviceConfig(&config);
      AppNewSettingApply(0);
      // The phone may just have changed the parking settings while the device is parked, so they
      // are read after the store was updated. An auto-park value of 0, or a park mode above 1,
      // leads to a power-off; auto-park 1 with park mode 1 carries on.
      if (!Drive() && (GetAutoParkValue() == 0 || GetParkModeValue() > 1)) {
        AppSetRecordOffReason(kOffReasonPark);
        // The handler returns 1 only if the power-off call reports a nonzero result; otherwise the
        // device keeps running with the new settings.
        if (AppSystemQuickPowerOff(1, Info().recordStatus, kQuickOffPark, request) != 0) return 1;
      }
      return 0;
    case NET_CONFIG_RESTART:
      // Applied before the restart is requested, as the settings have to be in the store when the
      // device comes up again.
      AppSetNetDeviceConfig(&config);
      *request = POWER_OFF{7, 12};
      return 1;
    case NET_CONFIG_FORMAT_RATE:
    case NET_CONFIG_FORMAT_SPLIT:
      AppSetNetDeviceConfig(&config);
      // Both format verdicts end here. The format is only posted, so the changed settings are
      // already in the store when that message is handled.
      AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
      return 0;
    default:
      // With no change found, AppSetNetDeviceConfig is not called at all, so the record is
      // dropped.
      return 0;
  }
}

int AppUiNetworkRemoteNewFirmwareDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  // The name is needed for the log only; the restart is requested whatever the file is called.
  std::string file = DownloadName(msg);
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE:%s\n", file.c_str());
  // The upgrade at the next start checks the image's signature before it
  // writes anything.
  *request = POWER_OFF{7, 12};
  return 1;
}

int AppUiNetworkRemoteNewBinaryDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  std::string file = DownloadName(msg);
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE:%s\n", file.c_str());
  // The word may stand anywhere in the name, but case counts: "speedcam_v2.bin" goes on,
  // "SpeedCam.bin" is ignored. Other files end here with the log line.
  if (file.find("speedcam") == std::string::npos) return 0;
  AppDebug(0, "SPEEDCAM Update:%s\n", file.c_str());
  if (Recording()) {
    // The stop's follow-up installs it and records again.
    AppRecordStop(0, 0, 0, kStopSpeedcam);
  } else {
    // With no recording there is no stop whose follow-up could install the database, so it is done
    // directly.
    AppSafecamDBFileCheck();
  }
  return 0;
}

int AppUiNetworkRemoteSettingInitialization(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_INNITIALIZATION (%d)\n", msg.param1);
  AppDebug(0, "REBOOT!\n");
  AppPlayWav(kWavInitSystem, 0);
  // The wait gives the prompt time to be heard before the reset begins.
  AppPowerWait(1000);
  // A result above 0 leads to a card format in place of the restart asked for below.
  if (AppFactoryReset() > 0) {
    AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
    return 0;
  }
  // Without a recording to stop, AppPhoneRestart may ask for the restart at once, so a second wait
  // comes first. While recording, the stop itself takes that time.
  if (!Recording()) AppPowerWait(1000);
  // The name passed here appears only in the log line for a pending stop.
  return AppPhoneRestart("APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET", request);
}

int AppUiNetworkRemoteSdFormat(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMATd");
  // The same message that the settings handler posts after a bit rate or memory split change, so
  // both ways share one format path.
  AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
  return 0;
}

// ---- notices ----

int AppUiNetworkFileDownloadStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  // A notice for the log: no state changes and no answer is posted.
  Log("APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_START");
  return 0;
}

int AppUiNetworkFileDownloadStop(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_STOP");
  return 0;
}

int AppUiNetworkAdasSetUpdate(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE");
  return 0;
}

int AppUiGpsColdStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_GPS_COLD_START");
  // The fix prompt plays again once the receiver has a fix anew.
  if (AppDevices().gpsSetColdStart()) AppGetState()->gpsFixAnnounced = 0;
  return 0;
}

int AppUiClockAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CLOCK_AUDIO_NOTI. clock:%d\n", msg.param1);
  return 0;
}

int AppUiAiEventTestNoti(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_AI_EVENT_TEST_NOTI");
  return 0;
}

int AppUiDriveTimeAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI. hour:%d\n", msg.param1);
  return 0;
}

int AppUiBatCutVoltUnlimitNoti(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_BAT_CUT_VOLT_UNLIMIT_NOTI");
  // Unlike the notices above that only log, this one is also heard.
  AppPlayWav(kWavStopGo, 0);
  return 0;
}

int AppUiKeyEnable(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDevices().keyEnable();
  return 0;
}
