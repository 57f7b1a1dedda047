// The park time-out (timer 15): how long a park recording lasts before the
// board powers off or sleeps. Its expiry posts the park time-out message
// (app_thread.cpp).
#include <string>

#include "app/park/app_park.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr int kSleepTimeoutMs = 80000;
constexpr int kAutoWakeupTimeoutMs = 10000;

// Kept across the runs of the state machine: the sleep road ends the
// time-out before each suspend.
int g_valueMs = 0;
bool g_running = false;

void Ruled(const char* fmt, int value = 0) {
  static const std::string rule(50, '-');
  AppDebug(0, "%s\n", rule.c_str());
  AppDebug(0, fmt, value);
  AppDebug(0, "%s\n", rule.c_str());
}

}  // namespace

void AppStartParkTimeout(int mode) {
  if (mode != 1) {
    KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
    g_running = false;
    Ruled("[Drive Record] - Park Time Out Disable.\n");
    return;
  }
  if (g_running) {
    AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", g_valueMs);
    return;
  }
  const APP_STATE& st = *AppGetState();
  int t = GetParkOffTimeValue();
  if (GetSleepMode() > 0) t = st.autoWakeup > 0 ? kAutoWakeupTimeoutMs : kSleepTimeoutMs;
  if (st.parkTimeoutMs > 0) {
    t = st.parkTimeoutMs;
    Ruled("[Park Record] - Timeout value is set:%d\n", t);
  }
  g_valueMs = t;
  g_running = true;
  if (t <= 0) {
    // Set, but without an end: a later start continues it.
    KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
    Ruled("[Park Record] - Park Time Out Disable. Setting value is disble.\n");
    return;
  }
  StartTimer(APP_TIMER_ID_PARK_TIMEOUT, t);
  AppDebug(0, "[Park Record] - Start Park Time Out. Value - %d\n", t);
}

void AppEndParkTimeout() {
  KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
  g_running = false;
  Ruled("[Record Stop] - Park Time Out Disable.\n");
}

void AppCheckParkTimeoutReset(int mode, unsigned oldParkOffTime) {
  if (mode != 1) {
    AppEndParkTimeout();
    return;
  }
  if (static_cast<unsigned>(GetParkOffTimeValue()) == oldParkOffTime) {
    AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", g_valueMs);
    return;
  }
  g_running = false;
  AppStartParkTimeout(1);
}

int AppParkTimeoutValue() { return g_valueMs; }
bool AppParkTimeoutRunning() { return g_running; }

void AppPowerOnTime() {
  std::tm now{};
  Clock_GetSystemTimeTM(&now);
  AppGetState()->powerOnTime = now;
  AppDebug(0, "PowerOn Time - %04d/%02d/%02d - %02d:%02d:%02d\n", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
           now.tm_hour, now.tm_min, now.tm_sec);
}

void AppStartFormatAlarm() {}
void AppFormatAlarmValueUpdate() {}
void AppFormatAlarmReset(unsigned) {}
