#include "app/state/app_state.h"

#include "app/shell/app_debug.h"

namespace {
// Everything from factoryMode on starts again; the fields before it (start
// modes, sleep fields, core voltage, sleep test switches) stay.
void ResetRunFields(APP_STATE& s) {
  s.factoryMode = 0;
  s.playerRun = 0;
  s.guiSetting = 0;
  s.stopType = -1;
  s.startErrorCode = -1;
  s.encoderErrorCode = -1;
  s.quickPowerOff = 0;
  s.parkGsensorCount = 0;
  s.parkMotionCount = 0;
  s.eventDisable = 0;
  s.encoderTestMode = 0;
  s.lowVoltageProtected = 0;
  s.highTempProtected = 0;
  s.wifiTimeoutDisable = 0;
  s.gpsTimeSynced = 0;
  s.gpsFixAnnounced = 0;
  s.co2ReadyAnnounced = 0;
  s.co2SensorTimeOut = 0;
  s.writeProtectCount = 0;
  s.bootLogPending = -1;
  s.upgradeCheck = 0;
  s.needFormatSlot = 0;
  s.forcedNightVision = 0;
  s.logOptionChecked = 0;
  s.bootLogOn = 0;
  s.volumeTest = 0;
  s.forcedPark = 0;
  s.volumeOverride = -1;
  s.brightnessOverride = -1;
  s.parkTimeoutMs = 0;
  s.autoLcdPeriod = -1;
  s.lcdAlwaysOn = 0;
  s.wifiPowerOn = 0;
  s.autoEventDuration = 0;
  s.autoEventType = 0;
  s.randomEventMin = 0;
  s.randomEventMax = 0;
  s.autoTouchDuration = 0;
  s.autoTouchX = 0;
  s.autoTouchY = 0;
  s.autoParkDuration = 0;
  s.autoParkState = 0;
  s.autoStartDuration = 0;
  s.autoStopDuration = 0;
  s.autoAdasLdws = 0;
  s.autoAdasStopGo = 0;
  s.autoAdasRcws = 0;
  s.autoAdasFcws = 0;
  s.autoAdasTlds = 0;
  s.autoLdwsSide = 0;
  s.gpsLogOn = 0;
  s.co2LogOn = 0;
  s.voltageLogOn = 0;
  s.tempLogOn = 0;
  s.systemLogOn = 0;
  s.gsensorLogOn = 0;
  s.obdLogOn = 0;
  s.frontSensorError = 0;
  s.rearSensorError = 0;
  s.powerOnTime = std::tm{};
}

APP_STATE MakeStartState() {
  APP_STATE s{};
  s.coreVoltage = 92;
  ResetRunFields(s);
  return s;
}

APP_STATE g_state = MakeStartState();
int g_systemInitMode = 0;
}  // namespace

APP_STATE* AppGetState() { return &g_state; }

void AppStateResetRun() { ResetRunFields(g_state); }

void AppSetPlayerStartMode(int mode) { g_state.playerStartMode = mode > 0 ? mode : 0; }

int AppGetPlayerStartMode() { return g_state.playerStartMode; }
void AppSetUpgradeMode() { g_state.upgradeMode = 1; }
int AppGetUpgradeMode() { return g_state.upgradeMode; }
void AppSetSystemInitMode(int mode) { g_systemInitMode = mode; }
int AppGetSystemInitMode() { return g_systemInitMode; }

void AppSetSleepWakeupMode(int mode, int type) {
  g_state.sleepWakeupMode = mode;
  g_state.sleepWakeupType = type;
  AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", mode, type);
}
