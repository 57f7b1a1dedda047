// The hand-offs, handlers, timer expiries and operations of the parts of
// the application that are not there yet: each is dispatched and logged by
// name and does nothing else. A part that arrives replaces its functions
// here with its own, one function at a time.
#include "app/gps/app_gps.h"
#include "app/ipc/app_records.h"
#include "app/pending/app_pending.h"
#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"

namespace {
void NotThere(const char* what) { AppDebug(0, "%s: not there yet\n", what); }
}  // namespace

// ---- the shell's hand-offs ----

void FWInit() { NotThere("FWInit"); }

int AppDrvSettingInit() {
  // The speed-camera alerts take their settings now; the display, lights
  // and speaker settings are not pushed yet.
  AppSafecamSettingApply();
  NotThere("AppDrvSettingInit (but the speed-camera settings)");
  return 1;
}

void AppWifiTransferQueueInit() { NotThere("AppWifiTransferQueueInit"); }
void AppWifiTransferQueueDeInit() { NotThere("AppWifiTransferQueueDeInit"); }
void AppPlaySettingOut(int) { NotThere("AppPlaySettingOut"); }

// ---- operations ----

void AppParkEventLoad(int keep) {
  AppDebug(0, "AppParkEventLoad(%d): not there yet\n", keep);
}

void AppParkEventUpdate() { NotThere("AppParkEventUpdate"); }
void AppParkEventSave() { NotThere("AppParkEventSave"); }

int AppSafecamDBFileCheck() {
  NotThere("AppSafecamDBFileCheck");
  return 0;
}

bool AppWifiTransferQueueEmpty() {
  NotThere("AppWifiTransferQueueEmpty");
  return true;
}

int AppWifiTransferQueuePush(const char* name, int status, int fileKind) {
  AppDebug(0, "AppWifiTransferQueuePush(%.127s, %d, %d): not there yet\n", name != nullptr ? name : "", status,
           fileKind);
  return 0;
}

int AppWifiTransferQueueSend() {
  NotThere("AppWifiTransferQueueSend");
  return 0;
}

int FWUpgradeFileCheck() {
  NotThere("FWUpgradeFileCheck (no firmware image is looked for)");
  return 0;
}

int FWUpgradeStart(int type) {
  AppDebug(0, "FWUpgradeStart(%x): not there yet\n", type);
  return 0;
}

int AppNewSettingApply(int start) {
  // Until the settings are reloaded from the card and pushed into the
  // drivers, the settings loaded at the daemon's start stay in force; they
  // are the ones applied.
  AppDebug(0, "AppNewSettingApply(%d): not there yet; the settings loaded at start stay in force\n", start);
  AppRecordModeByAcc();
  GetBlackBoxAppInfo()->settingApplied = 1;
  return 0;
}

void AppStartOptionCheck() { NotThere("AppStartOptionCheck (the SD option files are not read)"); }

void AppLogOptionClose(int save, int final) { AppDebug(0, "AppLogOptionClose(%d, %d): not there yet\n", save, final); }

void AppLogOptionReset() { NotThere("AppLogOptionReset"); }

void AppDebugSet() { NotThere("AppDebugSet"); }

int AppOptionWifiPowerOn() { return 0; }

void AppPowerOnTime() { NotThere("AppPowerOnTime"); }

void AppStartParkTimeout(int mode) { AppDebug(0, "AppStartParkTimeout(%d): not there yet\n", mode); }
void AppEndParkTimeout() { NotThere("AppEndParkTimeout"); }

void AppParkEventNotiWithoutGUI() { NotThere("AppParkEventNotiWithoutGUI"); }

void AppEnterFactoryMode() { NotThere("AppEnterFactoryMode"); }

int AppWIFIOnOff(int on, int prompt, int user) {
  AppDebug(0, "AppWIFIOnOff(%d, %d, %d): not there yet\n", on, prompt, user);
  return 0;
}

// ---- message handlers ----

// Settings, menus and tests
int AppUiVoiceSettingChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiVoiceMentChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEventSoundChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEffectSoundChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSpeakerSettingChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiPipTypeChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiPipPositionChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiPlayListTypeChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiTimeChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiParkoffChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiStartScreenChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiVoltageDisplayChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFormatAlarm(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiMicomUpgradeDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiApUpgradeDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLoadSetting(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSettingInit(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSettingReset(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSettingFactoryReset(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiWifiOn(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiWifiOff(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSystemResetDebugMode(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEnterPlay(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiExitPlay(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEnterPlayInSetting(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEnterSetting(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiExitSetting(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiExitSettingLive(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEnterMenu(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiEnterMenuUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiExitMenu(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiPlayDecoderStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiPlayDecoderStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSpeakerTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSpeakerVolumeTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSpeakerVolume(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiSpeakerVolumeSetTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkVolumeTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLiveOnTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLiveOffTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLiveBrightnessTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLiveBrightnessStepTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLdwsAngleTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiLanguageSave(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFrontLiveOn(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFrontLiveOff(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiRearLiveOn(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiRearLiveOff(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiRecordPreviewOn(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiRecordPreviewOff(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

// Factory mode and popups
int AppUiFrontSensorError(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiRearSensorError(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUi1chRecordCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFirmwareUpgradeCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNonFormatFreeFormatCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFormatSuccessCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiFormatFailCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiCalibrationDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiCalibrationDoneRecordStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

// Phone app, Wi-Fi and network
int AppUiNetworkConnectSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkServerConnectSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkServerConnectFail(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiConfigUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleInsert(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleRemove(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleDetect(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkWifiModuleNone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendSuccess(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileSendFail(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkLiveStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteRecStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteRecStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSystemReset(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkVodStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkVodStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNewFirmwareDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNewBinaryDownDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSettingInitialization(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteSdFormat(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkRemoteNetworkConfigDone(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileDownloadStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkFileDownloadStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkAliveTimeout(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkSessionStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkSessionEnd(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiNetworkAdasSetUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiGpsColdStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiClockAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiAiEventTestNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiDriveTimeAudioNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }
int AppUiBatCutVoltUnlimitNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

// The key driver enabled again
int AppUiKeyEnable(const SYSTEM_MESSAGE& msg, POWER_OFF*) { return AppUiNotThere(msg); }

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
int AppTimerGpsSensitivity(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }

// Wi-Fi transfer retry and Wi-Fi-on time-out
int AppTimerWifiTransferRetry(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
int AppTimerWifiOnTimeout(int timerId, POWER_OFF*) { return AppTimerNotThere(timerId); }
