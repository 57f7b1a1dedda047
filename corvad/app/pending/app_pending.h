// Operations of later parts of the application that the shell, the state
// machine and the recording control already call. Until each arrives, its
// entry point in app_pending.cpp logs that it is not there yet and answers
// "nothing done". The state machine's handlers of those parts are there
// too.
#pragma once
#include "records/power_off.h"

// ---- the shell's hand-offs: the settings push into the drivers, the
// Wi-Fi transfer queue and the playback ----

int AppDrvSettingInit();
void AppWifiTransferQueueInit();
void AppWifiTransferQueueDeInit();
void AppPlaySettingOut(int mode);

// ---- the state machine's and the recording's operations ----

// Park-event bookkeeping.
void AppParkEventLoad(int keep);
void AppParkEventUpdate();
// The park period's record to the card at every power-off and sleep.
void AppParkEventSave();
// Wi-Fi file transfer queue.
bool AppWifiTransferQueueEmpty();
// Pushes a finished file (name, at most 127 characters) to the queue;
// 1 when queued.
int AppWifiTransferQueuePush(const char* name, int status, int fileKind);
int AppWifiTransferQueueSend();

// Loads the card's settings and applies them to the drivers; the result of
// the settings load (0 applied, 1 no configuration on the card, above 1 a
// configuration of another model), 0 when nothing was reloaded. Sets the
// settings-applied flag of CORVAD_INFO.
int AppNewSettingApply(int start);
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
// Park bookkeeping of the start of operation and of a drive start.
void AppPowerOnTime();
void AppStartParkTimeout(int mode);
void AppEndParkTimeout();
void AppParkEventNotiWithoutGUI();
// Factory mode.
void AppEnterFactoryMode();
// Wi-Fi on or off; above 0 when done.
int AppWIFIOnOff(int on, int prompt, int user);
