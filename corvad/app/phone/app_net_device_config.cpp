/*
 * Exchanges the device's settings with the phone as one NETDEVICE_CONFIG record. A table ties each
 * integer field to its getter and setter, and reading, comparing, applying and logging go through
 * it, while time and sleepmode are handled apart. AppVerifyNetDeviceConfig compares the record
 * with the settings in force and returns what the change calls for, so it has to run before
 * AppSetNetDeviceConfig overwrites them. Both pass over integer fields that are negative or out of
 * range.
 */
#include "app/phone/app_net_device_config.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "drivers/clock_window.h"
#include "ipc/ids_http.h"
#include "ipc/ipc_message.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr uint8_t kSleepUnchanged = 255;

// The integer fields: the record's key (also the store's name for the
// field), its place, and the store's getter and setter (none: never
// applied).
struct Field {
  const char* name;
  int32_t NETDEVICE_CONFIG::*member;
  int (*get)();
  int (*set)(int);
};

int SetSecurityLeds(int v) {
  // Indexes 0 and 1 get the same value, but the result is that of index 0 alone, which is also the
  // one the table's getter reads.
  int r = SetSecurityLedValue(0, v);
  SetSecurityLedValue(1, v);
  return r;
}

// The member's name is turned into the key, so renaming a member of the record also changes the
// name under which its range is looked up.
#define NET_FIELD(name, get, set) {#name, &NETDEVICE_CONFIG::name, get, set}
// ldws and stopngo have a null setter, which makes Given refuse them: they read as 0 and are not
// written.
const Field kFields[] = {
    NET_FIELD(videoBitrate, GetNetRecordVideoBitrateSettingValue, SetNetRecordVideoBitrateSettingValue),
    NET_FIELD(audiorec, GetVoiceRecordValue, SetVoiceRecordValue),
    NET_FIELD(audioguide, GetVoiceMentValue, SetVoiceMentValue),
    NET_FIELD(memoryAssign, GetNetMemorySpaceAssignRatioSettingValue, SetNetMemorySpaceAssignRatioSettingValue),
    NET_FIELD(speakerVolume, GetSpeakerVolumeSettingValue, SetSpeakerVolumeSettingValue),
    NET_FIELD(alertevent, [] { return GetEventSoundValue(1, 1); }, SetEventSoundValue),
    NET_FIELD(voltagelimit, [] { return GetNetLowBatteryVoltageSettingValue(12); },
              SetNetLowBatteryVoltageSettingValue),
    NET_FIELD(infsensorsen, [] { return GetNetGSesorSensitivitySettingValue(0); },
              [](int v) { return SetNetGSesorSensitivitySettingValue(0, v); }),
    NET_FIELD(parksensorsen, [] { return GetNetGSesorSensitivitySettingValue(1); },
              [](int v) { return SetNetGSesorSensitivitySettingValue(1, v); }),
    NET_FIELD(language, GetLanguageTypeValue, SetLanguageTypeValue),
    NET_FIELD(parkrectime, GetNetParkOffTimeSettingValue, SetNetParkOffTimeSettingValue),
    NET_FIELD(parkmode, GetAutoParkValue, SetAutoParkValue),
    NET_FIELD(frontmotionsensoren, [] { return GetNetMotionThresoldSettingValue(0); },
              [](int v) { return SetNetMotionThresoldSettingValue(0, v); }),
    NET_FIELD(rearmotionsensoren, [] { return GetNetMotionThresoldSettingValue(1); },
              [](int v) { return SetNetMotionThresoldSettingValue(1, v); }),
    NET_FIELD(timelapse, GetParkTypeValueNoLcdModel, SetParkTypeValue),
    NET_FIELD(drvtimelapse, GetDriveTypeValue, SetDriveTypeValue),
    NET_FIELD(ldws, [] { return 0; }, nullptr),
    NET_FIELD(stopngo, [] { return 0; }, nullptr),
    NET_FIELD(secureled, [] { return GetSecurityLedValue(0); }, SetSecurityLeds),
    NET_FIELD(speedunit, GetGpsSpeedTypeValue, SetGpsSpeedTypeValue),
    NET_FIELD(timeregion, GetNetTimeZoneSettingValue, SetNetTimeZoneSettingValue),
    NET_FIELD(wifionauto, GetWifiOnOffValue, SetWifiOnOffValue),
    NET_FIELD(summertime, GetSummerTimeValue, SetSummerTimeValue),
    NET_FIELD(hdr, GetFrontWDRValue, SetFrontWDRValue),
    NET_FIELD(safetycam, GetSafecamSettingValue, SetSafecamSettingValue),
};
#undef NET_FIELD

// sleepmode and time have no row. Looking them up would return the first row, videoBitrate, so
// callers deal with both before coming here.
const Field& F(const char* name) {
  for (const Field& f : kFields) {
    if (std::strcmp(f.name, name) == 0) return f;
  }
  return kFields[0];  // never: every name below is in the table
}

// Given: 0 or more and inside the setting's range.
bool Given(const NETDEVICE_CONFIG& c, const char* name) {
  const Field& f = F(name);
  int v = c.*f.member;
  // A value of -1 fails the first test, so its range is not even asked for. A value outside the
  // range counts as not sent: it neither reports a change nor reaches a setter.
  return v >= 0 && f.set != nullptr && SettingRemoteValueInRange(name, v) == 1;
}
bool Differs(const NETDEVICE_CONFIG& c, const char* name) { return Given(c, name) && c.*F(name).member != F(name).get(); }

bool SleepGiven(const NETDEVICE_CONFIG& c) {
  // This field is stored as a byte, so a negative value can't mark it as not sent; 255 does that
  // instead.
  return c.sleepmode != kSleepUnchanged && SettingRemoteValueInRange("sleepmode", c.sleepmode) == 1;
}

// The phone's text, terminated whatever it sent.
std::string TimeText(const NETDEVICE_CONFIG& c) {
  char text[sizeof c.time + 1] = {};
  std::memcpy(text, c.time, sizeof c.time);
  return text;
}
bool TimeGiven(const NETDEVICE_CONFIG& c) {
  // The cast matters where char is signed: a byte of 255 would otherwise compare as -1 and pass
  // for a given time.
  auto first = static_cast<uint8_t>(c.time[0]);
  return first != 0 && first != 255;
}

// The three logs, field by field in their print orders.
enum class LogKind { kGet, kSet, kVerify };

void LogRecord(LogKind kind, const NETDEVICE_CONFIG& c) {
  static const char* const kFirst[] = {"videoBitrate", "voltagelimit", "parkrectime", "infsensorsen",
                                       "parksensorsen", "frontmotionsensoren", "rearmotionsensoren", "audiorec",
                                       "speakerVolume", "timeregion", "time", "memoryAssign", "language",
                                       "secureled", "speedunit", "wifionauto"};
  static const char* const kSecond[] = {"audioguide", "parkmode", "timelapse", "drvtimelapse", "alertevent", "ldws",
                                        "stopngo", "summertime", "hdr", "safetycam", "sleepmode"};
  // The only difference from kSecond is that safetycam is printed before hdr.
  static const char* const kSecondVerify[] = {"audioguide", "parkmode", "timelapse", "drvtimelapse", "alertevent",
                                              "ldws", "stopngo", "summertime", "safetycam", "hdr", "sleepmode"};
  const char* prefix = kind == LogKind::kGet ? "Get" : kind == LogKind::kSet ? "Set" : "Verify";
  auto line = [&](const char* name) {
    if (std::strcmp(name, "time") == 0) {
      AppDebug(0, "%s NetDevice %s :%s\n", prefix, name, TimeText(c).c_str());
    } else if (std::strcmp(name, "sleepmode") == 0) {
      AppDebug(0, "%s NetDevice %s :%d\n", prefix, name, c.sleepmode);
    } else {
      AppDebug(0, "%s NetDevice %s :%d\n", prefix, name, c.*F(name).member);
    }
  };
  const char* const kRule = "-----------------------------\n";
  AppDebug(0, "%s", kRule);
  for (const char* name : kFirst) line(name);
  if (kind != LogKind::kGet) AppDebug(0, "%s", kRule);
  for (const char* name : kind == LogKind::kVerify ? kSecondVerify : kSecond) line(name);
}

void GpsTimeSyncAgain() {
  // The state's flag and the device side's are cleared together; with only one cleared, the two
  // could disagree on whether the time is synced.
  AppGetState()->gpsTimeSynced = 0;
  AppDevices().gpsTimeSyncClear();
}

// The phone's time: the whole text "%Y-%m-%d %H:%M:%S" in the clock window.
void ApplyTime(const NETDEVICE_CONFIG& c) {
  std::string text = TimeText(c);
  AppDebug(0, "Timeset found. time:%s\n", text.c_str());
  std::tm t{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  // strptime stops where the format ends, so the second test refuses trailing text: "2024-05-01
  // 10:00:00Z" leaves "Z" and is rejected.
  if (end == nullptr || *end != '\0') {
    AppDebug(-1, "Timeset parsing error. time:%s\n", text.c_str());
    return;
  }
  if (!ClockYearBelievable(t.tm_year + 1900)) {
    AppDebug(-1, "Timeset invalid time. %04d/%02d/%02d-%02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    return;
  }
  AppDebug(0, "Timeset Update. %04d/%02d/%02d-%02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  APP_DEVICES dev = AppDevices();
  // Only a time that passed both checks reaches the clock. The GPS sync is cleared last, once the
  // clock has changed.
  dev.rtcSetSystemTime(&t, 1);
  dev.rtcClearReset();
  StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
  AppDebug(0, "AppSetNetDeviceConfig GPS Time Sync Retry. System Time is changed\n");
  GpsTimeSyncAgain();
}

}  // namespace

int AppGetNetDeviceConfig(NETDEVICE_CONFIG* out) {
  std::memset(out, 0, sizeof *out);
  for (const Field& f : kFields) out->*f.member = f.get();
  out->sleepmode = static_cast<uint8_t>(GetSleepMode());
  std::tm now{};
  Clock_GetSystemTimeTM(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  // At most one byte less than the field is copied into the zeroed record, so the text stays
  // terminated even when it is cut.
  std::memcpy(out->time, text, strnlen(text, sizeof out->time - 1));
  LogRecord(LogKind::kGet, *out);
  return 1;
}

int AppVerifyNetDeviceConfig(const NETDEVICE_CONFIG* in) {
  const NETDEVICE_CONFIG& c = *in;
  LogRecord(LogKind::kVerify, c);
  // This is more than a comparison: a changed zone or summer time clears the GPS sync right here,
  // before the record is applied.
  if (Differs(c, "timeregion")) {
    AppDebug(0, "AppVerifyNetDeviceConfig GPS Time Sync Retry. GMT Time Zone is changed(%d)\n", c.timeregion);
    GpsTimeSyncAgain();
  }
  if (Differs(c, "summertime")) {
    AppDebug(0, "AppVerifyNetDeviceConfig GPS Time Sync Retry. Summer Time is changed(%d)\n", c.summertime);
    GpsTimeSyncAgain();
  }
  // The first hit decides, so the order is a priority. With both videoBitrate and hdr changed the
  // answer is NET_CONFIG_FORMAT_RATE, and the restart is not reported.
  if (Differs(c, "videoBitrate")) return NET_CONFIG_FORMAT_RATE;
  if (Differs(c, "memoryAssign")) return NET_CONFIG_FORMAT_SPLIT;
  if (Differs(c, "hdr")) return NET_CONFIG_RESTART;
  for (const char* name : {"speakerVolume", "audiorec", "audioguide", "voltagelimit", "infsensorsen", "parksensorsen",
                           "language", "parkrectime", "parkmode", "frontmotionsensoren", "rearmotionsensoren",
                           "timelapse", "alertevent", "timeregion", "summertime"}) {
    if (Differs(c, name)) return NET_CONFIG_CHANGE;
  }
  // A time counts as a change by being present; it is neither parsed nor compared with the clock
  // at this point.
  if (TimeGiven(c)) return NET_CONFIG_CHANGE;
  for (const char* name : {"secureled", "speedunit", "wifionauto", "drvtimelapse", "safetycam"}) {
    if (Differs(c, name)) return NET_CONFIG_CHANGE;
  }
  if (SleepGiven(c) && c.sleepmode != GetSleepMode()) return NET_CONFIG_CHANGE;
  return NET_CONFIG_NO_CHANGE;
}

int AppSetNetDeviceConfig(const NETDEVICE_CONFIG* in) {
  const NETDEVICE_CONFIG& c = *in;
  LogRecord(LogKind::kSet, c);
  for (const char* name : {"videoBitrate", "memoryAssign", "speakerVolume", "audiorec", "audioguide", "voltagelimit",
                           "infsensorsen", "parksensorsen", "language", "parkrectime", "parkmode",
                           "frontmotionsensoren", "rearmotionsensoren", "timelapse", "drvtimelapse", "alertevent",
                           "secureled", "speedunit", "wifionauto", "timeregion", "summertime"}) {
    // The test is Given and not Differs, so a value equal to the current one is set again. Setter
    // results are not looked at.
    if (Given(c, name)) F(name).set(c.*F(name).member);
  }
  if (SleepGiven(c)) SetSleepMode(c.sleepmode);
  for (const char* name : {"hdr", "safetycam"}) {
    if (Given(c, name)) F(name).set(c.*F(name).member);
  }
  // The time comes after timeregion and summertime, so the clock is set with the record's zone
  // settings already in place.
  if (TimeGiven(c)) ApplyTime(c);
  SetSettingUpdate();
  // Without a ready card the new values stay set but are not saved here, and the return value is 1
  // either way.
  if (AppDevices().sdReady(0) > 0) SettingSave(1);
  return 1;
}

int AppWifiPostReady(int status) {
  AppDebug(0, "NET ready status (%d)\n", status);
  // The message carries exactly four bytes, so the status goes through a fixed-width variable
  // whose size and address are passed on.
  int32_t s = status;
  return AppRecordIPCStreamingInfoCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_READY, sizeof s, &s);
}
