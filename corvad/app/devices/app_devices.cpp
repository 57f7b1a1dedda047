// The single-driver calls of the application, and the system reads of the
// phone app's information answer.
#include "app/devices/app_devices.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "drivers/battery.h"
#include "drivers/audio.h"
#include "drivers/device_drv.h"
#include "drivers/gps.h"
#include "drivers/gsensor.h"
#include "drivers/key.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/rear_cam.h"
#include "drivers/lcd.h"
#include "drivers/mic.h"
#include "drivers/rtc.h"
#include "drivers/sdcard.h"
#include "drivers/temp.h"
#include "drivers/speaker.h"
#include "drivers/user_data.h"
#include "drivers/wifi.h"
#include "timer/timer.h"

namespace {

// Cuts the text to size - 1 characters and fills the whole rest of the buffer with zeros, so the
// result is terminated and nothing from an earlier value stays behind it. With size 4, "abcdef"
// becomes "abc" and one zero; with size 8, "abc" is followed by five zeros. The early return for
// size 0 also keeps size - 1 from wrapping around to a huge count.
void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

// ---- status values ----

void ReadGps(APP_DEVICE_VALUES* v) {
  // One handle serves the whole function, so the values come from the same driver instance.
  // Without a driver the return leaves the GPS fields at the zeros that Read put there, and v->gps
  // stays false.
  auto gps = gpsDrv.Get();
  if (!gps) return;
  v->gps = true;
  v->gpsValid = static_cast<uint8_t>(gps->IsGPSValid());
  gps->GetGPSInfoFloat(&v->latitude, &v->longitude, &v->speed);
  v->distance = gps->GetRunningDistance();
  int max = gps->GetMaxSpeed();
  // The field is one byte wide, so a higher speed is held at 255; a plain cast would turn 300 into
  // 44.
  v->maxSpeed = static_cast<uint8_t>(max > 255 ? 255 : max);
  v->snr = static_cast<uint8_t>(gps->GpsSNR());
  v->gpsStatus = gps->GpsStatus();
  v->north = gps->GetGPSIsNorth();
  v->east = gps->GetGPSIsEast();
  gps->GetCO2SensValue(&v->co2);
  gps->SafecamDBVersion(v->safecamDbVersion);
}

// Takes one snapshot over several drivers. Clearing the structure first is what makes a missing
// driver visible: its presence flag stays false and its values stay zero, so a caller must look at
// the flag before it takes a zero for a reading. With factory false, the raw rear camera states
// and the clock fields are left at zero as well.
void Read(APP_DEVICE_VALUES* v, bool factory) {
  std::memset(v, 0, sizeof *v);
  v->rearNum = DeviceDrvRearsConnect();
  ReadGps(v);
  if (auto b = batteryDrv.Get()) {
    v->battery = true;
    v->accRaw = b->GetAccStatusRaw();
    v->dcRaw = b->GetDcStatusRaw();
    v->voltageType = b->GetVoltageType();
    v->voltage = b->GetVoltage();
  }
  if (auto t = tempDrv.Get()) {
    v->temp = true;
    v->temperature = t->GetTemp();
  }
  if (auto g = gsensorDrv.Get()) {
    v->gsensor = true;
    g->GetGValueFloat(&v->gx, &v->gy, &v->gz);
  }
  // Taken before the factory check because the rearCam flag belongs to both forms of the snapshot;
  // the factory part then uses the same handle.
  auto rear = rearCamDrv.Get();
  v->rearCam = rear != nullptr;
  if (!factory) return;
  // The handle is part of the loop condition, so without a rear camera driver the loop body does
  // not run and the three raw states stay zero.
  for (int i = 0; rear && i < 3; ++i) v->rearRaw[i] = rear->GetRearStatusRaw(i);
  if (auto rtc = rtcDrv.Get()) {
    std::tm t{};
    // Nonzero means the clock was read. The date fields are filled only in that case, so v->rtc
    // false stands for a missing driver as well as for a failed read.
    v->rtc = rtc->GetRTCTime(&t) != 0;
    if (v->rtc) {
      // std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is stored as
      // 2024 and 1.
      v->rtcYear = t.tm_year + 1900;
      v->rtcMonth = t.tm_mon + 1;
      v->rtcDay = t.tm_mday;
      v->rtcHour = t.tm_hour;
      v->rtcMinute = t.tm_min;
      v->rtcSecond = t.tm_sec;
    }
    // Outside the success branch on purpose of the result: the external clock's presence is
    // reported even when the time could not be read.
    v->extRtc = rtc->ExtRTCIsExist();
  }
}

// ---- SD card ----

int SdReady(int slot) {
  // The driver's answer is reduced to exactly 1 or 0, and a missing driver counts as not ready.
  auto sd = sdcardDrv.Get();
  return sd && sd->SDReady(slot) ? 1 : 0;
}

int SdFormat(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->Format(slot) : 0;
}

// A result of 0 does not tell a missing driver from a driver that itself answers 0.
int SdDiskUsedSize(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->DiskUsedSize(slot) : 0;
}

// The result says whether a driver was there to take the status, not what the driver made of it.
// The other setters here that return bool follow the same rule unless noted.
bool SdSetStatus(int slot, int status) {
  auto sd = sdcardDrv.Get();
  if (!sd) return false;
  sd->SetSDStatus(slot, status);
  return true;
}

// The structure is cleared before the driver is looked up, so without a driver the caller finds
// zeros and not old sizes. Success is exactly 1 from the driver; any other value gives false.
bool SdDiskSize(int slot, SD_INFO* info) {
  if (info == nullptr) return false;
  std::memset(info, 0, sizeof *info);
  auto sd = sdcardDrv.Get();
  return sd && sd->GetDiskSize(slot, info) == 1;
}

// ---- supply, temperature and the power road ----

bool BatteryMonitorEnable() {
  auto b = batteryDrv.Get();
  if (b) b->MonitorEnable();
  return b != nullptr;
}

bool BatteryEnable() {
  auto b = batteryDrv.Get();
  if (b) b->Enable();
  return b != nullptr;
}

bool BatteryDisable() {
  auto b = batteryDrv.Get();
  if (b) b->Disable();
  return b != nullptr;
}

// A missing supply monitor gives -1 here, which keeps it apart from a reading of 0. The other
// battery reads fall back to an ordinary value, so their callers cannot see the difference.
int BatteryAcc() {
  auto b = batteryDrv.Get();
  return b ? b->GetACC() : -1;
}

bool BatterySetAcc(int acc) {
  auto b = batteryDrv.Get();
  if (b) b->SetACC(acc);
  return b != nullptr;
}

int BatteryHwAcc() {
  auto b = batteryDrv.Get();
  return b ? b->GetHWACCStatus() : 0;
}

int BatteryHwDcInit() {
  auto b = batteryDrv.Get();
  return b ? b->GetHWDCStatusInit() : 0;
}

int BatteryDcRaw() {
  auto b = batteryDrv.Get();
  return b ? b->GetDcStatusRaw() : 0;
}

float BatteryVoltage() {
  auto b = batteryDrv.Get();
  return b ? b->GetVoltage() : 0.0f;
}

int BatteryVoltageType() {
  auto b = batteryDrv.Get();
  return b ? b->GetVoltageType() : 0;
}

// The fallback is 1, not the 0 of the neighbouring reads: without a supply monitor the caller sees
// the same answer as for a key status of 1.
int BatteryParkKey() {
  auto b = batteryDrv.Get();
  return b ? b->GetParkHWKeyStatus() : 1;
}

bool BatterySetLowVoltageEvent(int on) {
  auto b = batteryDrv.Get();
  if (b) b->SetLowVoltageEventGenerate(on);
  return b != nullptr;
}

// Without a sensor this gives 0, the same as a true reading of 0. Read reports the sensor's
// presence separately in its temp flag.
int Temperature() {
  auto t = tempDrv.Get();
  return t ? t->GetTemp() : 0;
}

bool TempSetEvent(int on) {
  auto t = tempDrv.Get();
  if (t) t->SetEventGenerate(on);
  return t != nullptr;
}

bool GsensorDisable() {
  auto g = gsensorDrv.Get();
  if (g) g->Disable();
  return g != nullptr;
}

bool GsensorSleep() {
  auto g = gsensorDrv.Get();
  if (g) g->Gsensor_Sleep();
  return g != nullptr;
}

int GsensorWakeup() {
  auto g = gsensorDrv.Get();
  return g ? g->Gsensor_Wakeup() : 0;
}

// The null test stands before the driver call, so a null pointer gives false and does not reach
// the driver. Unlike RtcTime, there is no fallback to the system clock: false means that the chip
// gave no time.
bool RtcReadChip(struct tm* time) {
  auto rtc = rtcDrv.Get();
  return rtc && time != nullptr && rtc->GetRTCTime(time) != 0;
}

int SdWriteProtectCheck(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->WriteProtectCheck(slot) : 0;
}

// ---- logs ----

bool BootLogPush(int final, int type, int value) {
  auto log = logDrv.Get();
  if (!log) return false;
  log->BootLogPush(final, type, value);
  return true;
}

int BootLogReady() {
  auto log = logDrv.Get();
  return log ? log->BootLogReady() : 0;
}

bool LogProtect(int on) {
  auto log = logDrv.Get();
  if (!log) return false;
  log->LogProtect(on);
  return true;
}

// Without a log driver the result is 0 and the two counters are not written, so a caller that
// reads them afterwards must set them first.
int BootLogEnable(int countOn, int countFlag2, int* bootCount, int* offCount) {
  auto log = logDrv.Get();
  return log ? log->BootEnable(countOn, countFlag2, bootCount, offCount) : 0;
}

// ---- lights ----

bool LedSetParkChange() {
  auto led = ledDrv.Get();
  if (!led) return false;
  led->SetParkChnage();
  return true;
}

bool LedSetWifiStatus(int status) {
  auto led = ledDrv.Get();
  if (!led) return false;
  led->SetWifiStatus(status);
  return true;
}

bool LedSetStatusMode(int mode) {
  auto led = ledDrv.Get();
  if (!led) return false;
  led->SetStatusMode(mode);
  return true;
}

bool LedSetSecurityMode(int mode) {
  auto led = ledDrv.Get();
  if (!led) return false;
  led->SetSecurityMode(mode);
  return true;
}

// ---- GPS and the user-data sampler ----

bool GpsSetSafecamEnable(int on) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetSafecamEnable(on);
  return static_cast<bool>(gps);
}

// There is no result here: without a GPS driver the settings are dropped silently.
void GpsSafecamSetting(int on, int distance, int volume, int speedType) {
  if (auto gps = gpsDrv.Get()) gps->SetSafecamSetting(on, distance, volume, speedType);
}

// The driver writes into a local buffer with room for 12 characters and the terminator, and
// CopyText then cuts the text to the caller's size. The buffer starts as zeros, so a missing
// driver gives an empty string.
void SafecamVersion(char* out, size_t size) {
  char version[13] = {};
  if (auto gps = gpsDrv.Get()) gps->SafecamDBVersion(version);
  CopyText(out, size, version);
}

// The order matters: the driver is disabled while the handle still holds it, the handle is given
// up, and then the registry is told to destroy it. The result is true even when there was no
// driver to disable.
bool GpsDestroy() {
  auto gps = gpsDrv.Get();
  if (gps) gps->Disable();
  gps.reset();  // the registry's destruction must not wait for this handle
  DeviceDrvDestroyDriver(3);
  return true;
}

// The number 3 is the one GpsDestroy passes, so the two calls form a pair and must change
// together. Success is exactly 1.
bool GpsCreate() { return DeviceDrvCreateDriver(3) == 1; }

bool GpsSafecamPlayWav(int sound) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SafecamPlayWav(sound);
  return static_cast<bool>(gps);
}

// The callback and the sampling information are handed over before Enable, so the sampler does not
// start without them. Without a sampler nothing is set and the result is false.
bool UserDataStart(int rate, int nightVision, int (*callback)(const void*, int)) {
  auto u = userDataDrv.Get();
  if (!u) return false;
  u->SetCallBack(callback);
  // Filled by position, so the order of the two values must match the order of the members of
  // QV_USERINFO.
  QV_USERINFO info = {rate, nightVision};
  u->SetInfo(&info);
  u->Enable();
  return true;
}

bool UserDataStop() {
  auto u = userDataDrv.Get();
  if (u) u->Disable();
  return static_cast<bool>(u);
}

bool GpsPower(bool on, int mode, int cold) {
  auto gps = gpsDrv.Get();
  if (gps) gps->Power(on, mode, cold);
  return static_cast<bool>(gps);
}

// ---- display, speaker, microphone and prompt player ----

bool LcdIsTurnOff() {
  // False also covers a missing display, so it is no proof that a panel is lit.
  auto lcd = lcdDrv.Get();
  return lcd && lcd->IsTurnOff() != 0;
}

bool LcdTurnOn() {
  auto lcd = lcdDrv.Get();
  if (lcd) lcd->TurnOn();
  return static_cast<bool>(lcd);
}

bool LcdTurnOff() {
  auto lcd = lcdDrv.Get();
  if (lcd) lcd->TurnOff();
  return static_cast<bool>(lcd);
}

bool LcdInit() {
  auto lcd = lcdDrv.Get();
  if (lcd) lcd->Init();
  return static_cast<bool>(lcd);
}

int MicVolume() {
  auto mic = micDrv.Get();
  return mic ? mic->GetVolume() : 0;
}

int MicMute() {
  auto mic = micDrv.Get();
  return mic ? mic->GetMute() : 0;
}

int SpeakerMute() {
  auto speaker = speakerDrv.Get();
  return speaker ? speaker->GetMute() : 0;
}

int SpeakerVolume() {
  auto speaker = speakerDrv.Get();
  return speaker ? speaker->GetVolume() : 0;
}

bool SpeakerSetMute() {
  auto speaker = speakerDrv.Get();
  if (speaker) speaker->Mute();
  return static_cast<bool>(speaker);
}

// The request carries up to three prompt ids and the volume, filled by position. highPriority
// picks the driver's entry point, whose result is passed on; a missing driver gives 0.
int AudioPlay(int id1, int id2, int id3, int volume, bool highPriority) {
  auto audio = audioDrv.Get();
  if (!audio) return 0;
  WAV_FILE request = {id1, id2, id3, volume};
  return highPriority ? audio->HighPriorityPlay(request) : audio->Play(request);
}

bool AudioDirectPlay(int id, int volume) {
  auto audio = audioDrv.Get();
  // A single prompt uses the first id; -1 fills the places of the second and third, as in the
  // requests that AudioDelete builds.
  if (audio) audio->DirectPlay({id, -1, -1, volume});
  return static_cast<bool>(audio);
}

bool AudioDirectPlay2(int id) {
  auto audio = audioDrv.Get();
  if (audio) audio->DirectPlay2(id);
  return static_cast<bool>(audio);
}

bool AudioBusy() {
  auto audio = audioDrv.Get();
  // Either report is enough to count as busy. PlayStatus is asked only when Busy says no, and any
  // nonzero status counts, which is wider than the test in AudioPlayingId.
  return audio && (audio->Busy() || audio->PlayStatus() != 0);
}

// The supply monitor's DC decision, for the prompt wait that ends when
// the external supply goes.
int BatteryDc() {
  // This function is also passed to the audio driver as a plain callback, so it looks the monitor
  // up again on each call and holds no handle between two checks. If the monitor goes away during
  // a wait, the next check gets 0.
  auto b = batteryDrv.Get();
  return b ? b->GetDC() : 0;
}

// Blocks in the wait that the code selects and passes its result on; an unknown code gets the
// plain WaitEnd. Without an audio driver there is nothing to wait for, and 1 is returned at once.
int AudioWait(int wait) {
  auto audio = audioDrv.Get();
  if (!audio) return 1;
  switch (wait) {
    case APP_AUDIO_WAIT_POWER_OFF_END: return audio->WaitPowerOffEnd();
    // Without the supply monitor the wait is the plain one.
    case APP_AUDIO_WAIT_END_OR_SUPPLY_LOST:
      // The monitor's presence is tested before the wait starts because BatteryDc answers 0
      // without one, which the wait could not tell from a 0 that the monitor itself reported.
      return batteryDrv ? audio->WaitEndWithBatteryCheck(BatteryDc) : audio->WaitEnd();
    case APP_AUDIO_WAIT_PLAY: return audio->WaitPlay();
    case APP_AUDIO_WAIT_HEAD_END: return audio->WaitHeadEnd();
    default: return audio->WaitEnd();
  }
}

bool AudioStop() {
  auto audio = audioDrv.Get();
  if (audio) audio->Stop();
  return static_cast<bool>(audio);
}

int AudioAutoMute(int on) {
  auto audio = audioDrv.Get();
  return audio ? audio->AutoMute(on) : 0;
}

// Only the range form uses both ids; the other kinds work on first and ignore last. A range of 8
// to 12 is passed as the requests {8, -1, -1, 0} and {12, -1, -1, 0}. An unknown kind falls to the
// single Delete, not to DeleteAll.
int AudioDelete(int kind, int first, int last) {
  auto audio = audioDrv.Get();
  if (!audio) return 0;
  WAV_FILE a = {first, -1, -1, 0};
  WAV_FILE b = {last, -1, -1, 0};
  switch (kind) {
    case APP_AUDIO_DELETE_ALL: return audio->DeleteAll(a);
    case APP_AUDIO_DELETE_RANGE: return audio->DeleteRange(a, b);
    default: return audio->Delete(a);
  }
}

// ---- Wi-Fi supply ----

bool HasWifi() { return static_cast<bool>(wifiDrv); }

bool WifiPower(bool on) {
  if (auto wifi = wifiDrv.Get()) {
    wifi->Power(on);
    return true;
  }
  return false;
}

// ---- rear camera ----

int RearResolution(int camera) {
  // Without a driver the answer is -1, which keeps that case apart from a resolution code of 0.
  auto rear = rearCamDrv.Get();
  return rear ? rear->GetDetectRearResolution(camera) : -1;
}

int RearsConnected() { return DeviceDrvRearsConnect(); }

bool RearCamPower(bool on) {
  auto rear = rearCamDrv.Get();
  if (rear) rear->Power(on);
  return static_cast<bool>(rear);
}

// ---- real-time clock ----

bool RtcExists() { return static_cast<bool>(rtcDrv); }

int RtcCheckReset() {
  auto rtc = rtcDrv.Get();
  return rtc ? rtc->CheckRTCReset() : 0;
}

int RtcSetSystemTime(struct tm* time, int writeChip) {
  auto rtc = rtcDrv.Get();
  return rtc ? rtc->SetSystemRtcTime(time, writeChip) : 0;
}

void RtcClearReset() {
  if (auto rtc = rtcDrv.Get()) rtc->ClearRTCReset();
}

// The clock driver is the first source, and the system clock is read only when that driver is
// missing. If the system clock fails too, the result is false and *time keeps its old content,
// since it is written only at the end.
bool RtcTime(WIRE_TM* time) {
  if (time == nullptr) return false;
  std::tm now{};
  if (auto rtc = rtcDrv.Get()) {
    rtc->GetTime(&now);
  } else if (Clock_GetSystemTimeTM(&now) != 0) {
    return false;
  }
  *time = WireTmFromTm(now);
  return true;
}

bool RtcSystemTimeUpdate() {
  if (auto rtc = rtcDrv.Get()) {
    rtc->SystemTimeUpdate();
    return true;
  }
  return false;
}

// ---- the device events ----

bool GpsPosition(float* latitude, float* longitude, float* speed) {
  *latitude = *longitude = *speed = 0.0f;
  // The outputs are zero by now, so without a driver the caller gets 0 for position and speed and
  // not old values. The result tells a missing driver apart from a position of 0, 0.
  auto gps = gpsDrv.Get();
  if (gps) gps->GetGPSInfoFloat(latitude, longitude, speed);
  return static_cast<bool>(gps);
}

// The time is cleared first, so it is all zeros when there is no driver. True says that a driver
// was asked, not that it had a valid time.
bool GpsTime(struct tm* time) {
  std::memset(time, 0, sizeof *time);
  auto gps = gpsDrv.Get();
  if (gps) gps->GetGPSTime(time);
  return static_cast<bool>(gps);
}

// The reading is cleared before the driver is looked up, so a caller that ignores the result sees
// zeros without a GPS driver. The CO2 value comes through the GPS driver, so it depends on that
// driver being present.
bool GpsCo2(CO2_SENSOR_INFO* co2) {
  std::memset(co2, 0, sizeof *co2);
  auto gps = gpsDrv.Get();
  if (gps) gps->GetCO2SensValue(co2);
  return static_cast<bool>(gps);
}

bool LedSetGpsStatus(int status) {
  auto led = ledDrv.Get();
  if (led) led->SetGpsStatus(status);
  return static_cast<bool>(led);
}

bool RearCamEnable() {
  auto rear = rearCamDrv.Get();
  if (rear) rear->Enable();
  return static_cast<bool>(rear);
}

bool BatterySetLowVoltageLimit() {
  auto b = batteryDrv.Get();
  if (b) b->SetLowVoltageLimit();
  return b != nullptr;
}

// ---- the settings, menus and tests ----

bool LcdSetBrightness(int brightness) {
  auto lcd = lcdDrv.Get();
  if (lcd) lcd->SetBrightness(brightness);
  return static_cast<bool>(lcd);
}

bool MicSetVolume(int volume) {
  auto mic = micDrv.Get();
  if (mic) mic->SetVolume(volume);
  return static_cast<bool>(mic);
}

// The driver has separate calls for the two directions, so the flag selects one of them. The
// handle is tested in each condition, and a missing microphone gives false for either direction.
bool MicSetMute(bool mute) {
  auto mic = micDrv.Get();
  if (mic && mute) mic->Mute();
  if (mic && !mute) mic->Unmute();
  return static_cast<bool>(mic);
}

bool LedSetMicStatus(int status) {
  auto led = ledDrv.Get();
  if (led) led->SetMicStatus(status);
  return static_cast<bool>(led);
}

bool SpeakerUnmute() {
  auto speaker = speakerDrv.Get();
  if (speaker) speaker->Unmute();
  return static_cast<bool>(speaker);
}

bool SpeakerSetVolume(int volume) {
  auto speaker = speakerDrv.Get();
  if (speaker) speaker->SetVolume(volume);
  return static_cast<bool>(speaker);
}

bool SpeakerSetVolumeWithoutMute(int volume) {
  auto speaker = speakerDrv.Get();
  if (speaker) speaker->SetVolumeWithoutMute(volume);
  return static_cast<bool>(speaker);
}

bool RearCamDisable() {
  auto rear = rearCamDrv.Get();
  if (rear) rear->Disable();
  return static_cast<bool>(rear);
}

int RearCamWaitInit() { return DeviceDrvRearCamWaitInit(); }

bool GpsSetSpeedType(int type) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetGPSSpeedType(type);
  return static_cast<bool>(gps);
}

bool GpsTimeSyncClear() {
  auto gps = gpsDrv.Get();
  if (gps) gps->GPSTimeSyncClear();
  return static_cast<bool>(gps);
}

// As with the position and the time, the output is cleared first, so it must not be null and holds
// zeros when there is no driver.
bool GpsSensitivity(GPS_SENSITIVITY* out) {
  std::memset(out, 0, sizeof *out);
  auto gps = gpsDrv.Get();
  if (gps) gps->GetGPSSensitivity(out);
  return static_cast<bool>(gps);
}

bool BatteryMonitorDisable() {
  auto b = batteryDrv.Get();
  if (b) b->MonitorDisable();
  return b != nullptr;
}

bool BatteryMonitorEnableUpdate() {
  auto b = batteryDrv.Get();
  if (b) b->MonitorEnableUpdate();
  return b != nullptr;
}

bool TempSetOperation(const TEMP_INFO& thresholds) {
  auto t = tempDrv.Get();
  if (t) t->SetOperationTemp(thresholds);
  return t != nullptr;
}

bool TempEnable() {
  auto t = tempDrv.Get();
  if (t) t->Enable();
  return t != nullptr;
}

bool GsensorSetRecordMode(int mode) {
  auto g = gsensorDrv.Get();
  if (g) g->SetRecordMode(mode);
  return g != nullptr;
}

bool GsensorEnable() {
  auto g = gsensorDrv.Get();
  if (g) g->Enable();
  return g != nullptr;
}

bool AudioSpeakerControl(int mode) {
  auto audio = audioDrv.Get();
  if (audio) audio->SpeakerControl(mode);
  return static_cast<bool>(audio);
}

bool SdNotification() {
  auto sd = sdcardDrv.Get();
  if (sd) sd->Notification();
  return static_cast<bool>(sd);
}

// ---- the system ----

// An interface name is one path component of /sys/class/net: the name that
// arrives with the stream description must not lead anywhere else.
bool UsableInterfaceName(const char* name) {
  // Linux interface names hold at most 15 characters. Refusing a leading dot rules out "." and
  // "..", which would name a directory other than an interface's own.
  size_t n = std::strlen(name);
  if (n == 0 || n > 15 || name[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    // A slash is not in the allowed set, so the name cannot add a path component: "wlan0" and
    // "eth0.1" pass, "eth0/x" does not. The characters are compared as ranges, so the result does
    // not depend on the locale.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return true;
}

// The first line of /sys/class/net/<name>/address.
void MacAddress(const char* interfaceName, char* out, size_t size) {
  // Cleared before the checks, so a refused name or a failed read leaves an empty string in the
  // caller's buffer.
  CopyText(out, size, "");
  if (!UsableInterfaceName(interfaceName)) return;
  std::string text;
  if (bb::board::ReadNode(std::string("/sys/class/net/") + interfaceName + "/address", &text) != 0) return;
  // The node's text ends with a line break, which must not become part of the address; the cut is
  // made at the first carriage return or line feed.
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

// Asks uname first and reads the node under /proc only when that gave no text. If both fail, the
// caller gets an empty string.
void KernelRelease(char* out, size_t size) {
  CopyText(out, size, "");
  struct utsname u;
  if (::uname(&u) == 0) CopyText(out, size, u.release);
  // This reads the first byte of the buffer, so the caller must pass a size of at least 1; with
  // size 0, CopyText would have written nothing there.
  if (out[0] != '\0') return;
  std::string text;
  if (bb::board::ReadNode("/proc/sys/kernel/osrelease", &text) != 0) return;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

// ---- the SD option files ----

bool LogTextEnable(int log) {
  auto l = logDrv.Get();
  if (!l) return false;
  // Each log kind has its own call in the driver. A new kind needs a case here and one in
  // LogTextIsEnable, or it ends in the default and is answered like a missing log driver.
  switch (log) {
    case CLog::kGps: l->GpsEnable(); break;
    case CLog::kCo2: l->CO2Enable(); break;
    case CLog::kVoltage: l->VoltageEnable(); break;
    case CLog::kTemperature: l->TemperatureEnable(); break;
    case CLog::kGsensor: l->GSensorEnable(); break;
    case CLog::kObd: l->OBDEnable(); break;
    default: return false;
  }
  return true;
}

// The reading counterpart of LogTextEnable, with the same kinds. An unknown kind and a missing log
// driver both read as 0, not enabled.
int LogTextIsEnable(int log) {
  auto l = logDrv.Get();
  if (!l) return 0;
  switch (log) {
    case CLog::kGps: return l->IsGpsEnable();
    case CLog::kCo2: return l->IsCO2Enable();
    case CLog::kVoltage: return l->IsVoltageEnable();
    case CLog::kTemperature: return l->IsTemperatureEnable();
    case CLog::kGsensor: return l->IsGSensorEnable();
    case CLog::kObd: return l->IsOBDEnable();
    default: return 0;
  }
}

int LogBootIsEnable() {
  auto l = logDrv.Get();
  return l ? l->IsBootEnable() : 0;
}

int LogIsEnable() {
  auto l = logDrv.Get();
  return l ? l->IsLogEnable() : 0;
}

// Joins the driver's Enable and Disable in one call. The result is the driver's presence, so
// switching off an existing log also returns true.
bool LogSampling(bool on) {
  auto l = logDrv.Get();
  if (l && on) l->Enable();
  if (l && !on) l->Disable();
  return static_cast<bool>(l);
}

bool LogClose() {
  auto l = logDrv.Get();
  if (l) l->LogClose();
  return static_cast<bool>(l);
}

bool GpsSetLog(int on) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetLog(on);
  return static_cast<bool>(gps);
}

bool GpsSetCo2Log(int on) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetCO2Log(on);
  return static_cast<bool>(gps);
}

bool GsensorSetLog(int on) {
  auto g = gsensorDrv.Get();
  if (g) g->SetLog(on);
  return static_cast<bool>(g);
}

bool GpsOpenSimulationLog() {
  auto gps = gpsDrv.Get();
  if (gps) gps->OpenGpsSimulationLog();
  return static_cast<bool>(gps);
}

bool GpsSetAlwaysPowerOn(int on) {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetGPSAlwaysPowerOn(on);
  return static_cast<bool>(gps);
}

bool AudioResourceTest(int volume) {
  auto audio = audioDrv.Get();
  if (audio) audio->ResourceTest(volume);
  return static_cast<bool>(audio);
}

int RearConnect(int camera) { return DeviceDrvRearConnect(camera); }

// ---- the phone's and Wi-Fi's calls ----

bool WifiIsPower() {
  auto wifi = wifiDrv.Get();
  // The driver's answer is reduced to a bool; a missing Wi-Fi driver counts as not powered.
  return wifi && wifi->IsPower() != 0;
}

bool WifiFakePower(bool on) {
  auto wifi = wifiDrv.Get();
  if (wifi) wifi->FakePower(on);
  return static_cast<bool>(wifi);
}

// The whole && expression is the condition of the ?:, so GetPlayID is asked only while the status
// is exactly 1. With any other nonzero status AudioBusy is true while this gives -1, so -1 does
// not mean that the player is idle.
int AudioPlayingId() {
  auto audio = audioDrv.Get();
  return audio && audio->PlayStatus() == 1 ? audio->GetPlayID() : -1;
}

bool GpsSetColdStart() {
  auto gps = gpsDrv.Get();
  if (gps) gps->SetColdStart();
  return static_cast<bool>(gps);
}

bool KeyEnable() {
  auto key = keyDrv.Get();
  if (key) key->Enable();
  return static_cast<bool>(key);
}

// Guards g_devices while the table is copied or replaced. It is not held while a function from the
// table runs.
std::mutex g_lock;
// The table in use. It is filled with the real driver calls during static initialisation, so code
// that runs from main on finds it complete without a setup call.
APP_DEVICES g_devices = AppDefaultDevices();

}  // namespace

// Builds the table through which the rest of the program reaches the functions above; they sit in
// an unnamed namespace and cannot be called by name from other source files. The table starts
// zeroed, so a function pointer added to APP_DEVICES stays null until it is assigned here. It
// holds plain functions and no driver handles: each call looks its driver up anew, so the table
// stays usable when a driver is destroyed and created again.
APP_DEVICES AppDefaultDevices() {
  APP_DEVICES d{};
  d.read = Read;
  d.sdReady = SdReady;
  d.sdFormat = SdFormat;
  d.sdDiskUsedSize = SdDiskUsedSize;
  d.sdSetStatus = SdSetStatus;
  d.sdDiskSize = SdDiskSize;
  d.bootLogPush = BootLogPush;
  d.bootLogReady = BootLogReady;
  d.logProtect = LogProtect;
  d.bootLogEnable = BootLogEnable;
  d.batteryMonitorEnable = BatteryMonitorEnable;
  d.batteryEnable = BatteryEnable;
  d.batteryDisable = BatteryDisable;
  d.batteryAcc = BatteryAcc;
  d.batterySetAcc = BatterySetAcc;
  d.batteryHwAcc = BatteryHwAcc;
  d.batteryHwDcInit = BatteryHwDcInit;
  d.batteryDcRaw = BatteryDcRaw;
  d.batteryVoltage = BatteryVoltage;
  d.batteryVoltageType = BatteryVoltageType;
  d.batteryParkKey = BatteryParkKey;
  d.batterySetLowVoltageEvent = BatterySetLowVoltageEvent;
  d.temperature = Temperature;
  d.tempSetEvent = TempSetEvent;
  d.gsensorDisable = GsensorDisable;
  d.gsensorSleep = GsensorSleep;
  d.gsensorWakeup = GsensorWakeup;
  d.rtcReadChip = RtcReadChip;
  d.lcdTurnOff = LcdTurnOff;
  d.lcdInit = LcdInit;
  d.ledSetSecurityMode = LedSetSecurityMode;
  d.gpsPower = GpsPower;
  d.rearCamPower = RearCamPower;
  d.sdWriteProtectCheck = SdWriteProtectCheck;
  d.gpsSetSafecamEnable = GpsSetSafecamEnable;
  // The member names do not always match the functions: this one, safecamDbVersion below and
  // wifiMacAddress further down are worth searching under both names.
  d.gpsSetSafecamSetting = GpsSafecamSetting;
  d.safecamDbVersion = SafecamVersion;
  d.gpsDestroy = GpsDestroy;
  d.gpsCreate = GpsCreate;
  d.gpsSafecamPlayWav = GpsSafecamPlayWav;
  d.ledSetParkChange = LedSetParkChange;
  d.ledSetWifiStatus = LedSetWifiStatus;
  d.ledSetStatusMode = LedSetStatusMode;
  d.hasWifi = HasWifi;
  d.wifiPower = WifiPower;
  d.lcdIsTurnOff = LcdIsTurnOff;
  d.lcdTurnOn = LcdTurnOn;
  d.micVolume = MicVolume;
  d.micMute = MicMute;
  d.speakerMute = SpeakerMute;
  d.speakerVolume = SpeakerVolume;
  d.speakerSetMute = SpeakerSetMute;
  d.audioPlay = AudioPlay;
  d.audioDirectPlay = AudioDirectPlay;
  d.audioDirectPlay2 = AudioDirectPlay2;
  d.audioBusy = AudioBusy;
  d.audioWait = AudioWait;
  d.audioStop = AudioStop;
  d.audioAutoMute = AudioAutoMute;
  d.audioDelete = AudioDelete;
  d.rearResolution = RearResolution;
  d.rearsConnected = RearsConnected;
  d.rtcExists = RtcExists;
  d.rtcCheckReset = RtcCheckReset;
  d.rtcSetSystemTime = RtcSetSystemTime;
  d.rtcClearReset = RtcClearReset;
  d.rtcTime = RtcTime;
  d.rtcSystemTimeUpdate = RtcSystemTimeUpdate;
  d.userDataStart = UserDataStart;
  d.userDataStop = UserDataStop;
  d.gpsPosition = GpsPosition;
  d.gpsTime = GpsTime;
  d.gpsCo2 = GpsCo2;
  d.ledSetGpsStatus = LedSetGpsStatus;
  d.lcdSetBrightness = LcdSetBrightness;
  d.micSetVolume = MicSetVolume;
  d.micSetMute = MicSetMute;
  d.ledSetMicStatus = LedSetMicStatus;
  d.speakerUnmute = SpeakerUnmute;
  d.speakerSetVolume = SpeakerSetVolume;
  d.speakerSetVolumeWithoutMute = SpeakerSetVolumeWithoutMute;
  d.rearCamDisable = RearCamDisable;
  d.rearCamWaitInit = RearCamWaitInit;
  d.gpsSetSpeedType = GpsSetSpeedType;
  d.gpsTimeSyncClear = GpsTimeSyncClear;
  d.gpsSensitivity = GpsSensitivity;
  d.batteryMonitorDisable = BatteryMonitorDisable;
  d.batteryMonitorEnableUpdate = BatteryMonitorEnableUpdate;
  d.tempSetOperation = TempSetOperation;
  d.tempEnable = TempEnable;
  d.gsensorSetRecordMode = GsensorSetRecordMode;
  d.gsensorEnable = GsensorEnable;
  d.audioSpeakerControl = AudioSpeakerControl;
  d.sdNotification = SdNotification;
  d.rearCamEnable = RearCamEnable;
  d.batterySetLowVoltageLimit = BatterySetLowVoltageLimit;
  d.wifiMacAddress = MacAddress;
  d.kernelRelease = KernelRelease;
  d.logTextEnable = LogTextEnable;
  d.logTextIsEnable = LogTextIsEnable;
  d.logBootIsEnable = LogBootIsEnable;
  d.logIsEnable = LogIsEnable;
  d.logSampling = LogSampling;
  d.logClose = LogClose;
  d.gpsSetLog = GpsSetLog;
  d.gpsSetCo2Log = GpsSetCo2Log;
  d.gsensorSetLog = GsensorSetLog;
  d.gpsOpenSimulationLog = GpsOpenSimulationLog;
  d.gpsSetAlwaysPowerOn = GpsSetAlwaysPowerOn;
  d.audioResourceTest = AudioResourceTest;
  d.rearConnect = RearConnect;
  d.wifiIsPower = WifiIsPower;
  d.wifiFakePower = WifiFakePower;
  d.audioPlayingId = AudioPlayingId;
  d.gpsSetColdStart = GpsSetColdStart;
  d.keyEnable = KeyEnable;
  return d;
}

// Returns a copy, so the caller runs the functions without the lock and a long call such as
// audioWait does not hold up other users of the table. A copy taken before AppSetDevices keeps the
// earlier functions; code that must see a replacement has to fetch the table again.
APP_DEVICES AppDevices() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_devices;
}

// Replaces the whole table and returns the former one under a single lock, so no reader sees a
// half-written table. Passing the returned table back later restores the earlier state. To change
// a few calls, start from a copy of AppDevices or AppDefaultDevices, because a member left null is
// null for every later caller.
APP_DEVICES AppSetDevices(const APP_DEVICES& devices) {
  std::lock_guard<std::mutex> lock(g_lock);
  APP_DEVICES old = g_devices;
  g_devices = devices;
  return old;
}
