// The single-driver calls of the application. The driver classes arrive
// with their own drivers; until a driver is built into corvad its named
// pointer does not exist and every call here reads it as absent.
#include "app_devices.h"

#include <cstring>

#include "app_drivers.h"

void AppDevicesRead(APP_DEVICE_VALUES* v) {
  std::memset(v, 0, sizeof *v);
  v->rearNum = DeviceDrvRearsConnect();
}

int AppDevSdReady(int) { return 0; }
bool AppDevBootLogPush(int, int, int) { return false; }
bool AppDevWifiPowerOff() { return false; }
bool AppDevLedSetWifiStatus(int) { return false; }
