// The PMIC's hardware watchdog: the driver's thread feeds it every period
// while corvad runs, so a hung daemon resets the board. Around a power-off
// the application shortens the watchdog's time-out and stops feeding it.
#pragma once
#include <atomic>

#include "drivers/driver_base.h"

class CWatchdog : public CThreadDriver {
 public:
  // periodMs: the refresh period (2000 on the device).
  CWatchdog(int id, const char* name, int periodMs = 2000);
  ~CWatchdog() override;

  void Init() override;

  // Stops and resumes the refresh (taken up by the thread at its next
  // period).
  void WatchdogStop();
  void WatchdogStart();
  // Writes the time-out to the interval node and feeds the watchdog once.
  void SetWatchdogRefreshTime(int value);
  // Switches the watchdog off.
  void WatchdogReset();
  // Forces the external watchdog to act.
  void WatchdogRunExtWDG();

 protected:
  void Thread() override;

 private:
  const int m_refreshPeriod;
  std::atomic<int32_t> m_stop{0};
};
