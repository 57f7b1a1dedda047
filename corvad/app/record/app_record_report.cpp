// The recorder's reports: a recording started, stopped, switched mode or
// restarted; a file is done; the encoder failed.
#include "app/park/app_park.h"
#include "app/record/app_record_report.h"

#include <cstdint>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/phone/app_transfer_queue.h"
#include "app/phone/app_wifi.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "drivers/device_drv.h"
#include "history/history.h"
#include "ipc/ids_correx.h"
#include "ipc/ipc_message.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// The command of a POWER_OFF request; the next two are subtypes that go with it. The value 7
// occurs in both roles, so the constants must not be swapped.
constexpr int kRebootCommand = 7;
constexpr int kRebootEncoderError = 8;
constexpr int kRebootEncoderSignal = 7;
// The follow-up of this stop type is {7, 8}, the same request AppUiEncodingError fills directly,
// so an encoder error ends alike whether or not a recording had to be closed first.
constexpr int kStopEncoderError = 29;
constexpr int kOffReasonEncoder = 11;
constexpr int kErrorReportBase = 8192;
constexpr int kWifiFileKind = 8;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
CORREX_INFO& Rec() { return *AppGetRecordInfo(); }

// Returns 1, the value by which a handler tells the loop that the state machine must end with
// *request.
int Leave(POWER_OFF* request, int command, int subtype) {
  *request = POWER_OFF{command, subtype};
  return 1;
}

// An error or a format request can arrive during a start, a recording or a stop, so all three are
// ended. One left running would later ask for a reboot of its own.
void KillRecorderWatchdogs() {
  KillTimer(APP_TIMER_ID_RECORD_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT);
  KillTimer(APP_TIMER_ID_RECORD_STOP_TIMEOUT);
}

void KillTestTimers() {
  for (int t : kTestTimers) KillTimer(t);
}

void RuleLines(const std::string& text) {
  std::string rule(60, '-');
  AppDebug(-1, "%s\n", rule.c_str());
  AppDebug(-1, "%s", text.c_str());
  AppDebug(-1, "%s\n", rule.c_str());
}

// A format with a single conversion may leave b out, since snprintf ignores surplus arguments.
// Text beyond 159 characters is cut.
std::string Text(const char* fmt, int a, int b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// The status words of a recording that runs: recording, no event, no
// snapshot, no alarm.
void Recording() {
  // recordMode is not touched here; the caller sets it, before or after this call.
  CORVAD_INFO& info = Info();
  info.recordStatus = 1;
  info.eventStatus = 0;
  info.snapshotStatus = 0;
  info.adasAlarm = 0;
}

// The user-data samples follow the recording when its record asks for
// them.
void ArmSamples() {
  const CORREX_INFO& rec = Rec();
  // Both the flag and a rate above 0 are needed. Otherwise sampling that still runs from before is
  // stopped, so a new record without samples takes effect too.
  if (rec.userDataEnable != 0 && rec.userDataRate > 0) {
    // The highest byte of the setting is handed on: 0x05001234 gives 5. The variable starts at 0,
    // so a setting that is not filled in gives 0.
    uint32_t sensor = 0;
    GetSensorSettingValue(0, &sensor);
    AppDevices().userDataStart(rec.userDataRate, static_cast<int>((sensor >> 24) & 0xff), AppRecordUserDataCallBack);
  } else {
    AppDevices().userDataStop();
  }
}

void WifiOnForDrive(bool withOption) {
  // Two independent reasons switch Wi-Fi on, and when both hold the same call is made twice. A
  // drive restart passes false, so the power-on option does not count there.
  if (GetWifiOnOffValue() > 0 || Info().wifiUserOn != 0) AppWIFIOnOff(1, 1, 0);
  if (withOption && AppOptionWifiPowerOn() > 0) AppWIFIOnOff(1, 1, 0);
}

// Parked with the sleep cycle on: the recording after the park start is a
// wake-up's.
void SleepModeStep() {
  // Mode 1 makes the next AppUiEncodingStarted treat its report as a wake-up and keep the park
  // prompt silent. The type is cleared so that an old wake-up cause is not acted on again.
  if (GetSleepMode() > 0) {
    APP_STATE& st = St();
    st.sleepWakeupType = 0;
    st.sleepWakeupMode = 1;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", st.sleepWakeupMode, st.sleepWakeupType);
  }
}

// The path of a file report, always terminated; empty when it has none.
std::string ReportPath(const SYSTEM_MESSAGE& msg) {
  // One byte more than the message data, so a path that fills the whole field still has room for
  // its terminator.
  char path[IPC_MESSAGE_DATA_SIZE + 1];
  AppUiTakeText(msg, path, sizeof path);
  return path;
}

}  // namespace

// --- started, stopped, switched -------------------------------------------------

int AppUiEncodingStarted(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  // The loop holds a start report until the settings are applied; from
  // here on they are.
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  // Read before it is cleared further down: the mute value holds for this one start, and the
  // prompts below depend on this copy.
  int mute = Rec().returnMute;
  if (st.sleepWakeupMode > 0) {
    uint64_t ms = Clock_GetSystemElapseMSEC();
    AppDebug(0, "[Elapse Encoder Start] time: %d.%03dsec, wakeuptype:%d\n", static_cast<int>(ms / 1000),
             static_cast<int>(ms % 1000), st.sleepWakeupType);
    // The impact that woke the device is recorded.
    if (st.sleepWakeupType == 3) AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    if (st.sleepWakeupType == 4) AppDebug(0, "Motion wake-up. motion event skip\n");
    // The mode stays at 1 because the sleep cycle goes on; the type goes back to 0 so that the
    // same impact does not post a second G-sensor event at the next start.
    st.sleepWakeupMode = 1;
    st.sleepWakeupType = 0;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", st.sleepWakeupMode, st.sleepWakeupType);
  }
  DeviceDrvPowerOn();
  Rec().returnMute = 0;
  AppDevices().batteryMonitorEnable();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:%d)\n", mute);
  KillTimer(APP_TIMER_ID_RECORD_START_TIMEOUT);  // the start is acknowledged

  if (info.recordMode == 0) {
    DeviceDrvStartWithRecord(0, 1);
    if (mute == 0) AppPlayWav(APP_WAV_START_DRIVE, 0);
    info.menuOn = 0;
    WifiOnForDrive(true);
    AppParkEventNotiWithoutGUI();
  } else {
    DeviceDrvStartWithRecord(1, 0);
    // The park prompt has more conditions than the drive prompt: the message must be the plain
    // start report and the sleep mode still 0. The test comes before SleepModeStep sets the mode
    // to 1, so the first park start can speak while the wake-ups after it stay silent.
    if (msg.id == APP_MSG_ID_UI_ENCODING_STARTED && mute == 0 && st.sleepWakeupMode == 0) {
      AppPlayWav(APP_WAV_START_PARK, 0);
    }
    info.menuOn = 0;
    SleepModeStep();
  }
  ArmSamples();
  history_restart();

  // Once per drive: the CO2 sensor and the GPS fix are announced.
  if (info.recordMode == 0) {
    // The flag is set only when the prompt plays, so a sensor that is not ready at this start can
    // still be announced by a later one.
    if (info.co2.state > 0 && st.co2ReadyAnnounced == 0) {
      st.co2ReadyAnnounced = 1;
      AppPlayWav(APP_WAV_CO2_CONNECT, 0);
    }
    if (info.gpsStatus == 2 && st.gpsFixAnnounced == 0) {
      st.gpsFixAnnounced = 1;
      AppPlayWav(APP_WAV_GPS_CONNECT, 0);
    }
  }
  return 0;
}

int AppUiEncodingStopped(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  // Copied first, because AppRecordStopDone sets stopType back to -1 and AppSystemQuickPowerOff
  // still needs the old value.
  int type = St().stopType;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(%d)\n", type);
  // The samples, the option log and the history are closed before AppRecordStopDone, since its
  // follow-up may already post the next start or end the state machine.
  AppRecordStatusClear();
  AppDevices().gpsSetSafecamEnable(0);
  AppDevices().userDataStop();
  AppLogOptionClose(0, 0);
  history_suspend();
  if (AppRecordStopDone(request) == 1) {
    AppSystemQuickPowerOff(0, 0, type, nullptr);
    return 1;
  }
  return 0;
}

int AppUiEncodingRestarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_RESTARTED\n");
  return 0;
}

int AppUiEncodingParkToDriveDone(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE\n");
  // The recorder changed mode without a stop, so neither AppRecordStart nor AppRecordStopDone
  // runs. This handler has to set recordMode and the status words itself, and send the boot-log
  // entry.
  AppParkEventUpdate();
  Info().recordMode = 0;
  Recording();
  DeviceDrvStartWithRecord(0, 1);
  AppPlayWav(APP_WAV_START_DRIVE, 0);
  AppDevices().batteryMonitorEnable();
  AppDevices().bootLogPush(0, 4, 0);
  WifiOnForDrive(true);
  AppParkEventNotiWithoutGUI();
  return 0;
}

int AppUiEncodingDriveToParkDone(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE\n");
  AppParkEventLoad(1);
  Recording();
  Info().recordMode = 1;
  DeviceDrvStartWithRecord(1, 0);
  AppDevices().batteryMonitorEnable();
  AppDevices().ledSetParkChange();
  AppDevices().bootLogPush(0, 3, 0);
  SleepModeStep();
  return 0;
}

int AppUiEncodingDriveRestarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED\n");
  // Unlike the switch from park, a restart in drive plays no prompt, writes no boot-log entry and
  // gives no notice of parking events.
  Info().recordMode = 0;
  Recording();
  DeviceDrvStartWithRecord(0, 1);
  AppDevices().batteryMonitorEnable();
  WifiOnForDrive(false);
  return 0;
}

int AppUiEncodingParkRestarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_PARK_RESTARTED\n");
  Info().recordMode = 1;
  Recording();
  DeviceDrvStartWithRecord(1, 0);
  AppDevices().batteryMonitorEnable();
  SleepModeStep();
  return 0;
}

int AppUiEncodingLiveStarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_LIVE_STARTED\n");
  ArmSamples();
  return 0;
}

int AppUiEncodingLiveStopped(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_LIVE_STOPPED\n");
  AppDevices().userDataStop();
  // After AppRecordLiveOff the type is 33 and the result 0. If a request has changed it meanwhile,
  // for instance to 8, the follow-up fills {5, 0} and the state machine ends.
  return AppRecordStopDone(request) == 1 ? 1 : 0;
}

int AppUiEncodingErrorRestarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED\n");
  DeviceDrvPowerOn();
  Rec().returnMute = 0;
  AppDebug(-1, "[ERROR] Recording was restarted. There is no notification. Be silent!!!\n");
  KillTimer(APP_TIMER_ID_RECORD_START_TIMEOUT);
  // The mode is read, not set, and the status words stay as they are: the recording goes on in the
  // mode it had before the error. The driver gets (1, 0) when parked and (0, 1) in drive.
  bool parked = Info().recordMode != 0;
  DeviceDrvStartWithRecord(parked ? 1 : 0, parked ? 0 : 1);
  ArmSamples();
  return 0;
}

// --- events and files -------------------------------------------------------------

int AppUiEncodingGsensorStarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED\n");
  return 0;
}

int AppUiEncodingManualStarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_MANUAL_STARTED\n");
  return 0;
}

int AppUiEncodingMotionStarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_STARTED\n");
  return 0;
}

int AppUiEncodingSnapshotStarted(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED\n");
  return 0;
}

int AppUiEncodingRtcUpdate(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_RTC_UPDATE\n");
  return 0;
}

int AppUiEncodingGsensorStopped(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  // The string returned by ReportPath lives until the end of this statement, so its c_str() is
  // valid throughout the call. Keep the string itself, as the manual handler does, when the path
  // is needed afterwards.
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED(%s)\n", ReportPath(msg).c_str());
  AppUiCommand(APP_MSG_ID_UI_GSENSOR_END);
  return 0;
}

int AppUiEncodingManualStopped(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  std::string path = ReportPath(msg);
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED(%s)\n", path.c_str());
  // A manual event's file goes to the phone when one is connected.
  AppWifiTransferQueuePush(path.c_str(), 0, kWifiFileKind);
  AppUiCommand(APP_MSG_ID_UI_MANUAL_END);
  CORVAD_INFO& info = Info();
  // The file is queued in any case, but sending needs a running recording and both connection
  // flags. If nothing is sent now, the next AppRecordStart arms a 10 s retry when the queue is not
  // empty and both flags are set.
  if (info.recordStatus != 0 && info.networkConnect == 1 && info.serverConnect == 1) AppWifiTransferQueueSend();
  return 0;
}

int AppUiEncodingMotionRequest(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_REQUEST\n");
  // No event starts here; the request only becomes a UI message, handled on a later pass of the
  // loop.
  AppUiCommand(APP_MSG_ID_UI_MOTION);
  return 0;
}

int AppUiEncodingMotionStopped(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_STOPPED(%s)\n", ReportPath(msg).c_str());
  AppUiCommand(APP_MSG_ID_UI_MOTION_END);
  AppSysVoltageControl();
  return 0;
}

int AppUiEncodingSnapshotStopped(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED(%s)\n", ReportPath(msg).c_str());
  AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
  return 0;
}

int AppUiEncodingParkTimelapseStopped(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED(%s)\n", ReportPath(msg).c_str());
  AppSysVoltageControl();
  return 0;
}

int AppUiEncodingInfRecDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_INF_REC_DONE(%s)\n", ReportPath(msg).c_str());
  AppSysVoltageControl();
  return 0;
}

int AppUiEncodingFileOpen(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_FILE_OPEN(%s)\n", ReportPath(msg).c_str());
  return 0;
}

int AppUiEncodingFilecount(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_FILECOUNT(fileCount:%d)\n", msg.param1);
  return 0;
}

// --- errors -------------------------------------------------------------------------

int AppUiEncodingError(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  int code = msg.param1;
  // One handler serves two messages. A signal error reboots at once with subtype 7, while an
  // ordinary error first closes a running recording and ends with subtype 8.
  bool signal = msg.id == APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR;
  AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR(%d, error_type:%x)\n", msg.id, static_cast<unsigned>(code));
  KillRecorderWatchdogs();
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  // Stored before the test-mode exit, so the code is kept in that mode as well.
  st.encoderErrorCode = code;
  if (st.encoderTestMode > 0) {
    KillTestTimers();
    std::string rule(60, '-');
    AppDebug(-1, "%s\n", rule.c_str());
    if (signal) {
      AppDebug(-1, " Encoder Signal is occurred. system reset.(%d) \n", info.recordStatus);
    } else {
      AppDebug(-1, " Encoder Error is occurred(%d). system reset.(%d) \n", code, info.recordStatus);
    }
    AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", st.encoderTestMode);
    AppDebug(-1, "%s\n", rule.c_str());
    AppDevices().bootLogPush(1, signal ? 21 : 20, code);
    return 0;
  }
  if (!signal) {
    RuleLines(Text(" Encoder Error is occurred(%x). system reset.(%d) \n", code, info.recordStatus));
    // A recording is closed before the reboot.
    if (info.recordStatus != 0) {
      // The off reason goes out before the stop. Returning 0 keeps the loop alive until the
      // confirmation, when type 29 gives {7, 8}; if none comes, the stop watchdog armed by
      // AppRecordStop asks for {7, 6}.
      AppSetRecordOffReason(kOffReasonEncoder);
      AppRecordStop(0, 0, 0, kStopEncoderError);
      return 0;
    }
  } else {
    RuleLines(Text(" Encoder Signal is occurred(%d). system reset.(%d) \n", code, info.recordStatus));
    // No stop command is sent for a signal error, so the status is set to 0 by hand before the
    // reboot.
    info.recordStatus = 0;
  }
  // Called for its effect on stopType, not for its answer: a pending follow-up that yields to a
  // reset, such as 3, becomes 0. The reboot request is filled either way.
  AppRecordStopDuplicateCheck(msg.id);
  return Leave(request, kRebootCommand, signal ? kRebootEncoderSignal : kRebootEncoderError);
}

int AppUiEncodingErrorReport(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  int type = msg.param1;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR_REPORT(%d)\n", type);
  RuleLines(Text(" Encoder Error is occurred(%d). system reset.\n", type));
  KillRecorderWatchdogs();
  AppRecordStatusClear();
  APP_STATE& st = St();
  // Type 3 is kept as 8195, which the test-mode line below prints in hex as 2003.
  st.encoderErrorCode = type + kErrorReportBase;
  // The SD status and the log protection are set before the test-mode check, so they apply in that
  // mode too; only the reboot is left out.
  AppDevices().sdSetStatus(0, 2);
  AppDevices().logProtect(1);
  if (st.encoderTestMode > 0) {
    KillTestTimers();
    std::string rule(60, '-');
    AppDebug(-1, "%s\n", rule.c_str());
    AppDebug(-1, " Encoder Error is occurred(%x). system reset.\n", static_cast<unsigned>(st.encoderErrorCode));
    AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", st.encoderTestMode);
    AppDebug(-1, "%s\n", rule.c_str());
    return 0;
  }
  return Leave(request, kRebootCommand, kRebootEncoderError);
}

int AppUiEncodingSd1NeedFormat(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT\n");
  DeviceDrvPowerOn();
  AppRecordStatusClear();
  history_terminate();
  // Recording cannot go on until the card is dealt with. A watchdog still running would expire
  // meanwhile and reboot the device during the format request.
  KillRecorderWatchdogs();
  AppUiParamCommand(APP_MSG_ID_UI_SD_NEED_FORMAT, 0);
  return 0;
}

int AppUiEncodingSd2NeedFormat(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : %s\n", AppUiMsgName(msg.id));
  DeviceDrvPowerOn();
  return 0;
}

int AppUiEncodingIspSet(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  CORVAD_INFO& info = Info();
  // The flag is read before it is cleared below, so the 2000 ms wait is given once; later reports
  // get 1000 ms until the flag is set again.
  int32_t wait = info.recordRunPending != 0 ? 2000 : 1000;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENCODING_ISP_SET mode:%d, wait time:%d\n", msg.param1, wait);
  info.recordRunPending = 0;
  // The value travels as raw bytes with its size, so wait must stay a 4-byte int32_t unless the
  // receiving side changes with it.
  AppRecordIPCUserDataCommand(IPC_MSG_ID_CORREX_ENCODING_ISP_UPDATED, &wait, sizeof wait);
  return 0;
}
