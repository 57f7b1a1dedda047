// The power-off road: the quick power-off, main's AppSystemPowerOff with
// the final boot-log record and prompt of each request, the core-voltage
// steps, and drive or park by ACC at the start of operation.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/park/app_park.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "settings/settings.h"

namespace {

constexpr int kWavTurnOff = 1;
constexpr int kWavReset = 2;
constexpr int kWavResetForPark = 26;
constexpr int kWavResetForDrive = 27;
constexpr int kWavPowerOffRing = 49;

constexpr const char* kAxpReg = "/sys/class/axp/axp_reg";

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

// The final boot-log record of a quick power-off type; -1 for a type that
// is not one (the follow-up of another recorder stop).
int QuickOffBootLogType(int type) {
  switch (type) {
    case 20: return 7;   // OFF-DC OUT
    case 8: return 8;    // OFF-KEY
    case 19: return 9;   // OFF-ACC OUT
    case 18: return 14;  // RESET-DRIVE
    default: return -1;
  }
}

// A reboot's boot-log record and prompt by its reason.
struct Reboot {
  int bootLogType;
  int code;
  int prompt;
};

Reboot RebootOf(int subtype) {
  const APP_STATE& st = St();
  switch (subtype) {
    case 1: return {13, 0, kWavResetForPark};
    case 2: return {14, 0, kWavResetForDrive};
    // Another rear camera: record types the boot log has no text for.
    case 3: return {16, 0, kWavReset};
    case 4: return {17, 0, kWavReset};
    case 5: return {18, st.startErrorCode, kWavReset};
    case 6: return {19, 0, kWavReset};
    case 7: return {21, st.encoderErrorCode, kWavReset};
    case 8: return {20, st.encoderErrorCode, kWavReset};
    case 9: return {22, 0, kWavReset};
    case 10: return {24, st.encoderErrorCode, kWavReset};
    case 11: return {25, 0, kWavReset};
    default: return {15, 0, kWavReset};
  }
}

void RealWait(int ms) {
  if (ms <= 0) return;
  int64_t us = static_cast<int64_t>(ms) * 1000 / AppSimTimeScaleStart();
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::atomic<void (*)(int)> g_wait{nullptr};

}  // namespace

void AppPowerWait(int ms) {
  void (*wait)(int) = g_wait.load();
  (wait != nullptr ? wait : RealWait)(ms);
}

void AppPowerSetWait(void (*wait)(int ms)) { g_wait = wait; }

// ---- the quick power-off ----

int AppSystemQuickPowerOff(int notice, int recording, int type, POWER_OFF* request) {
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  AppDebug(0, "Quick Power Off - Noti:%d, Record:%d, Type:%d\n", notice, recording, type);
  dev.gsensorDisable();
  DeviceDrvWatchdogPowerOffSet();  // the PMIC cuts the board 5 s on, whatever hangs below
  AppPlaySettingOut(0);
  if (notice > 0) {
    dev.lcdTurnOff();
    AppPlayStopNoWait(0);
    AppPlayWav(kWavPowerOffRing, 0);
    dev.audioAutoMute(1);
    st.quickPowerOff = 1;
    if (recording == 0) AppPowerOffPlayStopWait(0);
  }
  dev.rearCamPower(false);
  dev.gpsPower(false, 0, 1);
  dev.ledSetSecurityMode(0);
  dev.ledSetStatusMode(4);  // all lights off

  int bootLogType = QuickOffBootLogType(type);
  bool powerOffType = bootLogType >= 0;
  if (st.factoryMode == 0 && powerOffType) dev.bootLogPush(1, bootLogType, 0);

  if (recording != 0) {
    // The stop's follow-up comes back here with recording 0.
    if (dev.sdReady(0) > 0) CloseSetting(1);
    AppRecordStop(0, 0, notice > 0 ? 1 : 0, type);
    if (notice > 0) AppPowerOffPlayStopWait(0);
    return 0;
  }
  if (!powerOffType) return 1;

  // The board is cut now.
  if (st.stopType != -1) AppDebug(-1, "Encoder stop is not finished. But power off is first. Goto power off.\n");
  st.stopType = -1;
  std::string rule(50, '-');
  AppDebug(-1, "\n%s\n", rule.c_str());
  AppDebug(-1, "\t  End Of Blackbox Application(Quick Off-%d)\t\n", type);
  AppDebug(-1, "%s\n\n", rule.c_str());
  bool ready = dev.sdReady(0) > 0;
  if (st.factoryMode == 0) {
    dev.bootLogPush(1, bootLogType, 0);  // the boot log keeps the first final record only
    if (ready) {
      CloseSetting(1);
      AppLogOptionClose(1, 1);
      AppParkEventSave();
    }
  }
  if (ready) bb::board::Sync();
  DeviceDrvSensorOff();
  if (dev.lcdIsTurnOff()) dev.lcdInit();
  DeviceDrvRunExtWDG();
  AppPlayStopNoWait(1);
  AppDebug(-1, "Bye-Bye\n");
  AppPowerWait(500);
  DeviceDrvPowerOff();
  if (request != nullptr) *request = POWER_OFF{4, 0};
  return 1;
}

// ---- main's power-off ----

int AppSystemPowerOff(POWER_OFF request) {
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  AppDebug(-1, "AppSystemPowerOff - command:%d, subtype:%d\n", request.command, request.subtype);
  if (st.quickPowerOff == 0 && dev.lcdIsTurnOff() && dev.batteryAcc() > 0) dev.lcdTurnOn();
  if (st.quickPowerOff != 0) dev.lcdTurnOff();
  if (info.powerStatus != 0) {
    AppDebug(-1, "AppSystemPowerOff - power status error : %d\n", info.powerStatus);
    return APP_POWER_MODE_OFF;
  }
  info.powerStatus = 1;
  dev.ledSetStatusMode(4);

  int mode = APP_POWER_MODE_OFF;
  switch (request.command) {
    case 4:
    case 5:
    case 6:  // OFF-DC OUT, OFF-KEY, OFF-ACC OUT
      dev.bootLogPush(1, request.command + 3, 0);
      AppPlayWav(kWavTurnOff, 0);
      break;
    case 7: {
      Reboot r = RebootOf(request.subtype);
      dev.bootLogPush(1, r.bootLogType, r.code);
      AppPlayWav(r.prompt, 0);
      mode = APP_POWER_MODE_REBOOT;
      break;
    }
    case 8:
    case 9:
    case 10:  // OFF-LOW VOLT, OFF-TIME OUT, OFF-HIGH TEMP; their handlers played the prompt
      dev.bootLogPush(1, request.command + 2, 0);
      if (AppEnterSleepCheck(request.command) > 0) {
        mode = APP_POWER_MODE_SLEEP;
        AppSetSleepType(request.command - 7);
      }
      break;
    default:
      AppDebug(-1, "AppSystemPowerOff - command error : %d\n", request.command);
      return APP_POWER_MODE_OFF;
  }
  // main has armed the 5-s watchdog: the park events and the text logs
  // reach the card before the prompt may take longer than that.
  if (dev.sdReady(0) > 0) {
    AppLogOptionClose(1, 0);
    AppParkEventSave();
    bb::board::Sync();
  }
  AppPlayStopWait(1);
  dev.lcdTurnOff();
  info.powerStatus = 2;
  return mode;
}

// ---- core voltage ----

int AppSysVoltage(int level) {
  struct Level {
    int level;
    const char* value;
    const char* command;
  };
  static constexpr Level kLevels[] = {
      {92, "84AA", "echo 84AA > /sys/class/axp/axp_reg"},
      {90, "84A8", "echo 84A8  > /sys/class/axp/axp_reg"},
      {88, "84A6", "echo 84A6  > /sys/class/axp/axp_reg"},
      {86, "84A4", "echo 84A4  > /sys/class/axp/axp_reg"},
  };
  for (const Level& l : kLevels) {
    if (l.level != level) continue;
    AppDebug(0, "[SYS VOLTAGE] %s\n", l.command);
    bb::board::WriteNode(kAxpReg, l.value);
    AppDebug(0, "[SYS VOLTAGE] 0.%dV\n", level);
    return 0;
  }
  AppDebug(-1, "[SYS VOLTAGE] target voltage error:%d/%d\n", level, 86);
  return 0;
}

int AppSysVoltageControl() {
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  if (info.eventStatus == 1 || info.eventStatus == 3) {
    AppDebug(-1, "[SYS VOLTAGE] record status is event. skip\n");
    return 0;
  }
  if (info.recordStatus != 1) {
    AppDebug(-1, "[SYS VOLTAGE] record status is stopped. skip\n");
    return 0;
  }
  int from = st.coreVoltage;
  bool hot = AppDevices().temperature() >= 70;
  int to = hot ? from - 2 : from + 2;
  if ((hot && from <= 86) || (!hot && from >= 92)) {
    AppDebug(0, hot ? "[SYS VOLTAGE] DOWN done\n" : "[SYS VOLTAGE] UP done\n");
    return 1;
  }
  AppDebug(0, "[SYS VOLTAGE] %s 0.%dV => 0.%dV\n", hot ? "DOWN" : "UP", from, to);
  st.coreVoltage = to;
  AppSysVoltage(to);
  return 1;
}

void AppCPUClkControl(int) {}

// ---- drive or park ----

void AppRecordModeByAcc() {
  CORVAD_INFO& info = Info();
  info.recordMode = 0;
  info.realParkMode = 0;
  if (AppDevices().batteryAcc() == 0) {
    info.recordMode = 1;
    info.realParkMode = 1;
    AppDebug(0, "\033[1m\033[31m[PARK RECORD]\033[0m\n");
  } else {
    AppDebug(0, "[DRIVE RECORD]\n");
  }
}
