// The application state kept beside CORVAD_INFO and CORREX_INFO: one
// process-wide record. The process shell sets the start modes; the state
// machine adds its own fields here.
#pragma once
#include <cstdint>

struct APP_STATE {
  // Kept across AppInit: the start modes and the sleep fields.
  int32_t playerStartMode;  // 0 normal, 1 player, 2 image viewer
  int32_t upgradeMode;      // 1 after "-s UPGRADE"
  int32_t sleepWakeupMode;  // above 0 after a wake-up from suspend
  int32_t sleepWakeupType;
  // Reset by every AppInit.
  int32_t factoryMode;      // above 0 in factory mode
  int32_t playerRun;        // a playback runs (cormira)
  int32_t guiSetting;       // settings are being edited
};

APP_STATE* AppGetState();
// Gives the per-run fields their start values (AppInit).
void AppStateResetRun();

void AppSetPlayerStartMode(int mode);
int AppGetPlayerStartMode();
void AppSetUpgradeMode();
int AppGetUpgradeMode();
void AppSetSystemInitMode(int mode);
int AppGetSystemInitMode();
void AppSetSleepWakeupMode(int mode, int type);
