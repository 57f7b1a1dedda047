// The single-driver calls of the application, and the system reads of the
// phone app's information answer.
#include "app/devices/app_devices.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "drivers/rtc.h"
#include "drivers/sdcard.h"
#include "drivers/temp.h"
#include "drivers/wifi.h"
#include "timer/timer.h"

namespace {

void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

// ---- status values ----

// The GPS and rear-camera drivers are not created by this build: their
// values stay 0 until they arrive.
void Read(APP_DEVICE_VALUES* v, bool factory) {
  std::memset(v, 0, sizeof *v);
  v->rearNum = DeviceDrvRearsConnect();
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
  if (!factory) return;
  if (auto rtc = rtcDrv.Get()) {
    std::tm t{};
    v->rtc = rtc->GetRTCTime(&t) != 0;
    if (v->rtc) {
      v->rtcYear = t.tm_year + 1900;
      v->rtcMonth = t.tm_mon + 1;
      v->rtcDay = t.tm_mday;
      v->rtcHour = t.tm_hour;
      v->rtcMinute = t.tm_min;
      v->rtcSecond = t.tm_sec;
    }
    v->extRtc = rtc->ExtRTCIsExist();
  }
}

// ---- SD card ----

int SdReady(int slot) {
  auto sd = sdcardDrv.Get();
  return sd && sd->SDReady(slot) ? 1 : 0;
}

int SdFormat(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->Format(slot) : 0;
}

int SdDiskUsedSize(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->DiskUsedSize(slot) : 0;
}

bool SdSetStatus(int slot, int status) {
  auto sd = sdcardDrv.Get();
  if (!sd) return false;
  sd->SetSDStatus(slot, status);
  return true;
}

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

int BatteryParkKey() {
  auto b = batteryDrv.Get();
  return b ? b->GetParkHWKeyStatus() : 1;
}

bool BatterySetLowVoltageEvent(int on) {
  auto b = batteryDrv.Get();
  if (b) b->SetLowVoltageEventGenerate(on);
  return b != nullptr;
}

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

bool RtcReadChip(struct tm* time) {
  auto rtc = rtcDrv.Get();
  return rtc && time != nullptr && rtc->GetRTCTime(time) != 0;
}

int SdWriteProtectCheck(int slot) {
  auto sd = sdcardDrv.Get();
  return sd ? sd->WriteProtectCheck(slot) : 0;
}

// ---- drivers this build does not create yet ----

bool NoBootLogPush(int, int, int) { return false; }
int NoBootLogReady() { return 0; }
bool NoLogProtect(int) { return false; }
bool NoGpsSetSafecamEnable(int) { return false; }
void NoGpsSafecamSetting(int, int, int, int) {}
void NoSafecamVersion(char* out, size_t size) { CopyText(out, size, ""); }
bool NoLedSetParkChange() { return false; }
bool NoLedSetWifiStatus(int) { return false; }
bool NoLedSetStatusMode(int) { return false; }
bool NoLcdIsTurnOff() { return false; }
bool NoLcdTurnOn() { return false; }
int NoMicVolume() { return 0; }
int NoMicMute() { return 0; }
int SpeakerNotMuted() { return 0; }
int NoRearResolution(int) { return -1; }
bool NoUserDataStart(int, int, int (*)(const void*, int)) { return false; }
bool NoUserDataStop() { return false; }
bool NoLcdTurnOff() { return false; }
bool NoLcdInit() { return false; }
bool NoLedSetSecurityMode(int) { return false; }
bool NoGpsPower(bool, int, int) { return false; }
bool NoRearCamPower(bool) { return false; }
bool NoAudioAutoMute(int) { return false; }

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

int RearsConnected() { return DeviceDrvRearsConnect(); }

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

// ---- the system ----

// An interface name is one path component of /sys/class/net: the name that
// arrives with the stream description must not lead anywhere else.
bool UsableInterfaceName(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > 15 || name[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return true;
}

// The first line of /sys/class/net/<name>/address.
void MacAddress(const char* interfaceName, char* out, size_t size) {
  CopyText(out, size, "");
  if (!UsableInterfaceName(interfaceName)) return;
  std::string text;
  if (bb::board::ReadNode(std::string("/sys/class/net/") + interfaceName + "/address", &text) != 0) return;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

void KernelRelease(char* out, size_t size) {
  CopyText(out, size, "");
  struct utsname u;
  if (::uname(&u) == 0) CopyText(out, size, u.release);
  if (out[0] != '\0') return;
  std::string text;
  if (bb::board::ReadNode("/proc/sys/kernel/osrelease", &text) != 0) return;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

std::mutex g_lock;
APP_DEVICES g_devices = AppDefaultDevices();

}  // namespace

APP_DEVICES AppDefaultDevices() {
  APP_DEVICES d{};
  d.read = Read;
  d.sdReady = SdReady;
  d.sdFormat = SdFormat;
  d.sdDiskUsedSize = SdDiskUsedSize;
  d.sdSetStatus = SdSetStatus;
  d.sdDiskSize = SdDiskSize;
  d.bootLogPush = NoBootLogPush;
  d.bootLogReady = NoBootLogReady;
  d.logProtect = NoLogProtect;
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
  d.lcdTurnOff = NoLcdTurnOff;
  d.lcdInit = NoLcdInit;
  d.ledSetSecurityMode = NoLedSetSecurityMode;
  d.gpsPower = NoGpsPower;
  d.rearCamPower = NoRearCamPower;
  d.audioAutoMute = NoAudioAutoMute;
  d.sdWriteProtectCheck = SdWriteProtectCheck;
  d.gpsSetSafecamEnable = NoGpsSetSafecamEnable;
  d.gpsSetSafecamSetting = NoGpsSafecamSetting;
  d.safecamDbVersion = NoSafecamVersion;
  d.ledSetParkChange = NoLedSetParkChange;
  d.ledSetWifiStatus = NoLedSetWifiStatus;
  d.ledSetStatusMode = NoLedSetStatusMode;
  d.hasWifi = HasWifi;
  d.wifiPower = WifiPower;
  d.lcdIsTurnOff = NoLcdIsTurnOff;
  d.lcdTurnOn = NoLcdTurnOn;
  d.micVolume = NoMicVolume;
  d.micMute = NoMicMute;
  d.speakerMute = SpeakerNotMuted;
  d.rearResolution = NoRearResolution;
  d.rearsConnected = RearsConnected;
  d.rtcExists = RtcExists;
  d.rtcCheckReset = RtcCheckReset;
  d.rtcSetSystemTime = RtcSetSystemTime;
  d.rtcClearReset = RtcClearReset;
  d.rtcTime = RtcTime;
  d.rtcSystemTimeUpdate = RtcSystemTimeUpdate;
  d.userDataStart = NoUserDataStart;
  d.userDataStop = NoUserDataStop;
  d.wifiMacAddress = MacAddress;
  d.kernelRelease = KernelRelease;
  return d;
}

APP_DEVICES AppDevices() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_devices;
}

APP_DEVICES AppSetDevices(const APP_DEVICES& devices) {
  std::lock_guard<std::mutex> lock(g_lock);
  APP_DEVICES old = g_devices;
  g_devices = devices;
  return old;
}
