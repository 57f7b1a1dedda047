// What the phone's and Wi-Fi's handlers share.
#pragma once
#include "records/power_off.h"

// A restart asked from the phone or by new Wi-Fi credentials: while
// recording, the recorder stops and its stop report restarts the device;
// otherwise the device restarts at once ({7, 12} in *request, 1) unless a
// stop is pending, which the wait line names (0).
int AppPhoneRestart(const char* waitName, POWER_OFF* request);
