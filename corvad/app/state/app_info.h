// corvad's status record, CORVAD_INFO, rebuilt from the drivers every
// second by AppInfoUpdate.
#pragma once
#include "app/devices/app_devices.h"
#include "records/corvad_info.h"

// The process's record. Its fields are single aligned words written by one
// thread and read by others without a lock.
CORVAD_INFO* GetBlackBoxAppInfo();

// Refreshes the sensor fields from the drivers and feeds the history
// database (called every second by the state machine).
void AppInfoUpdate();
// The same from values already read (AppInfoUpdate reads them with
// AppDevicesRead).
void AppInfoApply(const APP_DEVICE_VALUES& v);
