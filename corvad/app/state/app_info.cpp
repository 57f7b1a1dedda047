#include "app/state/app_info.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_usage.h"
#include "app/state/app_state.h"
#include "history/history.h"
#include "settings/settings.h"

namespace {
// The speed as the history keeps it: whole km/h, 0 for a value that is
// not a speed.
int WholeSpeed(float speed) {
  if (!std::isfinite(speed) || speed <= 0.0f || speed >= 10000.0f) return 0;
  return static_cast<int>(speed);
}
}  // namespace

void AppInfoApply(const APP_DEVICE_VALUES& v) {
  // Readers copy the record whole under this lock, so a refresh is seen
  // entirely or not at all.
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  CORVAD_INFO& info = *GetBlackBoxAppInfo();

  int rearNum = v.rearNum < 0 ? 0 : v.rearNum;
  if (info.recordMode != 0 && GetParkRearCameraUseValue() == 0) rearNum = 0;
  info.rearNum = static_cast<uint8_t>(rearNum);
  info.rearConnect = rearNum != 0 ? 1 : 0;

  info.gpsValid = v.gpsValid;
  info.gpsLatitude = v.latitude;
  info.gpsLongitude = v.longitude;
  info.gpsSpeed = v.speed;
  info.co2 = v.co2;
  info.distance = v.distance;
  info.maxSpeed = v.maxSpeed;
  info.accStatus = v.accRaw;
  info.voltageType = v.voltageType;
  info.voltageLevel = v.voltage;
  info.gsensorX = v.gx;
  info.gsensorY = v.gy;
  info.gsensorZ = v.gz;
  info.temperature = v.temperature;
  info.gpsSnr = v.snr;

  const APP_USAGE& usage = AppGetUsage();
  info.memUsed = usage.memUsed;
  info.memTotal = usage.memTotal;
  info.cpuUser = usage.cpuUser;
  info.cpuSystem = usage.cpuSystem;

  history_set_drive(info.recordMode == 0, info.eventStatus == 1, info.eventStatus == 2);
  history_set_gps(v.latitude, v.longitude, info.recordMode == 0, v.gpsStatus == 2, WholeSpeed(v.speed), v.north,
                  v.east);

  if (AppGetState()->factoryMode > 0) {
    for (int i = 0; i < 3; ++i) info.rawRearStatus[i] = v.rearRaw[i];
    info.rawAccStatus = v.accRaw;
    info.rawDcStatus = v.dcRaw;
    if (v.rtc) {
      info.rtcYear = v.rtcYear;
      info.rtcMonth = static_cast<uint8_t>(v.rtcMonth);
      info.rtcDay = static_cast<uint8_t>(v.rtcDay);
      info.rtcHour = static_cast<uint8_t>(v.rtcHour);
      info.rtcMinute = static_cast<uint8_t>(v.rtcMinute);
      info.rtcSecond = static_cast<uint8_t>(v.rtcSecond);
    }
    info.extRtcExist = static_cast<uint8_t>(v.extRtc);
  }

  std::memcpy(info.safecamDbVersion, v.safecamDbVersion, sizeof info.safecamDbVersion);
  AppDebug(4, "AppInfoUpdate\n");
}

void AppInfoUpdate() {
  APP_DEVICE_VALUES v;
  AppDevices().read(&v, AppGetState()->factoryMode > 0);
  AppInfoApply(v);
}
