/*
 * Reads the alert settings and the speaker's mute state anew on each call and passes them to the
 * driver together.
 */
#include "app/gps/app_gps.h"

#include "app/devices/app_devices.h"
#include "settings/settings.h"

namespace {
constexpr int kSettingSafecam = 135;
}  // namespace

void AppSafecamSettingApply() {
  APP_DEVICES dev = AppDevices();
  dev.gpsSetSafecamSetting(GetSettingValue(kSettingSafecam) != 0 ? 1 : 0, GetSafecamDistance(),
                           dev.speakerMute() > 0 ? 0 : GetSafecamVolume(), GetGpsSpeedTypeValue());
}
