// Operations of later parts of the application that the shell, the state
// machine and the recording control already call. Until each arrives, its
// entry point in app_pending.cpp logs that it is not there yet and answers
// "nothing done". The state machine's handlers of those parts are there
// too.
#pragma once
#include "records/power_off.h"

// ---- the state machine's and the recording's operations ----

// The SD option, test and log files.
void AppStartOptionCheck();
void AppLogOptionClose(int save, int final);
// Forgets what the option files set and that they were read, so the next
// run reads them again.
void AppLogOptionReset();
// Writes the debug-mode switch files.
void AppDebugSet();
// The Wi-Fi power-on option file (wifipwron.txt): 1 when set.
int AppOptionWifiPowerOn();
// Clears that option: the next Wi-Fi switch ends it.
void AppOptionWifiPowerOnClear();
