// The single-driver calls of the application. A driver that this build
// does not create yet (its class is only declared by the registry) reads
// as absent here until its driver arrives.
#include "app/devices/app_devices.h"

#include <cstring>

#include "drivers/device_drv.h"
#include "drivers/rtc.h"
#include "drivers/sdcard.h"
#include "drivers/wifi.h"
#include "timer/timer.h"

void AppDevicesRead(APP_DEVICE_VALUES* v) {
  std::memset(v, 0, sizeof *v);
  v->rearNum = DeviceDrvRearsConnect();
}

int AppDevSdReady(int slot) {
  auto sd = sdcardDrv.Get();
  return sd && sd->SDReady(slot) ? 1 : 0;
}

int AppDevSdFormat(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->Format(slot) : 0;
}

int AppDevSdDiskUsedSize(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->DiskUsedSize(slot) : 0;
}

bool AppDevSdSetStatus(int slot, int status) {
  auto sd = sdcardDrv.Get();
  if (!sd) return false;
  sd->SetSDStatus(slot, status);
  return true;
}

bool AppDevBootLogPush(int, int, int) { return false; }
int AppDevBootLogReady() { return 0; }
bool AppDevLogProtect(int) { return false; }
bool AppDevBatteryMonitorEnable() { return false; }
bool AppDevGpsSetSafecamEnable(int) { return false; }
bool AppDevLedSetParkChange() { return false; }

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

bool AppDevSdDiskSize(int slot, SD_INFO* info) {
  if (info == nullptr) return false;
  std::memset(info, 0, sizeof *info);
  auto sd = sdcardDrv.Get();
  return sd && sd->GetDiskSize(slot, info) == 1;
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
