// Stand-in for the driver framework while corvad is built without it. Each
// call answers as the framework does when the driver it needs is absent.
#include <atomic>

#include "app_debug.h"
#include "app_drivers.h"

namespace {
void NotThere(const char* what) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) AppDebug(-1, "driver framework is not there yet: %s and later driver calls do nothing\n", what);
}
}  // namespace

void DeviceDrvInit() { NotThere("DeviceDrvInit"); }
void DeviceDrvDestroy() { NotThere("DeviceDrvDestroy"); }
void DeviceDrvStopWithRecord() { NotThere("DeviceDrvStopWithRecord"); }
void DeviceDrvRestart() { NotThere("DeviceDrvRestart"); }
int DeviceDrvAccStatus() { return 0; }
int DeviceDrvRearsConnect() { return 0; }
void DeviceDrvPowerOff() { NotThere("DeviceDrvPowerOff"); }
void DeviceDrvSensorOff() { NotThere("DeviceDrvSensorOff"); }
int DeviceDrvSystemReboot(int) {
  NotThere("DeviceDrvSystemReboot");
  return 1;
}
int DeviceDrvMicomWaitEnd() { return 0; }
void DeviceDrvMicomDestroy() {}
int DeviceDrvRunExtWDG() {
  NotThere("DeviceDrvRunExtWDG");
  return 1;
}
int DeviceDrvWatchdogOff() { return 1; }
int DeviceDrvWatchdogPowerOffSet() { return 1; }
int DeviceDrvWatchdogPowerOffCancel(int) { return 1; }
