// The log switch files, read at the first recording start of a run, and
// the end of the text logs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/options/app_option_read.h"
#include "app/options/app_options.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/log.h"
#include "timer/timer.h"

namespace {

using app_options::ConfigPath;
using app_options::Exists;

constexpr const char* kConsole = "/dev/console";

// A text log and the driver switch that feeds it.
struct TEXT_LOG {
  const char* file;
  int log;                          // CLog::TextLog
  uint8_t APP_STATE::*on;
  bool (*APP_DEVICES::*feed)(int);  // the GPS or G-sensor driver's log switch; null: the sampling
};

const TEXT_LOG kGpsLog = {"gpslog.txt", CLog::kGps, &APP_STATE::gpsLogOn, &APP_DEVICES::gpsSetLog};
const TEXT_LOG kCo2Log = {"co2log.txt", CLog::kCo2, &APP_STATE::co2LogOn, &APP_DEVICES::gpsSetCo2Log};
const TEXT_LOG kVoltageLog = {"voltagelog.txt", CLog::kVoltage, &APP_STATE::voltageLogOn, nullptr};
const TEXT_LOG kTempLog = {"templog.txt", CLog::kTemperature, &APP_STATE::tempLogOn, nullptr};
const TEXT_LOG kGsensorLog = {"gsensorlog.txt", CLog::kGsensor, &APP_STATE::gsensorLogOn, &APP_DEVICES::gsensorSetLog};

// Enables the log before starting what feeds it. A log without a driver switch is fed by the
// sampling, which voltage and temperature share.
void Enable(const TEXT_LOG& t) {
  APP_DEVICES dev = AppDevices();
  dev.logTextEnable(t.log);
  if (t.feed != nullptr) {
    (dev.*t.feed)(1);
  } else {
    dev.logSampling(true);
  }
}

// The flag remembers the choice, so that a later recording start can enable the log again without
// looking at the card.
void SwitchOn(const TEXT_LOG& t) {
  if (!Exists(ConfigPath(t.file))) return;
  Enable(t);
  AppGetState()->*t.on = 1;
}

// Standard output onto a file, appended to. It stays where it was when the
// file cannot be opened.
void StdoutTo(const std::string& devicePath) {
  // Text still in the buffer belongs to the old target, so it is flushed before the descriptor is
  // switched.
  std::fflush(stdout);
  int fd = ::open(bb::board::Path(devicePath).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  int rc = fd < 0 ? -1 : ::dup2(fd, STDOUT_FILENO);
  // Kept before close, which may change errno. After dup2 the file stays open through standard
  // output, so fd itself can go.
  int e = errno;
  if (fd >= 0) ::close(fd);
  if (rc < 0) AppDebug(-1, "System Log(%s) Generate Error:%d(%s)\n", devicePath.c_str(), e, std::strerror(e));
}

void BootLog() {
  APP_STATE* st = AppGetState();
  if (!Exists(ConfigPath("bootlog.txt"))) return;
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  // The driver gets the addresses of local copies. The lock is then held just for the write-back,
  // which changes both counts together.
  int bootCount = info->bootCount;
  int offCount = info->offCount;
  AppDevices().bootLogEnable(info->bootCountOn, info->bootCountFlag2, &bootCount, &offCount);
  {
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    info->bootCount = bootCount;
    info->offCount = offCount;
  }
  st->bootLogOn = 1;
}

// SwitchOn and BootLog set flags but never clear them, so this must run before the files are read.
void ClearSwitches(APP_STATE* st) {
  st->gpsLogOn = st->co2LogOn = st->voltageLogOn = st->tempLogOn = 0;
  st->bootLogOn = st->systemLogOn = st->gsensorLogOn = st->obdLogOn = 0;
}

}  // namespace

// Returns 0 after reading the files and 1 when they were read before. In the second case the flags
// decide, so a switch file added or removed since then has no effect until AppLogOptionReset.
int AppLogOptionCheck() {
  APP_STATE* st = AppGetState();
  if (st->logOptionChecked != 0) {
    AppDebug(-1, "AppLogOptionCheck skip. already checked.\n");
    // The text logs were closed when the last recording stopped; the boot
    // and system logs stay as they are.
    for (const TEXT_LOG* t : {&kGpsLog, &kCo2Log, &kVoltageLog, &kTempLog, &kGsensorLog}) {
      if (st->*t->on != 0) Enable(*t);
    }
    // OBD has no TEXT_LOG entry, so its log is enabled directly and no feed is started.
    if (st->obdLogOn != 0) AppDevices().logTextEnable(CLog::kObd);
    return 1;
  }
  ClearSwitches(st);
  SwitchOn(kGpsLog);
  SwitchOn(kCo2Log);
  SwitchOn(kVoltageLog);
  SwitchOn(kTempLog);
  BootLog();
  const std::string systemLog = ConfigPath("systemlog.txt");
  if (Exists(systemLog)) {
    StdoutTo(systemLog);
    st->systemLogOn = 1;
  }
  SwitchOn(kGsensorLog);
  st->autoWakeup = Exists(ConfigPath("autowakeup.txt")) ? 1 : 0;
  st->radarDebug = Exists(ConfigPath("radar_debug.txt")) ? 1 : 0;
  st->logOptionChecked = 1;
  // Comes after the logs are switched on, because AppDebugModeFill asks the log drivers which of
  // them are enabled.
  if (GetBlackBoxAppInfo()->debugMode.enable != 0) AppDebugModeFill();
  return 0;
}

// Leaves the flags of the logs set, which lets the next AppLogOptionCheck enable the same ones
// again.
void AppLogOptionClose(int stopTests, int keepConsole) {
  AppDebug(0, "AppLogOptionClose(%d, %d)\n", stopTests, keepConsole);
  if (stopTests > 0) {
    for (int t : {APP_TIMER_ID_AUTO_EVENT, APP_TIMER_ID_RANDOM_EVENT, APP_TIMER_ID_AUTO_TOUCH}) KillTimer(t);
  }
  APP_DEVICES dev = AppDevices();
  if (dev.logIsEnable() != 0) {
    // The feeds are stopped before the log is closed, so that they do not write into a closed log.
    dev.gpsSetLog(0);
    dev.gsensorSetLog(0);
    dev.logSampling(false);
    dev.logClose();
  }
  if (keepConsole == 0 && AppGetState()->systemLogOn != 0) StdoutTo(kConsole);
}

// Makes the next AppLogOptionCheck read the files again. It closes no log; that is
// AppLogOptionClose's part.
void AppLogOptionReset() {
  APP_STATE* st = AppGetState();
  st->logOptionChecked = 0;
  ClearSwitches(st);
}

int AppOptionWifiPowerOn() { return AppGetState()->wifiPowerOn; }
