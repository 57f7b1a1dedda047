// What the application reads from and asks of single drivers, in one place.
// Each call goes to its driver through the registry's named pointer and
// treats a missing driver as absent: a read leaves zeros and reports false,
// an action does nothing and reports false.
#pragma once
#include <cstdint>

#include "records/corvad_info.h"
#include "records/sdcard.h"
#include "records/wire_time.h"

// The driver values AppInfoUpdate copies into CORVAD_INFO.
struct APP_DEVICE_VALUES {
  int32_t rearNum;             // connected rear cameras
  // GPS driver
  bool gps;
  uint8_t gpsValid;
  float latitude, longitude, speed;
  int32_t distance;
  uint8_t maxSpeed;
  uint8_t snr;
  int32_t gpsStatus;           // 2: receiving
  int32_t north, east;
  CO2_SENSOR_INFO co2;
  char safecamDbVersion[12];
  // Supply driver
  bool battery;
  int32_t accRaw, dcRaw, voltageType;
  float voltage;
  // G-sensor driver
  bool gsensor;
  float gx, gy, gz;
  // Temperature driver
  bool temp;
  int32_t temperature;
  // Rear-camera driver (raw inputs)
  bool rearCam;
  int32_t rearRaw[3];
  // Real-time clock
  bool rtc;
  int32_t rtcYear;             // full year
  int32_t rtcMonth;            // 1-12
  int32_t rtcDay, rtcHour, rtcMinute, rtcSecond;
  int32_t extRtc;
};

// Fills v (zeroed first) from the drivers that exist.
void AppDevicesRead(APP_DEVICE_VALUES* v);

// CSDcard::SDReady(slot); 0 without the SD driver.
int AppDevSdReady(int slot);
// CSDcard::Format(slot): 1 formatted and mounted again; 0 (also without
// the SD driver) when nothing was formatted or the remount failed.
int AppDevSdFormat(int slot);
// CSDcard::DiskUsedSize(slot), the free space in percent; 0 without the
// SD driver.
int AppDevSdDiskUsedSize(int slot);
// CSDcard::SetSDStatus(slot, status); false without the SD driver.
bool AppDevSdSetStatus(int slot, int status);
// CLog::BootLogPush(final, type, value); false without the log driver.
bool AppDevBootLogPush(int final, int type, int value);
// CLog::BootLogReady (above 0 once the boot log can take records) and
// CLog::LogProtect; 0 and false without the log driver.
int AppDevBootLogReady();
bool AppDevLogProtect(int on);
// CBattery::MonitorEnable; false without the supply driver.
bool AppDevBatteryMonitorEnable();
// CGps::SetSafecamEnable; false without the GPS driver.
bool AppDevGpsSetSafecamEnable(int on);
// CLed::SetParkChnage (the park-change blink); false without the LED
// driver.
bool AppDevLedSetParkChange();
// Whether the Wi-Fi supply driver exists, and CWifi::Power.
bool AppDevHasWifi();
bool AppDevWifiPower(bool on);
// CLed::SetWifiStatus(status); false without the LED driver.
bool AppDevLedSetWifiStatus(int status);

// The recording's calls.
// CLed::SetStatusMode(mode); false without the LED driver.
bool AppDevLedSetStatusMode(int mode);
// CLcd::IsTurnOff (false without the display driver) and CLcd::TurnOn.
bool AppDevLcdIsTurnOff();
bool AppDevLcdTurnOn();
// CMic::GetVolume and CMic::GetMute; 0 without the microphone driver.
int AppDevMicVolume();
int AppDevMicMute();
// CRearCam::GetDetectRearResolution(camera); -1 without the rear-camera
// driver.
int AppDevRearResolution(int camera);
// CSDcard::GetDiskSize(slot, info); false, info zeroed, without the SD
// driver.
bool AppDevSdDiskSize(int slot, SD_INFO* info);
// CRtc::GetTime; without the clock driver, the board's clock.
bool AppDevRtcTime(WIRE_TM* time);
// CRtc::SystemTimeUpdate (the four-hourly adjustment); false without the
// clock driver.
bool AppDevRtcSystemTimeUpdate();
// The user-data sampler: CUserData::SetCallBack(callback, {rate,
// nightVision}) and Enable; CUserData::Disable. False without the driver.
bool AppDevUserDataStart(int rate, int nightVision, int (*callback)(const void* data, int length));
bool AppDevUserDataStop();
