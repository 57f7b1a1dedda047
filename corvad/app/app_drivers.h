// The driver-registry calls the process shell makes (the driver
// framework's free functions). Until the framework is linked into corvad,
// app_drivers_absent.cpp stands in: every call logs once that the drivers
// are not there and acts as the framework does for an absent driver.
#pragma once

void DeviceDrvInit();
void DeviceDrvDestroy();
void DeviceDrvStopWithRecord();
void DeviceDrvRestart();
int DeviceDrvAccStatus();
int DeviceDrvRearsConnect();
void DeviceDrvPowerOff();
void DeviceDrvSensorOff();
int DeviceDrvSystemReboot(int);
int DeviceDrvMicomWaitEnd();
void DeviceDrvMicomDestroy();
int DeviceDrvRunExtWDG();
int DeviceDrvWatchdogOff();
int DeviceDrvWatchdogPowerOffSet();
int DeviceDrvWatchdogPowerOffCancel(int restart);
