// The stored settings pushed into the drivers: once at the daemon's start,
// and with a reload at every start of operation and settings reload.
#include <cstring>

#include "app/devices/app_devices.h"
#include "app/gps/app_gps.h"
#include "app/ipc/app_records.h"
#include "app/power/app_power.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_shell.h"
#include "app/state/app_state.h"
#include "drivers/temp_rules.h"
#include "settings/settings.h"

// Pushes the stored settings into the device drivers in two stages. This first stage sets only the
// display, security light, speaker and speed-camera alerts, choosing between stored values and
// defaults by the result of the earlier load. AppNewSettingApply later covers the wider set of
// devices, once drive or park is decided, and may replace what was set here.
int AppDrvSettingInit() {
  APP_DEVICES dev = AppDevices();
  bool stored = AppSettingBackupResult() > 0;
  dev.lcdTurnOn();
  dev.lcdSetBrightness(stored ? GetLCDBrightnessValue() : GetLCDBrightnessDefaultValue());
  dev.ledSetSecurityMode(stored ? GetSecurityLedValue(0) : GetSecurityLedDefaultValue(0));
  int volume = stored ? GetSpeakerVolumeValue() : GetSpeakerDefaultVolumeValue();
  if (volume <= 0) {
    dev.speakerSetMute();
  } else {
    dev.speakerUnmute();
  }
  dev.speakerSetVolume(volume);
  // The speed-camera alerts have their settings before the first card.
  AppSafecamSettingApply();
  return 1;
}

int AppNewSettingApply(int start) {
  APP_DEVICES dev = AppDevices();
  APP_STATE& st = *AppGetState();
  CORVAD_INFO& info = *GetBlackBoxAppInfo();
  // After a wake-up from suspend the settings in memory stand.
  const bool wakeup = start > 0 && st.sleepWakeupMode > 0;
  int result = 0;
  // A reload request always asks for the card's copy with 1; a start asks for it only when the
  // card is ready.
  if (start <= 0) {
    result = SettingLoad(1);
  } else if (!wakeup) {
    result = SettingLoad(dev.sdReady(0) > 0 ? 1 : 0);
  }

  // The mode is settled before any device is touched, since the light, rear camera and GPS depend
  // on it. Forced park comes second so that it overrides the result.
  AppRecordModeByAcc();
  if (st.forcedPark > 0) {
    AppDebug(0, "Forced Park Recording.\n");
    info.recordMode = 1;
    info.realParkMode = 1;
  }
  info.recordStatus = 0;
  info.eventStatus = 0;
  info.adasAlarm = 0;
  const bool park = info.recordMode != 0;

  if (wakeup) {
    dev.lcdTurnOff();
  } else {
    dev.lcdTurnOn();
    // An override of 0 or less means none, so the stored brightness is used.
    dev.lcdSetBrightness(st.brightnessOverride > 0 ? st.brightnessOverride : GetLCDBrightnessValue());
  }
  dev.ledSetSecurityMode(GetSecurityLedValue(park ? 1 : 0));

  dev.micSetVolume(GetMicVolumeValue());
  const bool voice = GetVoiceRecordValue() > 0;
  dev.micSetMute(!voice);
  dev.ledSetMicStatus(voice ? 1 : 0);

  // Here a negative override means none and 0 is a real value that mutes: -1 gives the stored
  // volume, 0 silence.
  const int volume = st.volumeOverride < 0 ? GetSpeakerVolumeValue() : st.volumeOverride;
  if (volume <= 0) {
    dev.speakerSetMute();
  } else {
    dev.speakerUnmute();
  }
  dev.speakerSetVolume(volume);

  if (!park || GetParkRearCameraUseValue() != 0) {
    // Power comes before enabling, and the other branch disables before cutting power.
    dev.rearCamPower(true);
    dev.rearCamEnable();
  } else {
    dev.rearCamDisable();
    dev.rearCamPower(false);
  }
  if (park) {
    dev.gpsPower(false, 3, 0);
  } else {
    dev.gpsPower(true, 2, 0);
  }
  dev.gpsSetSpeedType(GetGpsSpeedTypeValue());
  if (start > 0) dev.rearCamWaitInit();
  dev.batterySetLowVoltageLimit();
  AppSafecamSettingApply();

  int32_t thresholds[9];
  TEMP_INFO temp = kTempInfoDefaults;
  // The nine values, 36 bytes, overwrite the front of the record, so TEMP_INFO must begin with the
  // same nine in the same order. If reading fails, the defaults stand.
  if (GetHighTempValue(thresholds) == 0) std::memcpy(&temp, thresholds, sizeof thresholds);
  dev.tempSetOperation(temp);

  info.settingApplied = 1;
  return result;
}

int AppSensorSetting(int) { return 1; }
