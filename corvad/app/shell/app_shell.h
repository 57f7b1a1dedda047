// corvad's process shell: start, start modes, the run loop over the state
// machine, the stop road and signals. The programs it starts are in
// app_programs.h.
#pragma once
#include "records/power_off.h"

// The daemon (main). Returns 0 only after -h; otherwise it does not return.
int CorvadMain(int argc, char** argv);

void AppSetCPUNormalSpeed();
void AppSetCPULowSpeed();
int AppKmsg();
int AppFrontSensorCheck();

// Loads the stored settings (SettingBackupLoad) and keeps the result.
int AppSettingBackupLoad();
int AppSettingBackupResult();

// Run and stop.
void AppStart();
POWER_OFF AppInit();
int AppDestroy(int full);
void DeInit();
// One application run after another until a request ends the daemon;
// returns the end mode (1 power off, 2 reboot). runOnce is AppInit.
int AppRunPasses(POWER_OFF (*runOnce)());
// The end sequence and its final power loop; passes < 0 loops for ever.
[[noreturn]] void AppEndSequence(int mode);
void AppFinalPowerLoop(int mode, int passes);

// Timer-service callback: posts APP_MSG_ID_UI_TIMER with the timer id.
int AppTimerCallback(int timerId);

// Signals. The handler only records the signal (it prints it, and the call
// stack for a crash); the main thread sees it at its next AppSignalCheck
// and ends the daemon: children, drivers, timers and queues are taken down
// and the process ends with status 1.
void AppSignalInstall();
void unregister_signal();
int AppSignalPending();
void AppSignalCheck();
void AppSignalPowerOff(int sig);
