// What the interface thread reads from and asks of single drivers and of
// the system, in one table. Each entry goes to its driver through the
// registry's named pointer, so it may be called before DeviceDrvInit has
// run (the pointer is null then) and reads a missing driver as absent: no
// clock, a speed-camera database without a version, a speaker that is not
// muted, a GPS that takes no settings. (This build creates no GPS and no
// speaker driver yet.)
//
// Tests put their own table in place with AppIpcSetDevices.
#pragma once
#include <cstddef>
#include <ctime>

struct APP_IPC_DEVICES {
  // Real-time clock (CRtc). CheckRTCReset: above 0 when the chip lost its
  // time; 0 without the driver.
  bool (*rtcExists)();
  int (*rtcCheckReset)();
  // Sets the system clock and, with writeChip 1, the chip.
  int (*rtcSetSystemTime)(struct tm* time, int writeChip);
  void (*rtcClearReset)();
  // Speed-camera database version text of the GPS driver (CGps), "" without.
  void (*safecamDbVersion)(char* out, size_t size);
  // CGps::SetSafecamSetting.
  void (*gpsSetSafecamSetting)(int on, int distance, int volume, int speedType);
  // CSpeaker::GetMute: above 0 when muted.
  int (*speakerMute)();
  // Connected rear cameras (DeviceDrvRearsConnect).
  int (*rearsConnected)();
  // MAC address text of a network interface ("" when it has none).
  void (*wifiMacAddress)(const char* interfaceName, char* out, size_t size);
  // Kernel release text.
  void (*kernelRelease)(char* out, size_t size);
};

// A copy of the table in place.
APP_IPC_DEVICES AppIpcDevices();
// Replaces the table; returns the one that was in place.
APP_IPC_DEVICES AppIpcSetDevices(const APP_IPC_DEVICES& devices);
// The table of this build.
APP_IPC_DEVICES AppIpcDefaultDevices();
