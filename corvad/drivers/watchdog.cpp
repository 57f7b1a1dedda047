/*
 * Keeps the board's watchdog fed by writing its refresh node from a thread of its own, started by
 * the constructor through Init. Stop and start change just a flag that the loop checks on each
 * turn, so the thread itself keeps running while the refresh pauses. The remaining calls write
 * single control nodes straight from the caller's thread and leave that flag alone.
 */
#include "drivers/watchdog.h"

#include <memory>
#include <string>

#include "board/board.h"
#include "drivers/device_drv.h"

namespace {

constexpr const char* kInterval = "/sys/devices/platform/pmic-watchdog/interval";
constexpr const char* kRefresh = "/sys/devices/platform/pmic-watchdog/refresh";
constexpr const char* kEnable = "/sys/devices/platform/pmic-watchdog/enable";
constexpr const char* kForce = "/sys/devices/platform/pmic-watchdog/force";

// A node that cannot be written is skipped without a word: the watchdog
// must never stop the daemon.
void WriteNode(const char* node, int value) { bb::board::WriteNode(node, value); }

}  // namespace

CWatchdog::CWatchdog(int id, const char* name, int periodMs)
    : CThreadDriver(id, name, "BB_DEBUG_WATCHDOG"), m_refreshPeriod(periodMs) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d, stop:%d\n", m_name, m_id, m_debugLevel, 0);
  Init();
}

CWatchdog::~CWatchdog() { Destroying(); }

// Clears an earlier stop before the thread starts, so a new start always begins with refreshing.
void CWatchdog::Init() {
  m_period = m_refreshPeriod;
  m_stop = 0;
  StartThread();
}

// Takes effect at the loop's next check; a refresh that has already passed the check still goes
// out.
void CWatchdog::WatchdogStop() {
  DrvDebug(-1, DRV_RED "[EXTERNAL WATCHDOG REFRESH STOP]" DRV_END "\n");
  m_stop = 1;
}

void CWatchdog::WatchdogStart() {
  DrvDebug(-1, DRV_RED "[EXTERNAL WATCHDOG REFRESH START]" DRV_END "\n");
  m_stop = 0;
}

// The interval is written first, then one refresh follows at once instead of waiting for the
// loop's next turn.
void CWatchdog::SetWatchdogRefreshTime(int value) {
  WriteNode(kInterval, value);
  DrvDebug(-1, DRV_RED "[EXTERNAL WATCHDOG REFRESH START(%s)]" DRV_END "\n", std::to_string(value).c_str());
  WriteNode(kRefresh, 1);
}

// m_stop is not touched, so the loop goes on writing the refresh node after this.
void CWatchdog::WatchdogReset() {
  DrvDebug(-1, DRV_RED "[EXTERNAL WATCHDOG RESET]" DRV_END "\n");
  WriteNode(kEnable, 0);
}

void CWatchdog::WatchdogRunExtWDG() {
  DrvDebug(-1, DRV_RED "[EXTERNAL WATCHDOG RUN EXT-WDG]" DRV_END "\n");
  WriteNode(kForce, 2000);
}

void CWatchdog::Thread() {
  DrvDebug(0, "start Thread\n");
  // Runs before the loop, so the interval is set before the first regular refresh, and again
  // whenever the thread is started.
  SetWatchdogRefreshTime(20);
  // The refresh does not look at the enable flag: a disabled watchdog
  // driver keeps feeding the watchdog; only a stop ends the refresh.
  while (m_run.load() != 0) {
    // The loop keeps turning while stopped, so WatchdogStart resumes the refresh within about one
    // period.
    if (m_stop.load() != 0) {
      DrvDebug(0, "Watchdog Stopped\n");
    } else {
      WriteNode(kRefresh, 1);
      if (m_debugLevel >= 3) {
        int64_t ms = bb::board::WallClockUs() / 1000;
        DrvDebug(3, "Watchdog run time:%d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
      }
    }
    // The result is not needed here, because the loop condition checks m_run before the next
    // refresh.
    Sleep(m_period);
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateWatchdogDriver() {
  // The refresh period is the constructor's default, and feeding begins here, before Enable.
  auto d = std::make_shared<CWatchdog>(11, "Watchdog Driver");
  d->Enable();
  watchdogDrv.Set(d);
  return d;
}
