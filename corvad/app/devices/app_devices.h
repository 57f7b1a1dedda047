// What the application reads from and asks of single drivers (and the two
// system reads of the phone app's information answer), in one table. Each
// entry goes to its driver through the registry's named pointer, so it may
// be called on any thread and before DeviceDrvInit has run (the pointer is
// null then), and treats a missing driver as absent: a read leaves zeros
// and reports false (no clock, a speed-camera database without a version,
// a speaker that is not muted), an action does nothing and reports false.
// A driver that this build does not create yet reads as absent until it
// arrives.
//
// Tests put their own table in place with AppSetDevices.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "records/corvad_info.h"
#include "records/gps.h"
#include "records/sdcard.h"
#include "records/wire_time.h"

struct TEMP_INFO;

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

// The prompt player's waits (audioWait) and deletions (audioDelete).
enum AppAudioWait {
  APP_AUDIO_WAIT_END,                // played out, at most 30 s
  APP_AUDIO_WAIT_POWER_OFF_END,      // the same, polled every 10 ms
  APP_AUDIO_WAIT_END_OR_SUPPLY_LOST, // also ends when the external supply goes
  APP_AUDIO_WAIT_PLAY,               // a prompt has started, at most 200 ms
  APP_AUDIO_WAIT_HEAD_END,           // the prompt queued last at the head has played, at most 30 s
};
enum AppAudioDelete { APP_AUDIO_DELETE_FIRST, APP_AUDIO_DELETE_ALL, APP_AUDIO_DELETE_RANGE };

struct APP_DEVICES {
  // The status values: v zeroed, then filled from the drivers that exist.
  // The raw inputs and the clock chip's time are read only with factory
  // set: factory mode alone shows them.
  void (*read)(APP_DEVICE_VALUES* v, bool factory);

  // SD card (CSDcard). sdReady: SDReady(slot). sdFormat: 1 formatted and
  // mounted again; 0 when nothing was formatted or the remount failed.
  // sdDiskUsedSize: the free space in percent. sdDiskSize: false, info
  // zeroed, without the driver.
  int (*sdReady)(int slot);
  int (*sdFormat)(int slot);
  int (*sdDiskUsedSize)(int slot);
  bool (*sdSetStatus)(int slot, int status);
  bool (*sdDiskSize)(int slot, SD_INFO* info);

  // Log driver (CLog): BootLogPush, BootLogReady (above 0 once the boot log
  // can take records), LogProtect. bootLogEnable: BootEnable, 1 when the
  // card's bootlog.txt opened the boot log (with countOn 1 or more it
  // counts the boot and off records into *bootCount and *offCount).
  bool (*bootLogPush)(int final, int type, int value);
  int (*bootLogReady)();
  bool (*logProtect)(int on);
  int (*bootLogEnable)(int countOn, int countFlag2, int* bootCount, int* offCount);

  // Supply driver (CBattery::MonitorEnable).
  bool (*batteryMonitorEnable)();

  // The supply monitor (CBattery) on the power-off and sleep road: Enable,
  // Disable, the ACC decision (GetACC: 1 on, 0 off; -1 without the driver)
  // and SetACC, the ACC input now (GetHWACCStatus: 1 on), a fresh DC
  // decision (GetHWDCStatusInit: 1 present), the raw DC state, the
  // averaged voltage and the 12/24-V type, the parking key (always 1, also
  // without the driver) and the low-voltage event switch.
  bool (*batteryEnable)();
  bool (*batteryDisable)();
  int (*batteryAcc)();
  bool (*batterySetAcc)(int acc);
  int (*batteryHwAcc)();
  int (*batteryHwDcInit)();
  int (*batteryDcRaw)();
  float (*batteryVoltage)();
  int (*batteryVoltageType)();
  int (*batteryParkKey)();
  bool (*batterySetLowVoltageEvent)(int on);
  // The temperature monitor (CTemp): the averaged °C and the event switch.
  int (*temperature)();
  bool (*tempSetEvent)(int on);
  // The G-sensor (CGsensor): no more impacts (Disable), the motion wake-up
  // around a suspend (Gsensor_Sleep; Gsensor_Wakeup: 1 when motion woke
  // the board).
  bool (*gsensorDisable)();
  bool (*gsensorSleep)();
  int (*gsensorWakeup)();
  // The clock chip's own time (CRtc::GetRTCTime): false when it cannot be
  // read or there is no clock driver.
  bool (*rtcReadChip)(struct tm* time);
  // The drivers the power road switches off: the display (CLcd TurnOff and
  // Init), the security LED (CLed::SetSecurityMode), the GPS receiver
  // (CGps::Power(on, mode, cold)), the rear cameras (CRearCam::Power) and
  // the card's write-protect switch (CSDcard::WriteProtectCheck, above 0
  // when protected). False or 0 without the driver.
  bool (*lcdTurnOff)();
  bool (*lcdInit)();
  bool (*ledSetSecurityMode)(int mode);
  bool (*gpsPower)(bool on, int mode, int cold);
  bool (*rearCamPower)(bool on);
  int (*sdWriteProtectCheck)(int slot);

  // GPS driver (CGps): the speed-camera alerts on or off, their settings,
  // and the speed-camera database's version text ("" without).
  bool (*gpsSetSafecamEnable)(int on);
  void (*gpsSetSafecamSetting)(int on, int distance, int volume, int speedType);
  void (*safecamDbVersion)(char* out, size_t size);
  // The GPS driver replaced around a database installation: gpsDestroy
  // stops it (Disable) and destroys it, its slot empty meanwhile;
  // gpsCreate makes it anew as the start-up does (false when this build
  // has none); gpsSafecamPlayWav plays one of its speed-camera sounds
  // (CGps::SafecamPlayWav: 2 updated, 3 update failed).
  bool (*gpsDestroy)();
  bool (*gpsCreate)();
  bool (*gpsSafecamPlayWav)(int sound);

  // LED driver (CLed): the park-change blink, the Wi-Fi status, the status
  // mode.
  bool (*ledSetParkChange)();
  bool (*ledSetWifiStatus)(int status);
  bool (*ledSetStatusMode)(int mode);

  // Wi-Fi supply driver (CWifi): whether it exists, and its power.
  bool (*hasWifi)();
  bool (*wifiPower)(bool on);

  // Display driver (CLcd): IsTurnOff (false without it) and TurnOn.
  bool (*lcdIsTurnOff)();
  bool (*lcdTurnOn)();

  // Microphone (CMic) volume and mute; speaker (CSpeaker) mute, above 0
  // when muted. 0 without the driver.
  int (*micVolume)();
  int (*micMute)();
  int (*speakerMute)();
  // The speaker's volume (0 without the driver) and its Mute (false
  // without the driver).
  int (*speakerVolume)();
  bool (*speakerSetMute)();

  // Voice-prompt player (CAudio), for the prompt requests. audioPlay queues
  // the prompts at the tail, or at the head with highPriority, and answers
  // the queue's count; audioDirectPlay plays one prompt at once at that
  // volume, audioDirectPlay2 prompt 1; audioBusy: prompts queued or one
  // playing; audioWait: one of the waits (1 played out or started, 0 time
  // out); audioStop clears the queue and ends the player; audioDelete
  // answers -1 for an empty queue, else 1. Without the driver nothing is
  // played, the waits answer 1 at once and the rest 0 or false.
  int (*audioPlay)(int id1, int id2, int id3, int volume, bool highPriority);
  bool (*audioDirectPlay)(int id, int volume);
  bool (*audioDirectPlay2)(int id);
  bool (*audioBusy)();
  int (*audioWait)(int wait);
  bool (*audioStop)();
  int (*audioAutoMute)(int on);
  int (*audioDelete)(int kind, int first, int last);

  // Rear camera: the detected resolution of a camera (-1 without the
  // driver) and the connected cameras (DeviceDrvRearsConnect).
  int (*rearResolution)(int camera);
  int (*rearsConnected)();

  // Real-time clock (CRtc). rtcCheckReset: above 0 when the chip lost its
  // time. rtcSetSystemTime sets the system clock and, with writeChip 1,
  // the chip. rtcTime: the chip's time, without the driver the board's
  // clock. rtcSystemTimeUpdate: the four-hourly adjustment.
  bool (*rtcExists)();
  int (*rtcCheckReset)();
  int (*rtcSetSystemTime)(struct tm* time, int writeChip);
  void (*rtcClearReset)();
  bool (*rtcTime)(WIRE_TM* time);
  bool (*rtcSystemTimeUpdate)();

  // The user-data sampler (CUserData): SetCallBack(callback, {rate,
  // nightVision}) and Enable; Disable.
  bool (*userDataStart)(int rate, int nightVision, int (*callback)(const void* data, int length));
  bool (*userDataStop)();

  // The device events' reads and actions. GPS driver (CGps): the position
  // and speed (GetGPSInfoFloat), the time it holds (GetGPSTime) and the CO2
  // sensor's values (GetCO2SensValue), each false and zeroed without the
  // driver. The LED's GPS status (CLed::SetGpsStatus), the rear camera
  // driver's Enable and the supply's low-voltage limit from the settings
  // (CBattery::SetLowVoltageLimit); false without their drivers.
  bool (*gpsPosition)(float* latitude, float* longitude, float* speed);
  bool (*gpsTime)(struct tm* time);
  bool (*gpsCo2)(CO2_SENSOR_INFO* co2);
  bool (*ledSetGpsStatus)(int status);
  bool (*rearCamEnable)();
  bool (*batterySetLowVoltageLimit)();

  // The settings' push into the drivers and the menus' and tests' calls
  // (all false or 0 without their driver): the display's SetBrightness
  // (CLcd); the microphone's SetVolume, Mute and Unmute (CMic) and its
  // light (CLed::SetMicStatus); the speaker's Unmute, SetVolume and
  // SetVolumeWithoutMute (CSpeaker); the rear camera's Disable and its
  // wait at start (DeviceDrvRearCamWaitInit); the GPS driver's speed unit,
  // time-sync clear and test record (CGps: SetGPSSpeedType,
  // GPSTimeSyncClear, GetGPSSensitivity, zeroed without it); the supply
  // monitor's MonitorDisable and MonitorEnableUpdate (CBattery); the
  // temperature thresholds and Enable (CTemp); the G-sensor's record mode
  // and Enable (CGsensor); the prompt player's SpeakerControl (CAudio);
  // and the card's status reported again (CSDcard::Notification).
  bool (*lcdSetBrightness)(int brightness);
  bool (*micSetVolume)(int volume);
  bool (*micSetMute)(bool mute);
  bool (*ledSetMicStatus)(int status);
  bool (*speakerUnmute)();
  bool (*speakerSetVolume)(int volume);
  bool (*speakerSetVolumeWithoutMute)(int volume);
  bool (*rearCamDisable)();
  int (*rearCamWaitInit)();
  bool (*gpsSetSpeedType)(int type);
  bool (*gpsTimeSyncClear)();
  bool (*gpsSensitivity)(GPS_SENSITIVITY* out);
  bool (*batteryMonitorDisable)();
  bool (*batteryMonitorEnableUpdate)();
  bool (*tempSetOperation)(const TEMP_INFO& thresholds);
  bool (*tempEnable)();
  bool (*gsensorSetRecordMode)(int mode);
  bool (*gsensorEnable)();
  bool (*audioSpeakerControl)(int mode);
  bool (*sdNotification)();

  // The system: the MAC address text of a network interface ("" when it
  // has none or the name is not a plain interface name), and the kernel's
  // release text.
  void (*wifiMacAddress)(const char* interfaceName, char* out, size_t size);
  void (*kernelRelease)(char* out, size_t size);

  // The SD option files' calls (all false or 0 without their driver; the
  // speaker, display, temperature and GPS test record are the settings'
  // entries above). The text logs (CLog): a log opened by its
  // CLog::TextLog kind (GpsEnable ... OBDEnable) and whether it is open,
  // the boot log's IsBootEnable, any text log open (IsLogEnable), the
  // voltage and temperature sampling (Enable, Disable) and LogClose. The
  // log switches of the GPS driver (CGps::SetLog, SetCO2Log) and of the
  // G-sensor (CGsensor::SetLog), the GPS driver's replay of gps.log
  // (OpenGpsSimulationLog) and its supply kept on (SetGPSAlwaysPowerOn);
  // every prompt in turn (CAudio::ResourceTest) and whether a rear camera
  // is on a receiver channel (DeviceDrvRearConnect).
  bool (*logTextEnable)(int log);
  int (*logTextIsEnable)(int log);
  int (*logBootIsEnable)();
  int (*logIsEnable)();
  bool (*logSampling)(bool on);
  bool (*logClose)();
  bool (*gpsSetLog)(int on);
  bool (*gpsSetCo2Log)(int on);
  bool (*gsensorSetLog)(int on);
  bool (*gpsOpenSimulationLog)();
  bool (*gpsSetAlwaysPowerOn)(int on);
  bool (*audioResourceTest)(int volume);
  int (*rearConnect)(int camera);

  // The phone's and Wi-Fi's calls: the Wi-Fi supply's power flag (IsPower)
  // and the flag alone set (FakePower; corlink switches the dongle), the
  // prompt playing now (-1 when none), the GPS receiver's cold start and
  // the key driver's Enable. False, or -1, without their driver.
  bool (*wifiIsPower)();
  bool (*wifiFakePower)(bool on);
  int (*audioPlayingId)();
  bool (*gpsSetColdStart)();
  bool (*keyEnable)();
};

// A copy of the table in place.
APP_DEVICES AppDevices();
// Replaces the table; returns the one that was in place.
APP_DEVICES AppSetDevices(const APP_DEVICES& devices);
// The table of this build.
APP_DEVICES AppDefaultDevices();
