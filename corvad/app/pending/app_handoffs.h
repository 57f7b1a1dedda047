// Operations that the process shell calls at fixed points of its start, run
// and stop, and that belong to other parts of the application: the state
// machine and its operations, the power-off and sleep road, the firmware
// upgrade, the settings push into the drivers. Until each arrives, its
// entry point here logs that it is not there yet and does nothing else
// (AppSystemPowerOff and AppPowerOnWaitThread give the answer that ends the
// daemon).
#pragma once
#include "records/power_off.h"

// Power modes of AppSystemPowerOff.
constexpr int APP_POWER_MODE_OFF = 1;
constexpr int APP_POWER_MODE_REBOOT = 2;
constexpr int APP_POWER_MODE_SLEEP = 3;

// The state machine: runs until a handler hands back a POWER_OFF request.
POWER_OFF AppThread();
// The power-off road: the power mode for a request.
int AppSystemPowerOff(POWER_OFF request);
// The sleep cycle after power mode 3; command above 0: power off.
POWER_OFF AppPowerOnWaitThread();

void AppDisableGPSEcho();
void FWInit();
// Loads the stored settings (SettingBackupLoad) and keeps the result.
int AppSettingBackupLoad();
int AppSettingBackupResult();
int AppDrvSettingInit();
void AppWifiTransferQueueInit();
void AppWifiTransferQueueDeInit();
void AppPlaySettingOut(int mode);
void AppPlayStopWait(int mode);
