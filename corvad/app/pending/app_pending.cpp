// The hand-offs, handlers, timer expiries and operations of the parts of
// the application that are not there yet: each is dispatched and logged by
// name and does nothing else. A part that arrives replaces its functions
// here with its own, one function at a time.
#include "app/pending/app_pending.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"

namespace {
void NotThere(const char* what) { AppDebug(0, "%s: not there yet\n", what); }
}  // namespace

// ---- operations ----

void AppStartOptionCheck() { NotThere("AppStartOptionCheck (the SD option files are not read)"); }

void AppLogOptionClose(int save, int final) { AppDebug(0, "AppLogOptionClose(%d, %d): not there yet\n", save, final); }

void AppLogOptionReset() { NotThere("AppLogOptionReset"); }

void AppDebugSet() { NotThere("AppDebugSet"); }

int AppOptionWifiPowerOn() { return 0; }
void AppOptionWifiPowerOnClear() {}

// ---- timer expiries ----

// Test automation of the SD option files
int AppTimerAutoStartStop(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoRestart(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoChannelChange(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoReset(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoEvent(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoParkChange(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoLdws(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoStopGo(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoRcws(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoFcws(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoTlds(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerRandomEvent(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerAutoTouch(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
