// The state machine's handlers of the reset and power-off ids and of the
// temperature and supply events: display on and off by heat, the orderly
// end of a recording on heat, low voltage and park time-out, drive and
// park by ACC, and the quick power-off on a lost supply.
#include <initializer_list>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/park/app_park.h"
#include "app/phone/app_wifi.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_correx.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr int kWavReset = 2;
constexpr int kWavStartPark = 5;
constexpr int kWavHighTemp = 20;
constexpr int kWavBatteryCut = 21;

// Off reasons of the recording.
constexpr int kOffDcOut = 1;
// Off reasons and stop types are separate lists whose numbers overlap: 7 is park to drive as an
// off reason but drive to park as a stop type. Swapping them in a call compiles without complaint.
constexpr int kOffParkRefused = 3;
constexpr int kOffLowVoltage = 4;
constexpr int kOffHighTemp = 5;
constexpr int kOffParkTimeout = 6;
constexpr int kOffParkToDrive = 7;
constexpr int kOffDriveToPark = 8;

// Stop types (their follow-ups are the recording control's).
constexpr int kStopParkToDrive = 3;
constexpr int kStopDriveToPark = 7;
constexpr int kStopHighTemp = 14;
constexpr int kStopLowVoltage = 15;
constexpr int kStopParkTimeout = 16;
constexpr int kStopParkRefused = 19;
constexpr int kStopDcOut = 20;
constexpr int kStopWriteProtect = 34;

constexpr int kSdInUse = 1;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

// Fills the request for main and returns the 1 that ends the state machine. A handler that returns
// 0 keeps it running and leaves the request as it was.
int Leave(POWER_OFF* request, int command, int subtype) {
  *request = POWER_OFF{command, subtype};
  return 1;
}

// One of heat, low voltage and park time-out: a recording is closed first
// (with an event recording of its last moments, unless the board woke from
// sleep), otherwise the request is left for main.
struct EndOfRun {
  // Also handed to AppRecordStopDuplicateCheck, and compared in StopOrLeave to pick out the park
  // time-out.
  int id;
  const char* name;
  // Used only when a recording has to be closed; the idle road goes straight to the request.
  int offReason;
  int prompt;
  int stopType;
  // The POWER_OFF command for main. AppSystemPowerOff calculates with it, so the numbers 8, 9 and
  // 10 cannot be changed here alone.
  int command;
};

// Command 10 becomes boot-log type 12 (command + 2) and, when the board sleeps, sleep type 3
// (command - 7).
constexpr EndOfRun kHighTemp = {APP_MSG_ID_UI_TEMP_POWER_OFF, "APP_MSG_ID_UI_TEMP_POWER_OFF", kOffHighTemp,
                                kWavHighTemp, kStopHighTemp, 10};
// Command 8 is logged as type 10 and ends in a power-off even with the sleep setting on, because
// AppEnterSleepCheck answers 0 for it.
constexpr EndOfRun kLowVoltage = {APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, "APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE",
                                  kOffLowVoltage, kWavBatteryCut, kStopLowVoltage, 8};
constexpr EndOfRun kParkTimeout = {APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, "APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT",
                                   kOffParkTimeout, kWavBatteryCut, kStopParkTimeout, 9};

// Values outside this list, such as 4, do not count as a running event, so the park time-out then
// stops the recorder.
bool EventRecording() {
  int e = Info().eventStatus;
  for (int kind : {1, 2, 3, 5, 8}) {
    if (e == kind) return true;
  }
  return false;
}

// With a recording, asks for a stop and returns 0, leaving the rest to the follow-up of the stop
// type. Without one, it plays the prompt and fills the request, unless an earlier stop is still
// pending.
int StopOrLeave(const EndOfRun& r, POWER_OFF* request) {
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  if (info.recordStatus != 0) {
    if (r.id == APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT && st.sleepWakeupMode >= 1) {
      // In the sleep cycle the end of a running event stops the recorder.
      if (EventRecording()) {
        AppDebug(-1, ">>>>> skip (APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<\n");
        return 0;
      }
      // The quiet end in the sleep cycle: no off reason, no prompt and no closing event, unlike
      // the road below.
      AppRecordStop(0, 0, 0, r.stopType);
      return 0;
    }
    AppSetRecordOffReason(r.offReason);
    AppDevices().lcdTurnOff();
    // Order matters here: the event is started while the recorder still runs, and the stop is
    // asked for after the wait on the prompt. A board woken from sleep skips both the event and
    // the wait.
    if (st.sleepWakeupMode < 1) {
      AppRecordEventStart(2);
      AppPlayWav(r.prompt, 0);
      AppPlayStopWait(0);
    } else {
      AppPlayWav(r.prompt, 0);
    }
    AppRecordStop(0, 0, 0, r.stopType);
    return 0;
  }
  AppPlaySettingOut(1);
  AppPlayWav(r.prompt, 0);
  // 0 means a stop is still under way. The request stays unfilled and the state machine goes on,
  // so that the stop can finish first.
  if (AppRecordStopDuplicateCheck(r.id) == 0) {
    AppDebug(-1, ">>>>> wait for stopping(%s) <<<<<\n", r.name);
    return 0;
  }
  return Leave(request, r.command, 0);
}

// A write-protected card: the mode changes and the card's error road
// follows, after the recorder has stopped when it records.
int WriteProtectedChange(int recordMode) {
  CORVAD_INFO& info = Info();
  KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
  info.recordMode = recordMode;
  AppDevices().batteryEnable();
  // An idle recorder has no stop to wait for, so the card error is raised directly.
  if (info.recordStatus == 0) {
    AppUiParamCommand(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0);
  } else {
    AppRecordStop(1, 1, 1, kStopWriteProtect);
  }
  return 0;
}

// Nothing records: the mode changes, and a stop still pending ends in the
// start of the new mode (stopType), unless playback or the settings hold
// the recorder.
int IdleModeChange(int recordMode, int stopType, const char* what) {
  CORVAD_INFO& info = Info();
  info.recordMode = recordMode;
  AppDevices().batteryEnable();
  // Playback or the settings menu has already stopped the recorder: the new mode is stored, but a
  // pending stop keeps its type.
  if (info.playEnter == 1 || info.settingEnter == 1) {
    AppDebug(0, "%s. Don't care. Already Stop!!!(play:%d, setting:%d)\n", what, info.playEnter, info.settingEnter);
  } else if (St().stopType != -1) {
    // Redirects the pending stop; a stopType of -1 means there is none. With ACC OUT during a stop
    // of type 3, the type becomes 7 and the follow-up starts park instead of drive.
    AppRecordStopRequestTypeChange(stopType);
  }
  return 0;
}

// Live view back on the display for the change of mode.
void DisplayForChange() {
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
  if (AppDevices().lcdIsTurnOff()) {
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
    AppDevices().lcdTurnOn();
  }
}

// One failed condition is enough to refuse. A park mode value of 0 or 1 passes, while 2 refuses
// even when the other three allow parking.
bool ParkingRefused() {
  return AppDevices().batteryParkKey() == 0 || GetParkOffValue() != 0 || GetAutoParkValue() <= 0 ||
         GetParkModeValue() > 1;
}

}  // namespace

// ---- reset and power off ----

int AppUiSystemReset(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_RESET\n");
  AppPlayWav(kWavReset, 0);
  AppDebug(0, "stop App Ui Thread\n");
  // No recorder stop is asked for here, whatever the recorder is doing, and the prompt is not
  // waited for.
  return Leave(request, 0, 0);
}

int AppUiSystemPowerOff(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n");
  AppDebug(0, "stop App Ui Thread\n");
  return Leave(request, 0, 0);
}

// ---- temperature ----

int AppUiTempClear(const SYSTEM_MESSAGE&, POWER_OFF*) {
  CORVAD_INFO& info = Info();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_CLEAR(lcdOn:%d)\n", info.lcdAlwaysOn);
  // Park mode keeps the display dark after cooling down. With lcdAlwaysOn set, AppUiTempLcdOff
  // never darkened it, so there is nothing to undo.
  if (info.lcdAlwaysOn == 0 && info.recordMode == 0) AppDevices().lcdTurnOn();
  return 0;
}

int AppUiTempLcdOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  CORVAD_INFO& info = Info();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF(lcdOn:%d)\n", info.lcdAlwaysOn);
  if (info.lcdAlwaysOn == 0) {
    AppDevices().lcdTurnOff();
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP);
  }
  return 0;
}

// Logged only, like the notice, power-on, auto display-off and DC IN handlers below; the 0 keeps
// the state machine running.
int AppUiTempLcdOffLcdOnSkip(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP\n");
  return 0;
}

int AppUiTempLcdOffNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI(noti-type:%d)\n", msg.param1);
  return 0;
}

int AppUiTempPowerOff(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_OFF\n");
  // Heat may have darkened the display earlier. StopOrLeave turns it off again when a recording
  // has to be closed.
  AppDevices().lcdTurnOn();
  return StopOrLeave(kHighTemp, request);
}

int AppUiTempPowerOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_ON\n");
  return 0;
}

int AppUiTempAutoLcdOffEnable(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE(%d)\n", Info().autoDisplayOff);
  return 0;
}

int AppUiTempAutoLcdOffDisable(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE(%d)\n", Info().autoDisplayOff);
  return 0;
}

// ---- supply ----

int AppUiBatteryLowVoltage(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE\n");
  // Unlike the park time-out, a low supply does not wait for a running event in the sleep cycle:
  // the recorder is asked to stop at once.
  return StopOrLeave(kLowVoltage, request);
}

int AppUiBatteryParkTimeout(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT\n");
  return StopOrLeave(kParkTimeout, request);
}

// Park to drive: the park-only events are disarmed first, then one of three endings follows, for a
// write-protected card, an idle recorder or a running one.
int AppUiBatteryAccIn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_IN(recordMode:%d)\n", info.recordMode);
  // Factory mode keeps its record mode whatever the ignition does; the supply monitor is just
  // enabled again.
  if (st.factoryMode > 0) {
    AppDebug(1, "APP_MSG_ID_UI_BATTERY_ACC_IN - Factory Mode\n");
    dev.batteryEnable();
    return 0;
  }
  if (info.recordMode == 0) {
    AppDebug(-1,
             "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_IN. tried to change park to drive. but now drive mode. "
             "What?\n");
    return 0;
  }

  // Leaving park: no low-voltage or heat power-off while driving.
  AppSetSleepWakeupMode(0, 0);
  // recordMode is not touched here. The write-protect and idle roads set it themselves; with a
  // running recorder this handler leaves it alone and asks for stop type 3.
  info.realParkMode = 0;
  dev.batterySetLowVoltageEvent(0);
  dev.tempSetEvent(0);
  dev.gpsPower(true, 2, 0);
  // Cleared so that the new drive starts without the GPS and CO2 state of the previous one.
  st.gpsFixAnnounced = 0;
  st.co2ReadyAnnounced = 0;
  KillTimer(APP_TIMER_ID_CO2_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT);
  st.co2SensorTimeOut = 0;
  st.gpsTimeSynced = 0;
  KillTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT);
  AppStartParkTimeout(0);

  // Tested before recordStatus, so a protected card takes its error road whether or not the
  // recorder runs.
  if (dev.sdWriteProtectCheck(0) > 0) return WriteProtectedChange(0);
  if (info.recordStatus == 0) return IdleModeChange(0, kStopParkToDrive, "ACC IN");
  DisplayForChange();
  StartTimer(APP_TIMER_ID_CO2_START_TIMEOUT, 1000);  // the first CO2 announcement of the drive
  AppSetRecordOffReason(kOffParkToDrive);
  dev.bootLogPush(0, 4, 0);  // PARK TO DRIVE
  AppRecordStop(1, 0, 0, kStopParkToDrive);
  return 0;
}

// Drive to park, or a power-off when parking is refused or the card is not ready. The refusal is
// checked before park events are armed or realParkMode is set.
int AppUiBatteryAccOut(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:%d)\n", info.recordMode);
  if (st.factoryMode > 0) {
    AppDebug(1, "APP_MSG_ID_UI_BATTERY_ACC_OUT - Factory Mode\n");
    dev.batteryEnable();
    return 0;
  }
  if (info.recordMode != 0) {
    dev.batteryEnable();
    AppDebug(-1,
             "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_OUT. tried to change drive to park. but now park mode. "
             "What?\n");
    return 0;
  }
  // Comes before the refusal check, so Wi-Fi goes off on both roads; audio 0 keeps it without a
  // prompt.
  AppWIFIOnOff(0, 0, 0);
  if (ParkingRefused()) {
    AppSetRecordOffReason(kOffParkRefused);
    // With a recording this returns 0 and the stop's follow-up calls the quick power-off again
    // with recording 0. Without one the board is cut here and the request becomes {4, 0}. Type 19
    // is logged as boot-log type 9.
    return AppSystemQuickPowerOff(1, info.recordStatus, kStopParkRefused, request) != 0 ? 1 : 0;
  }

  // Entering park: the low-voltage and heat events armed unless an option
  // file protects against them.
  KillTimer(APP_TIMER_ID_CO2_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT);
  st.co2SensorTimeOut = 0;
  info.realParkMode = 1;
  if (st.lowVoltageProtected == 0) {
    dev.batterySetLowVoltageEvent(1);
  } else {
    dev.batterySetLowVoltageEvent(0);
    AppDebug(-1, "***** Low Voltage Protected:%d *****\n", st.lowVoltageProtected);
  }
  if (st.highTempProtected == 0) {
    dev.tempSetEvent(1);
  } else {
    dev.tempSetEvent(0);
    AppDebug(-1, "***** High Temp Protected:%d *****\n", st.highTempProtected);
  }
  dev.gpsPower(false, 3, 0);
  AppStartParkTimeout(1);

  if (dev.sdWriteProtectCheck(0) > 0) return WriteProtectedChange(1);
  if (info.recordStatus == 0) {
    // A status of 0 or 2 counts as not ready, while 1 and negative values go on to the mode
    // change.
    if (info.sdStatus >= 0 && info.sdStatus != kSdInUse) {
      AppDebug(-1, ">>>>> ACC OUT. but SD card is not ready. Turn Off System <<<<<\n");
      // When a stop is still pending the check gives 0, and control falls through to
      // IdleModeChange, which redirects that stop to park. Otherwise main gets {6, 0}, logged as
      // type 9.
      if (AppRecordStopDuplicateCheck(APP_MSG_ID_UI_BATTERY_DC_OUT) != 0) return Leave(request, 6, 0);
    }
    return IdleModeChange(1, kStopDriveToPark, "ACC OUT");
  }
  DisplayForChange();
  AppSetRecordOffReason(kOffDriveToPark);
  AppPlayWav(kWavStartPark, 0);
  // The park prompt is waited for before the recorder is told to stop.
  AppPlayStopWait(0);
  dev.bootLogPush(0, 3, 0);  // DRIVE TO PARK
  AppRecordStop(1, 0, 0, kStopDriveToPark);
  return 0;
}

int AppUiBatteryDcOut(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_OUT(quick:%d)\n", 1);
  AppSetRecordOffReason(kOffDcOut);
  // Type 20 is logged as boot-log type 7. The quick power-off arms the PMIC's 5 s cut first, so
  // the board goes down even if closing the recording hangs.
  return AppSystemQuickPowerOff(1, Info().recordStatus, kStopDcOut, request) != 0 ? 1 : 0;
}

int AppUiBatteryDcIn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_IN\n");
  return 0;
}
