// The sleep cycle: suspend to RAM with a timed wake-up, and after each
// wake-up the decision between sleeping on, starting the application again
// (in park or drive) and powering off. The board's nodes are written
// through the seam, each logged with the command text the device's shell
// would run; nothing here runs a shell.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/park/app_park.h"
#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "ipc/ids_correx.h"
#include "ipc/ipc.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr const char* kN5State = "/sys/devices/platform/n5/state";
constexpr const char* kPmuWakeSource = "/sys/devices/platform/soc/pmu0/pmu_ws";
constexpr const char* kWakeupTimer = "/sys/power/sunxi_debug/time_to_wakeup_ms";
constexpr const char* kWatchdogRefresh = "/sys/devices/platform/pmic-watchdog/refresh";
constexpr const char* kWatchdogStatus = "/sys/devices/platform/pmic-watchdog/status";
constexpr const char* kPowerState = "/sys/power/state";
constexpr const char* kAxpReg = "/sys/class/axp/axp_reg";
constexpr const char* kInterrupts = "/proc/interrupts";

constexpr int kPeriodMs = 1800000;
constexpr int kAutoWakeupPeriodMs = 30000;
constexpr int kLongSleepS = 1765;    // a timed wake-up slept at least 1764 s
constexpr int kCheckVoltageMs = 4999;

// Results of a wake-up.
constexpr int kQuiet = 1;
constexpr int kAccOn = 2;
constexpr int kEvent = 3;
constexpr int kAccLine = 4;
constexpr int kDcLost = 5;
constexpr int kLowSupply = 6;

APP_STATE& St() { return *AppGetState(); }

// Writes value to node as "echo value > node" would, logging that command
// with fmt first.
void Echo(const char* fmt, const char* node, const std::string& value) {
  std::string command = "echo " + value + " > " + node;
  AppDebug(0, fmt, command.c_str());
  bb::board::WriteNode(node, value);
}

uint64_t Ms() { return Clock_GetSystemElapseMSEC(); }
int Sec(uint64_t ms) { return static_cast<int>(ms / 1000); }
int Milli(uint64_t ms) { return static_cast<int>(ms % 1000); }

// Whole tenths of a volt, truncated. Both sides of the supply check go the
// same way, through whole millivolts, so 11.9 V read as a float (11.8999...)
// is 119 like the 11.9-V cut-off: a supply equal to the cut-off is enough,
// and one a little below it is not.
int Tenths(double volts) { return static_cast<int>(std::lround(volts * 1000.0) / 100); }

void ClearQueues() {
  KillAllTimer();
  IPCMessageClear(0);
  SystemMessageClear(0);  // frees the payloads it drops
}

// The long quiet wake-up of the timer: the supply is checked, and the board
// sleeps on (kQuiet) unless the check or an impact meanwhile says more.
// Returns the result; *done when the board sleeps on at once, without the
// wake-up's finish.
int VoltagePath(int64_t elapsed, int* impact, int* gint, bool* done) {
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  if (elapsed < kLongSleepS || *gint != st.sleepGsensorIrq) {
    AppSetSleepWakeupMode(1, 3);
    return kEvent;
  }
  dev.gsensorSleep();
  st.sleepGsensorIrq = AppGetInterruptCnt("gsensor");
  AppSetSleepWakeupMode(1, 1);
  int r = AppSleepMonitorVoltage_V526();
  *impact = dev.gsensorWakeup();
  *gint = AppGetInterruptCnt("gsensor");
  if (*impact == 1 || *gint != st.sleepGsensorIrq) {
    if (r == kQuiet) {
      r = kEvent;
      AppSetSleepWakeupMode(1, 3);
    }
    return r;
  }
  ClearQueues();
  if (r == kQuiet) {
    AppDebug(0, "[V526 Exit Sleep] AHD RX wakeup skip\n");
    st.coreVoltage = 92;
    *done = true;
  }
  return r;
}

}  // namespace

// ---- the cycle ----

POWER_OFF AppPowerOnWaitThread() {
  int r;
  do {
    AppEnterSleep_V526();
    r = AppExitSleep_V526();
    AppDebug(0, "stop App PowerOnWait. exit sleep:%d\n", r);
  } while (r == kQuiet);
  POWER_OFF request = r == kLowSupply ? POWER_OFF{8, 0} : r == kDcLost ? POWER_OFF{4, 0} : POWER_OFF{0, 0};
  AppDebug(0, "stop App PowerOnWait. command:%d\n", request.command);
  return request;
}

int AppEnterSleep_V526() {
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  int period = st.autoWakeup > 0 ? kAutoWakeupPeriodMs : kPeriodMs;
  AppSysVoltage(92);
  dev.batteryDisable();  // nothing posted while the board sleeps
  Echo("[V526 Enter Sleep] %s\n", kN5State, "sleep");
  Echo("[V526 Enter Sleep] %s\n", kPmuWakeSource, "0");
  DeviceDrvWatchdogPowerOffCancel(0);
  Echo("[V526 Enter Sleep] %s\n", kWakeupTimer, std::to_string(period));
  if (st.radarDebug == 0) dev.gsensorSleep();
  st.sleepGsensorIrq = AppGetInterruptCnt("gsensor");
  st.sleepAccIrq = AppGetInterruptCnt("acc");
  st.sleepTime = static_cast<int64_t>(Clock_GetSystemTime());
  uint64_t ms = Ms();
  AppDebug(-1, "[Enter Sleep] time: %d.%03dsec. system time:%llu\n", Sec(ms), Milli(ms),
           static_cast<unsigned long long>(st.sleepTime));

  int dc = dev.batteryHwDcInit();
  int acc = dev.batteryHwAcc();
  if (!(dc > 0 && acc == 0)) {
    // No suspend with ACC on or the supply gone, unless ACC has just gone.
    if (acc == 0) {
      AppDebug(-1, "[V526 Enter Sleep] DC or ACC Error dc:%d, acc:%d\n", 0, acc);
      return 1;
    }
    AppPowerWait(500);
    acc = dev.batteryHwAcc();
    if (acc != 0) {
      AppDebug(-1, "[V526 Enter Sleep] DC or ACC Error dc:%d, acc:%d\n", dc, acc);
      return 1;
    }
    AppDebug(-1, "[V526 Enter Sleep] Radar Acc ON Continue Sleep mode dc:%d, acc:%d\n", dc, acc);
  }
  Echo("[V526 pmic watchdog thread stop] %s \n", kWatchdogRefresh, "1");
  Echo("[V526 pmic watchdog thread stop] %s \n", kWatchdogStatus, "sleep");
  AppDebug(0, "[V526 Enter Sleep] %s, gsensor_int:%d, acc_int:%d\n", "echo mem > /sys/power/state",
           st.sleepGsensorIrq, st.sleepAccIrq);
  bb::board::WriteNode(kPowerState, "mem");  // returns once the board has resumed
  return 0;
}

int AppExitSleep_V526() {
  APP_STATE& st = St();
  APP_DEVICES dev = AppDevices();
  uint64_t ms = Ms();
  AppDebug(-1, "[V526 Wakeup] time: %d.%03dsec\n", Sec(ms), Milli(ms));
  bb::board::Run({"/etc/init.d/S01app", "restart"});
  AppDebug(0, "[V526 Wakeup] S01app script restart\n");
  Echo("[V526 pmic watchdog thread start] %s \n", kWatchdogStatus, "wakeup");

  // The clock from the chip; a chip that lost its time (year 2000) gives
  // way to the time of the suspend plus a minute.
  std::tm chip{};
  if (dev.rtcReadChip(&chip)) {
    if (chip.tm_year + 1900 == 2000) {
      st.sleepTime += 60;
      time_t s = static_cast<time_t>(st.sleepTime);
      std::tm local{};
      localtime_r(&s, &local);
      dev.rtcSetSystemTime(&local, 0);
    } else {
      dev.rtcSetSystemTime(&chip, 0);
    }
  }
  int64_t now = static_cast<int64_t>(Clock_GetSystemTime());
  int64_t slept = now - st.sleepTime;
  int64_t elapsed = 0;
  bool shortWake = true;
  if (now > st.sleepTime) {
    elapsed = slept + 1;
    shortWake = slept <= 1;
  }
  DeviceDrvWatchdogPowerOffCancel(1);
  ms = Ms();
  AppDebug(0, "[V526 Wakeup] rtc update time: %d.%03dsec, system time:%llu\n", Sec(ms), Milli(ms),
           static_cast<unsigned long long>(elapsed));

  int impact = dev.gsensorWakeup();
  Echo("[V526 Exit Sleep] %s\n", kAxpReg, "1801");
  int gint = AppGetInterruptCnt("gsensor");
  int aint = AppGetInterruptCnt("acc");
  int dc = dev.batteryHwDcInit();
  int acc = dev.batteryHwAcc();
  dev.batterySetAcc(acc);
  dev.batteryEnable();

  bool accLine = aint != st.sleepAccIrq;
  bool sameGsensor = gint == st.sleepGsensorIrq;
  bool done = false;
  int r;
  if (dc == 0) {
    r = kDcLost;
  } else if (acc > 0) {
    r = kAccOn;
    AppSetSleepWakeupMode(0, 2);
  } else if (accLine && impact == 0 && sameGsensor) {
    r = st.radarDebug == 0 ? kAccLine : kEvent;
    AppSetSleepWakeupMode(1, r);
  } else if (accLine && impact == 0) {
    if (shortWake) {
      r = kEvent;
      AppSetSleepWakeupMode(1, 3);
    } else {
      r = VoltagePath(elapsed, &impact, &gint, &done);
    }
  } else if (impact == 0 && shortWake) {
    r = sameGsensor ? kAccLine : kEvent;
    AppSetSleepWakeupMode(1, r);
  } else if (impact == 0) {
    r = VoltagePath(elapsed, &impact, &gint, &done);
  } else {
    r = kEvent;
    AppSetSleepWakeupMode(1, 3);
  }

  if (!done) {
    // Nothing queued before or during the sleep reaches the next run.
    ClearQueues();
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_EXIT_SLEEP);
    Echo("[V526 Exit Sleep] %s\n", kN5State, "wakeup");
    st.coreVoltage = 92;
  }
  ms = Ms();
  AppDebug(0,
           "[V526 Exit Sleep] time: %d.%03dsec, ret:%d, evt:%d, dc:%d, acc:%d, gint[%d:%d], accint[%d:%d] \n",
           Sec(ms), Milli(ms), r, impact, dc, acc, st.sleepGsensorIrq, gint, st.sleepAccIrq, aint);
  return r;
}

int AppSleepMonitorVoltage_V526() {
  APP_DEVICES dev = AppDevices();
  int type = dev.batteryVoltageType();
  uint64_t start = Ms();
  AppDebug(0, "[V526 Exit Sleep] Start Check Voltage\n");
  int acc = 0;
  int dc = 0;
  for (;;) {
    acc = dev.batteryHwAcc();
    float volt = dev.batteryVoltage();
    dc = dev.batteryDcRaw();
    AppPowerWait(100);
    if (Ms() - start > kCheckVoltageMs) {
      AppDebug(0, "[V526 Exit Sleep] Stop Check Voltage.\n");
      break;
    }
    AppDebug(0, "[V526 Exit Sleep] Wait Check Voltage. dc:%d, acc:%d, type:%dV, volt:%02.1fV\n", dc, acc, type,
             static_cast<double>(volt));
    if (acc != 0 || dc <= 0) break;
  }
  double volt = dev.batteryVoltage();
  double cut = GetLowBatteryVoltageValue(type);
  int voltTenths = Tenths(volt);
  int cutTenths = Tenths(cut);
  int r = cutTenths > voltTenths ? kLowSupply : kQuiet;
  AppDebug(-1,
           "[V526 Exit Sleep] End Check Voltage. ret:%d, dc:%d, acc:%d, type:%dV, volt:%02.1fV(%d), "
           "cutoff:%02.1fV(%d)\n",
           r, dc, acc, type, volt, voltTenths, cut, cutTenths);
  if (dc == 0) return kDcLost;
  if (acc > 0) {
    dev.batterySetAcc(acc);
    AppSetSleepWakeupMode(0, 2);
    return kAccOn;
  }
  return r;
}

int AppEnterSleep() { return AppEnterSleep_V526(); }
int AppExitSleep() { return AppExitSleep_V526(); }
int AppSleepMonitorVoltage() { return AppSleepMonitorVoltage_V526(); }

// ---- the sleep check ----

int AppEnterSleepCheck(int type) {
  if (GetSleepMode() <= 0) {
    AppDebug(0, "AppSleepOffCheck type:%d - off\n", type);
    return 0;
  }
  if (type == 8) {
    // A supply below its cut-off never sleeps.
    AppDebug(0, "AppSleepOffCheck. MICOM_CMD_VOLTAGE_CUT_OFF. off\n");
    AppSetSleepWakeupMode(0, 0);
    return 0;
  }
  AppDebug(0, "AppSleepOffCheck type:%d. sleep\n", type);
  AppEndParkTimeout();
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENTER_SLEEP);
  return 1;
}

// ---- interrupt counts ----

int AppGetInterruptCnt(const char* name) {
  if (name == nullptr) return 0;
  FILE* f = std::fopen(bb::board::Path(kInterrupts).c_str(), "re");
  if (f == nullptr) {
    AppDebug(-1, "AppGetInterruptCnt. Can't open %s file\n", kInterrupts);
    return 0;
  }
  char line[256];
  int count = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* colon = std::strchr(line, ':');
    if (colon == nullptr || std::strstr(line, name) == nullptr) continue;
    // The first processor's count: the first run of digits after the ':'.
    const char* p = colon + 1;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
      n = n * 10 + (*p - '0');
      if (n > INT_MAX) n = INT_MAX;
    }
    count = static_cast<int>(n);
    AppDebug(0, "AppGetInterruptCnt. %s:%d\n", name, count);
    break;
  }
  std::fclose(f);
  return count;
}

// ---- accessors ----

int AppGetSleepWakeupMode() { return St().sleepWakeupMode; }
int AppGetSleepWakeupType() { return St().sleepWakeupType; }
void AppSetSleepType(int type) { St().sleepType = type; }
int AppGetSleepType() { return St().sleepType; }
