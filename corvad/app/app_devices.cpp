// The single-driver calls of the application. A driver that this build
// does not create yet (its class is only declared by the registry) reads
// as absent here until its driver arrives.
#include "app_devices.h"

#include <cstring>

#include "drivers/device_drv.h"
#include "drivers/wifi.h"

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
