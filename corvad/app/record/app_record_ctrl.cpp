/*
 * Sends the recorder its start, stop, event, live-view and layout commands, and turns a confirmed
 * stop into what the caller wanted next. The shared state is stopType in APP_STATE: -1 is idle, 0
 * a stop whose follow-up was cancelled, a positive value names the follow-up. AppRecordStop stores
 * it, the duplicate check and the type change may alter it while the recorder closes, and
 * AppRecordStopDone uses it and puts back -1. Three watchdog timers guard the start, the stop and
 * the heartbeat; outside the encoder test mode, an expiry fills the POWER_OFF request for a
 * reboot.
 */
#include "app/park/app_park.h"
#include "app/record/app_record_ctrl.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

#include "app/devices/app_devices.h"
#include "app/firmware/app_firmware.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/phone/app_transfer_queue.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_config.h"
#include "app/shell/app_debug.h"
#include "app/state/app_info.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "history/history.h"
#include "ipc/ids_correx.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 60000;
// 10 s longer than the start limit. AppRecordStart arms both together, so when the recorder stays
// silent from the beginning, the start watchdog expires first and the failure counts as a start
// error, not as a lost heartbeat.
constexpr int kAliveTimeoutMs = 70000;

// Error code of a restart whose stop was never confirmed.
constexpr int kRestartStopFailed = 0xBBF1;

// Timer 22 has no expiry of its own; the recording still ends it.
constexpr int kTimer22 = 22;

APP_STATE& St() { return *AppGetState(); }
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

std::string Rule(char c, size_t n) { return std::string(n, c); }

bool InGroup(int type, std::initializer_list<int> group) {
  for (int t : group) {
    if (t == type) return true;
  }
  return false;
}

// While one of these is pending, AppRecordStopDuplicateCheck turns down each new request. The set
// is not that of AppRecordIsPowerOffStopType, which picks the stop command: 15 and 16 are here but
// get the ordinary stop command, while 19 is there and counts as a reset here.
bool IsPowerOffGroup(int type) { return InGroup(type, {8, 15, 16, 20}); }
bool IsResetGroup(int type) { return InGroup(type, {9, 10, 18, 19, 21, 22, 26, 27, 28, 29, 30}); }
// Types whose follow-up AppRecordStopRequestTypeChange must not replace. Types below 8, 17, 23 to
// 25, 31 and those from 33 up are left out, so a plain restart such as 1 or 31 can still be turned
// into a power-off.
bool IsProtected(int type) {
  return (type >= 8 && type <= 16) || (type >= 18 && type <= 22) || (type >= 26 && type <= 30) || type == 32;
}

// The power-off requests, which may act over most pending stops.
bool IsPowerOffRequest(int id) {
  return InGroup(id, {APP_MSG_ID_UI_KEY_UP, APP_MSG_ID_UI_TEMP_POWER_OFF, APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE,
                      APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, APP_MSG_ID_UI_BATTERY_DC_OUT});
}

// The requests that end in a reboot or a restart of their own.
bool IsResetRequest(int id) {
  // AppUiEncodingError passes its own message id to the duplicate check, so both encoder error ids
  // must be listed here for it to cancel a pending follow-up.
  return InGroup(id, {APP_MSG_ID_SYSTEM_SD_INSERT, APP_MSG_ID_SYSTEM_SD_REMOVE, APP_MSG_ID_UI_SD_FORMAT_BY_GUI,
                      APP_MSG_ID_UI_SD_RE_INSERT, APP_MSG_ID_UI_BATTERY_ACC_IN, APP_MSG_ID_UI_BATTERY_ACC_OUT,
                      APP_MSG_ID_UI_REAR_IN, APP_MSG_ID_UI_REAR_OUT, APP_MSG_ID_UI_REAR_DIFFERENT,
                      APP_MSG_ID_UI_ENCODING_ERROR, APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR});
}

void KillTimers(std::initializer_list<int> ids) {
  for (int id : ids) KillTimer(id);
}

// All five alarm ends, the traffic-light and rear-collision ones too: one
// left running would end nothing but turn the recording light back on
// after the stop, or clear a later alarm early.
void KillAlarmEndTimers() {
  KillTimers({APP_TIMER_ID_FCWS_TIMEOUT, APP_TIMER_ID_LDWS_TIMEOUT, APP_TIMER_ID_STOP_GO_TIMEOUT,
              APP_TIMER_ID_TLDS_TIMEOUT, APP_TIMER_ID_RCWS_TIMEOUT});
}

void Send(int id) { AppRecordIPCCommand(id); }

// AppRecordStatusClear leaves recordMode alone, so after a stop it still tells which kind of
// recording to start again.
void PostStart() {
  bool drive = Info().recordMode == 0;
  AppUiParamCommand(drive ? APP_MSG_ID_UI_DRIVE_START : APP_MSG_ID_UI_PARK_START, 1);
}

// The follow-up of a confirmed stop. Returns true when it filled *request.
bool FollowUp(int type, POWER_OFF* request) {
  // Writes through request without a check; AppRecordStopDone hands over a valid pointer even when
  // its own caller passed null.
  auto leave = [request](int command, int subtype) {
    *request = POWER_OFF{command, subtype};
    return true;
  };
  // A case that returns true ends the state machine with a command and subtype: type 29 gives {7,
  // 8}. The others return false and the loop goes on, with a posted message, an LED change or
  // nothing as the next step: type 1 posts a silent drive start.
  switch (type) {
    case 1:
    case 23: AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START_SILENT, 1); return false;
    case 3:
      AppParkEventUpdate();
      AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
      return false;
    case 6:
      AppParkEventLoad(1);
      AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
      return false;
    case 7:
      AppParkEventLoad(1);
      AppUiParamCommand(APP_MSG_ID_UI_PARK_START, 1);
      return false;
    case 8: return leave(5, 0);
    case 9: return leave(7, 0);
    case 10: AppUiCommand(APP_MSG_ID_UI_SETTING_FACTORY_RESET); return false;
    case 11: AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0); return false;
    case 12:
    case 13: AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2); return false;
    case 14: return leave(10, 0);
    case 15: return leave(8, 0);
    case 16: return leave(9, 0);
    case 18: return leave(7, 2);
    case 19:
      // The subtype depends on two settings read now, not when the stop was asked for. Auto park 1
      // with park mode 1 gives {7, 1}; auto park 1 with park mode 2, or auto park 0, gives {6, 0}.
      if (GetAutoParkValue() > 0 && GetParkModeValue() <= 1) return leave(7, 1);
      return leave(6, 0);
    case 20: return leave(4, 0);
    case 21: return leave(7, 3);
    case 22: return leave(7, 4);
    case 24: AppUiParamCommand(APP_MSG_ID_UI_PARK_START_SILENT, 1); return false;
    case 25: AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0); return false;
    case 26: return leave(7, 5);
    case 27: return leave(7, 6);
    case 28: return leave(7, 7);
    case 29: return leave(7, 8);
    case 30: return leave(7, 9);
    case 31: AppUiCommand(APP_MSG_ID_UI_RECORD_ERROR_RESTART); return false;
    case 32: return leave(7, 10);
    case 34: AppUiParamCommand(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0); return false;
    case 35:
    case 36:
    case 37: AppDevices().ledSetStatusMode(20); return false;
    case 40:
      // The file check runs while the recorder is stopped; the new start is posted only after it
      // returns.
      AppSafecamDBFileCheck();
      PostStart();
      return false;
    case 38:
    case 39: PostStart(); return false;
    default: return false;  // 0, 2, 4, 5, 17, 33 and unknown types: nothing follows
  }
}

// Common start of a watchdog expiry. Returns true when the encoder test
// mode turns it into log lines only.
bool WatchdogTestMode(int timerId, const char* text) {
  // The expired timer is killed in both modes. When this returns true the caller must return 0 and
  // leave *request alone, or the device would reboot in the middle of the test.
  KillTimer(timerId);
  int mode = St().encoderTestMode;
  if (mode <= 0) return false;
  for (int t : kTestTimers) KillTimer(t);
  std::string rule = Rule('-', 60);
  AppDebug(-1, "%s\n", rule.c_str());
  AppDebug(-1, "%s", text);
  AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", mode);
  AppDebug(-1, "%s\n", rule.c_str());
  return true;
}

void RuleLines(const std::string& text) {
  std::string rule = Rule('-', 60);
  AppDebug(-1, "%s\n", rule.c_str());
  AppDebug(-1, "%s", text.c_str());
  AppDebug(-1, "%s\n", rule.c_str());
}

std::string Format(const char* fmt, int value) {
  // snprintf cuts the text at 159 characters and a terminator, so a long message is shortened and
  // cannot overrun the buffer. fmt must take exactly one int.
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

}  // namespace

bool AppRecordIsPowerOffStopType(int type) { return InGroup(type, {8, 19, 20, 28, 29, 30}); }

// ---- start and stop ----

int AppRecordStart(int startType, int mute) {
  uint64_t ms = Clock_GetSystemElapseMSEC();
  CORVAD_INFO& info = Info();
  AppDebug(-1, "[Elapse Record Start] time: %d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
  AppDebug(0, "AppRecordStart start. startType:%d, recordMode:%d(menuon:%d, mute:%d)\n", startType, info.recordMode,
           info.menuOn, mute);

  // The order matters: the recorder has to run before it gets a command, and the record is filled
  // before returnMute goes in, so the fill cannot undo the caller's value. AppUiEncodingStarted
  // reads returnMute later to decide on the prompt.
  AppRecordInit();
  AppRecordInfoInit(1, 0);
  AppGetRecordInfo()->returnMute = static_cast<uint8_t>(mute & 0xff);
  AppInfoUpdate();

  // Timers of the previous recording end here, before the start command, so that none of them
  // expires into the new recording.
  KillTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT);
  KillAlarmEndTimers();
  KillTimers({kTimer22, APP_TIMER_ID_CO2_START_TIMEOUT});

  // Files still queued for the phone get a retry in 10 s, but only with both connection flags set.
  // Otherwise a retry timer left from before is ended.
  if (info.networkConnect == 1 && info.serverConnect == 1 && !AppWifiTransferQueueEmpty()) {
    StartTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY, 10000);
  } else {
    KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);
  }

  bool drive = info.recordMode == 0;
  if (AppLogOptionCheck() == 0) AppDevices().bootLogPush(0, drive ? 1 : 2, 0);

  // Both watchdogs are armed before the command goes out, so a recorder that never answers is
  // still noticed. The start report ends the first; each heartbeat while recording pushes the
  // second out by another 70 s.
  StartTimer(APP_TIMER_ID_RECORD_START_TIMEOUT, kStartTimeoutMs);
  StartTimer(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT, kAliveTimeoutMs);

  if (startType == 0) {
    Send(IPC_MSG_ID_CORREX_ENCODING_START);
  } else {
    Send(drive ? IPC_MSG_ID_CORREX_ENCODING_DRIVE_START : IPC_MSG_ID_CORREX_ENCODING_PARK_START);
  }
  if (drive) StartTimer(APP_TIMER_ID_CO2_START_TIMEOUT, 1000);
  AppDebug(0, "AppRecordStart end.\n");
  return 1;
}

void AppRecordStatusClear() {
  CORVAD_INFO& info = Info();
  info.recordStatus = 0;
  info.eventStatus = 0;
  info.snapshotStatus = 0;
  info.adasAlarm = 0;
}

int AppRecordStop(int lcd, int audio, int notification, int type) {
  APP_STATE& st = St();
  AppDebug(0, "AppRecordStop start. lcd:%d, audio:%d, notification:%d, record:%d, type:%d\n", lcd, audio,
           notification, Info().recordMode, type);
  // A stopType of 0 counts as pending too: after AppRecordStopDuplicateCheck has cancelled a
  // follow-up, another stop is refused until AppRecordStopDone has set -1.
  if (st.stopType != -1) {
    std::string rule = Rule('+', 60);
    AppDebug(0, "%s\n", rule.c_str());
    AppDebug(0, " Already stop is requested. but encoder is not stopped.(%d) \n", st.stopType);
    AppDebug(0, "%s\n", rule.c_str());
    return 0;
  }
  if (lcd != 0 && AppDevices().lcdIsTurnOff()) {
    Send(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
    AppDevices().lcdTurnOn();
  }
  DeviceDrvStopWithRecord();
  if (audio != 0) AppPlayWav(6, 0);
  // Cleared at the request, not at the confirmation, so AppIsRecord and the event predicates
  // already answer no while the recorder is still stopping.
  AppRecordStatusClear();

  if (AppRecordIsPowerOffStopType(type)) {
    AppDebug(0, "Request record poweroff stop. stop type:%d\n", type);
    Send(IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP);
  } else {
    AppDebug(0, "Request record stop. stop type:%d\n", type);
    Send(IPC_MSG_ID_CORREX_ENCODING_STOP);
  }

  // The start and heartbeat watchdogs give way to the stop watchdog, which allows 60 s for the
  // confirmation. A late heartbeat cannot re-arm the alive timer, because recordStatus is already
  // 0.
  KillTimers({APP_TIMER_ID_RECORD_START_TIMEOUT, APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT});
  StartTimer(APP_TIMER_ID_RECORD_STOP_TIMEOUT, kStopTimeoutMs);
  KillAlarmEndTimers();
  KillTimers({kTimer22, APP_TIMER_ID_CO2_START_TIMEOUT, APP_TIMER_ID_CO2_CYCLE_TIMEOUT});
  st.co2SensorTimeOut = 0;
  KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);

  // The command has gone out already, but the recorder's reports are handled on this same thread,
  // so the confirmation cannot be processed before the type is stored.
  st.stopType = type;
  AppDebug(0, "AppRecordStop end(type:%d).\n", type);
  return 1;
}

int AppRecordStopDone(POWER_OFF* request) {
  KillTimers({APP_TIMER_ID_RECORD_START_TIMEOUT, APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT,
              APP_TIMER_ID_RECORD_STOP_TIMEOUT});
  POWER_OFF local{0, 0};
  // With a null request the follow-up fills the local one; the return value still tells whether
  // the state machine should end.
  POWER_OFF* out = request != nullptr ? request : &local;
  *out = POWER_OFF{0, 0};
  APP_STATE& st = St();
  int type = st.stopType;
  bool leave = FollowUp(type, out);
  AppDebug(1, "AppRecordStopDone(type:%d) -> %s {%d, %d}\n", type, leave ? "leave" : "stay", out->command,
           out->subtype);
  // Reset after FollowUp, which works from the copy in type. From here on AppRecordStop accepts a
  // new request, which a posted restart relies on when its recording is to be stopped again.
  st.stopType = -1;
  return leave ? 1 : 0;
}

int AppRecordStopDuplicateCheck(int id) {
  APP_STATE& st = St();
  int type = st.stopType;
  // -1 is idle and 0 a follow-up cancelled earlier; either way there is nothing left to protect.
  if (type <= 0) {
    AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is none(%d). Run command(%d). <<<<<\n", type, id);
    return 1;
  }
  if (IsPowerOffGroup(type)) {
    AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is power-off(%d). Cancel command(%d). <<<<<\n", type, id);
    return 0;
  }
  bool act = false;
  // Only a power-off overrides a pending reset. With type 9, a low-voltage request returns 1 and
  // the type becomes 0; an SD insert returns 0 and 9 stays.
  if (IsResetGroup(type)) {
    act = IsPowerOffRequest(id);
    AppDebug(-1,
             act ? ">>>>> Stop Duplicate Check. Stop status is reset(%d). Run power-off command(%d). <<<<<\n"
                 : ">>>>> Stop Duplicate Check. Stop status is reset(%d). Cancel command(%d). <<<<<\n",
             type, id);
  } else if (type == 14) {
    // A second temporary power-off yields to the one already pending, as reset requests do. The
    // other power-off requests replace it.
    act = IsPowerOffRequest(id) && id != APP_MSG_ID_UI_TEMP_POWER_OFF;
    AppDebug(-1,
             act ? ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Run power-off command(%d). <<<<<\n"
                 : ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Cancel command(%d). <<<<<\n",
             type, id);
  } else if (IsPowerOffRequest(id)) {
    // The remaining types, such as the restarts, give way to power-off and reset requests alike:
    // type 3 with an SD removal returns 1. Any other request returns 0 and the earlier follow-up
    // stays.
    act = true;
    AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run power-off command(%d). <<<<<\n", type, id);
  } else if (IsResetRequest(id)) {
    act = true;
    AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run reset command(%d). <<<<<\n", type, id);
  } else {
    AppDebug(-1, ">>>>> Stop Duplicate Check. Stop command(%d) is not clear. Run prev-stop command(%d). <<<<<\n", id,
             type);
  }
  if (!act) return 0;
  AppDebug(-1, ">>>>> Stop Duplicate Check. Prev-stop status(%d) is cancel(%d). <<<<<\n", type, id);
  // 0 and not -1, because the confirmation may still be on its way: FollowUp does nothing for 0,
  // and AppRecordStopDone then restores -1.
  st.stopType = 0;
  return 1;
}

void AppRecordStopRequestTypeChange(int type) {
  APP_STATE& st = St();
  AppDebug(0, "\033[1m\033[31m>>>>> Stop Request Type Changed. [%d] ==> [%d] <<<<<\033[0m\n", st.stopType, type);
  // A pending 9 stays 9 when 3 is asked for, while a pending 1 becomes 8 when 8 is asked for. Call
  // it only while a stop is pending: the idle value -1 is not protected and would be replaced as
  // well.
  if (!IsProtected(st.stopType)) st.stopType = type;
}

int AppRecordIsStopDone() { return St().stopType == -1 ? 1 : 0; }

void AppSetRecordOffReason(int reason) {
  // Only the low byte fits the record: 300 would be stored as 44, while the log and the history
  // get the full number. It is stored before the update command is sent.
  AppGetRecordInfo()->offReason = static_cast<uint8_t>(reason & 0xff);
  AppDebug(0, "SetRecordOffReason:%d\n", reason);
  Send(IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE);
  history_set_off(reason);
}

// ---- events, snapshot, live view and layout ----

int AppRecordEventStart(int kind) {
  // An event ends the motion wait whatever its kind, even one that sends nothing below.
  if (IsTimerStart(APP_TIMER_ID_MOTION_WAIT_TIMEOUT)) {
    AppDebug(0, ">>>>> APP_TIMER_ID_MOTION_WAIT_TIMEOUT cancel(%d) <<<<<\n", kind);
    KillTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT);
  }
  int led = -1;
  int command = -1;
  switch (kind) {
    case 1: led = 8; command = IPC_MSG_ID_CORREX_ENCODING_GSENSOR; break;
    case 2: led = 12; command = IPC_MSG_ID_CORREX_ENCODING_MOTION; break;
    case 3: led = 10; command = IPC_MSG_ID_CORREX_ENCODING_MANUAL; break;
    case 5: led = 8; command = IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR; break;
    case 6: led = 10; command = IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL; break;
    default: break;
  }
  if (led >= 0) AppDevices().ledSetStatusMode(led);
  if (command >= 0) Send(command);
  return 1;
}

int AppRecordEventStop() {
  Send(IPC_MSG_ID_CORREX_ENCODING_EVENT_STOP);
  return 1;
}

int AppRecordEventLEDClear() {
  AppDevices().ledSetStatusMode(Info().recordMode == 0 ? 5 : 6);
  return 1;
}

int AppRecordSnapshot() {
  AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
  return 1;
}

int AppRecordLiveOn(int mode) {
  AppRecordInit();
  if (mode == -1) {
    AppRecordInfoInit(1, -1);
  } else {
    AppRecordInfoInit(1, 1);
    if (mode > 0) {
      // AppRecordInfoInit takes this lock itself and has released it by now. std::mutex is not
      // recursive, so the fill must not be moved inside this scope. The scope also ends before the
      // command is sent.
      std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
      for (CORREX_PIP_RECT& r : AppGetRecordInfo()->pip.rear) r.enable = 0;
    }
  }
  Send(IPC_MSG_ID_CORREX_ENCODING_LIVE_START);
  return 1;
}

int AppRecordLiveOff() {
  CORVAD_INFO& info = Info();
  info.adasAlarm = 0;
  info.recordStatus = 0;
  info.eventStatus = 0;
  Send(IPC_MSG_ID_CORREX_ENCODING_LIVE_STOP);
  // Nothing follows type 33, so the confirmation only brings stopType back to -1. It is not
  // protected either: a later request can put its own type in its place.
  St().stopType = 33;
  return 1;
}

int AppRecordSetDisplay(int which) {
  int command = -1;
  if (which == 99) command = IPC_MSG_ID_CORREX_ENCODING_PIP_TYPE_CHANGE;
  if (which == 95) command = IPC_MSG_ID_CORREX_ENCODING_PIP_POSITION_CHANGE;
  if (command < 0) return 1;
  // The level is lowered for the refill and then put back; a return added between the two calls
  // would leave the log muted. init is 0, so the refill does not read the clock again.
  int level = AppDebugLevel();
  AppDebugSetLevel(-1);
  AppRecordInfoInit(0, 0);
  AppDebugSetLevel(level);
  Send(command);
  return 1;
}

void AppRecordSetPreview(int on) {
  Send(on == 0 ? IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP : IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
}

// ---- predicates ----

int AppIsRecord() { return Info().recordStatus == 1; }
// 1 is a G-sensor event, 2 motion and 3 manual, as the next three predicates show. Other values, 0
// included, count as no event.
int AppIsEventRecord() { return Info().eventStatus >= 1 && Info().eventStatus <= 3; }
int AppIsManualEventRecord() { return Info().eventStatus == 3; }
int AppIsMotionEventRecord() { return Info().eventStatus == 2; }
int AppIsGSensorEventRecord() { return Info().eventStatus == 1; }
int AppIsDriveRecord() { return Info().recordMode == 0; }
int AppIsSnapshot() { return Info().snapshotStatus == 4; }
int AppIsParkTimeLapse() { return GetParkTypeValue() > 0; }
int AppIsDriveTimeLapse() { return GetDriveTypeValue() > 0; }
int AppIsDriveRecordInParkMode() { return GetAutoParkValue() > 1; }
// These four read the recording record, not the settings, so a changed setting shows only after
// the next AppRecordInfoInit. The first sdRatio entry alone decides.
int AppIsEventEnable() { return AppGetRecordInfo()->sdRatio[0].evtEnable != 0; }
int AppIsMotionEnable() { return AppGetRecordInfo()->sdRatio[0].parkEnable != 0; }
int AppIsManualEnable() { return AppGetRecordInfo()->sdRatio[0].userEnable != 0; }
int AppIsSnapshotEnable() { return AppGetRecordInfo()->sdRatio[0].ujpegEnable != 0; }

void AppSetQuickPowerOff(int on) { St().quickPowerOff = on; }
int AppGetQuickPowerOff() { return St().quickPowerOff; }

// ---- the recorder watchdogs ----

void AppRecordAliveUpdate() {
  if (Info().recordStatus == 1) {
    StartTimer(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT, kAliveTimeoutMs);
  } else {
    AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE - App record status is not recording. ignore it.\n");
  }
}

void AppRecordRunUpdate() {
  std::string rule = Rule('=', 19);
  AppDebug(4, "%s\n", rule.c_str());
  AppDebug(4, " Encoder Run Update\n");
  AppDebug(4, "%s\n", rule.c_str());
  // Only a start watchdog that still runs is pushed out. Arming it without this check could begin
  // a new 60 s count after the start was acknowledged, and a working recording could end in a
  // reboot.
  if (IsTimerStart(APP_TIMER_ID_RECORD_START_TIMEOUT)) {
    AppDebug(4, "Update Record start-timeout timer.\n");
    StartTimer(APP_TIMER_ID_RECORD_START_TIMEOUT, kStartTimeoutMs);
  } else {
    AppDebug(0, "Record start-timeout timer don't run now. What???\n");
  }
}

int AppUiEncodingAlive(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE\n");
  AppRecordAliveUpdate();
  return 0;
}

int AppUiEncodingRunUpdate(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_RUN_UPDATE\n");
  AppRecordRunUpdate();
  return 0;
}

// Stop not confirmed: reboot (boot-log STOP-ERROR).
int AppTimerRecordStopTimeout(int timerId, POWER_OFF* request) {
  APP_STATE& st = St();
  std::string text = Format(" Encoder stop is requested. but encoder didn't response(%d). \n", st.stopType);
  if (WatchdogTestMode(timerId, text.c_str())) return 0;
  RuleLines(text);
  AppDevices().userDataStop();
  // A restart (31) whose stop failed is booked as 29, the encoder error type, with its own error
  // code. The reboot request is {7, 6} whichever type was pending.
  if (st.stopType == 31) {
    st.stopType = 29;
    st.encoderErrorCode = kRestartStopFailed;
    AppDebug(-1, " Stop is requested for re-start. but stop is failed. System reboot. \n");
  }
  *request = POWER_OFF{7, 6};
  return 1;
}

// Start not confirmed: reboot (boot-log START-ERROR with the code).
int AppTimerRecordStartTimeout(int timerId, POWER_OFF* request) {
  APP_STATE& st = St();
  // 0xF00 is added when the driver reports a rear connection: 0xFF00 with it, 0xF000 without. The
  // log line prints the code in decimal, as 65280 or 61440.
  int code = 0xF000 + (DeviceDrvRearConnect(0) != 0 ? 0xF00 : 0);
  std::string text = Format(" Encoder start is requested. but encoder didn't response(%d). \n", code);
  if (WatchdogTestMode(timerId, text.c_str())) return 0;
  st.startErrorCode = code;
  // The capture counters of the two channels are not read on this board.
  AppDebug(-1, "CH0 HCOUNT/VCOUNT:%d, CH1 HCOUNT/VCOUNT:%d\n", 0, 0);
  RuleLines(text);
  *request = POWER_OFF{7, 5};
  return 1;
}

// Heartbeat lost: the recorder is taken for dead; reboot (boot-log ENC-DEAD).
int AppTimerEncoderAliveTimeout(int timerId, POWER_OFF* request) {
  const char* text = " Encoder heart beat is stopped. What?. Encoder process is dead. \n";
  if (WatchdogTestMode(timerId, text)) return 0;
  RuleLines(text);
  // Prints the last kernel messages while they can still be read; the kernel's ring buffer does
  // not normally survive a reboot.
  bb::board::System("dmesg | tail");
  *request = POWER_OFF{7, 9};
  return 1;
}
