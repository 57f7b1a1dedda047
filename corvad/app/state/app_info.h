// The refresh of corvad's status record CORVAD_INFO (app/ipc/app_records.h)
// from the drivers, every second.
#pragma once
#include "app/devices/app_devices.h"

// Refreshes the sensor fields from the drivers and feeds the history
// database (called every second by the state machine).
void AppInfoUpdate();
// The same from values already read (AppInfoUpdate reads them with
// the device table's read).
void AppInfoApply(const APP_DEVICE_VALUES& v);
