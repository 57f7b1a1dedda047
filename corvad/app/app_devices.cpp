// The single-driver calls of the application. A driver that this build
// does not create yet (its class is only declared by the registry) reads
// as absent here until its driver arrives.
#include "app_devices.h"

#include <cstring>

#include "drivers/device_drv.h"
#include "drivers/rtc.h"
#include "drivers/wifi.h"
#include "timer/timer.h"

void AppDevicesRead(APP_DEVICE_VALUES* v) {
  std::memset(v, 0, sizeof *v);
  v->rearNum = DeviceDrvRearsConnect();
}

int AppDevSdReady(int) { return 0; }
bool AppDevBootLogPush(int, int, int) { return false; }

bool AppDevHasWifi() { return static_cast<bool>(wifiDrv); }

bool AppDevWifiPower(bool on) {
  if (auto wifi = wifiDrv.Get()) {
    wifi->Power(on);
    return true;
  }
  return false;
}

bool AppDevLedSetWifiStatus(int) { return false; }

bool AppDevLedSetStatusMode(int) { return false; }
bool AppDevLcdIsTurnOff() { return false; }
bool AppDevLcdTurnOn() { return false; }
int AppDevMicVolume() { return 0; }
int AppDevMicMute() { return 0; }
int AppDevRearResolution(int) { return -1; }

bool AppDevSdDiskSize(int, SD_INFO* info) {
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  return false;
}

bool AppDevRtcTime(WIRE_TM* time) {
  if (time == nullptr) return false;
  std::tm now{};
  if (auto rtc = rtcDrv.Get()) {
    rtc->GetTime(&now);
  } else if (Clock_GetSystemTimeTM(&now) != 0) {
    return false;
  }
  *time = WireTmFromTm(now);
  return true;
}

bool AppDevRtcSystemTimeUpdate() {
  if (auto rtc = rtcDrv.Get()) {
    rtc->SystemTimeUpdate();
    return true;
  }
  return false;
}

bool AppDevUserDataStart(int, int, int (*)(const void*, int)) { return false; }
bool AppDevUserDataStop() { return false; }
