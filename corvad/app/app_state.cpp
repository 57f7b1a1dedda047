/*
 * Holds the process-wide state record and the recorder and stream records, and hands out pointers
 * to them. The accessors take no lock, so callers hold the matching mutex while they use the
 * recorder or stream record. Choosing a player start mode can also start the recorder process.
 */
#include "app_state.h"

#include <cstring>

#include "app_debug.h"
#include "app_records.h"
#include "app_shell.h"
#include "process/process.h"

namespace {
APP_STATE g_state;
int g_systemInitMode = 0;
CORREX_INFO g_recordInfo;
std::mutex g_recordInfoMutex;
NETWORK_STREAM_INFO g_streamInfo;
std::mutex g_streamInfoMutex;
}  // namespace

APP_STATE* AppGetState() { return &g_state; }

void AppStateResetRun() {
  g_state.factoryMode = 0;
  g_state.playerRun = 0;
  g_state.guiSetting = 0;
}

void AppSetPlayerStartMode(int mode) {
  if (mode <= 0) {
    g_state.playerStartMode = 0;
    return;
  }
  g_state.playerStartMode = mode;
  // A negative answer counts as not running; an already running recorder is not started twice.
  // Modes of 0 or less return before this.
  if (AppIsRunning("correx") < 0) {
    AppDebug(0, "CORVAD run CORREX.\n");
    AppCallRecord();
  }
}

int AppGetPlayerStartMode() { return g_state.playerStartMode; }
void AppSetUpgradeMode() { g_state.upgradeMode = 1; }
int AppGetUpgradeMode() { return g_state.upgradeMode; }
void AppSetSystemInitMode(int mode) { g_systemInitMode = mode; }
int AppGetSystemInitMode() { return g_systemInitMode; }

void AppSetSleepWakeupMode(int mode, int type) {
  g_state.sleepWakeupMode = mode;
  g_state.sleepWakeupType = type;
}

CORREX_INFO* AppGetRecordInfo() { return &g_recordInfo; }
std::mutex& AppRecordInfoMutex() { return g_recordInfoMutex; }
NETWORK_STREAM_INFO* AppGetStreamInfo() { return &g_streamInfo; }
std::mutex& AppStreamInfoMutex() { return g_streamInfoMutex; }
