// The start option files: the table and each file's effect.
#include "app/options/app_option_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/temp_rules.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_corvis.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

using app_options::LineValue;
using app_options::PeriodMs;
using app_options::RemoveFile;
using app_options::Value;

// Short names that keep the rows of kFiles on one line each.
constexpr Value P = Value::kPeriod;
constexpr Value O = Value::kPeriodOrOff;
constexpr Value N = Value::kNumber;
constexpr Value L = Value::kLevel;

constexpr int kAutoGsensorType = 4096;
constexpr int kGpsSensitivityMs = 2000;
constexpr int kClearRebootWaitMs = 3000;

// Both give the live record without its lock, which suits single fields. Changing several fields
// together needs AppInfoMutex, as in BootCount.
APP_STATE& St() { return *AppGetState(); }
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

// fmt must take exactly one int, since value is its single argument.
void Rules(const char* fmt, int value) {
  static const char kRule[] = "------------------------------------------------------------";
  AppDebug(-1, "%s\n", kRule);
  AppDebug(-1, fmt, value);
  AppDebug(-1, "%s\n", kRule);
}

// The touch calibration named by TSLIB_CALIBFILE: removed only when it is a
// plain file, never a folder and never what a link points at.
void RemoveCalibration() {
  const char* calib = std::getenv("TSLIB_CALIBFILE");
  if (calib == nullptr || *calib == '\0') return;
  struct stat st;
  // lstat describes a link itself, so a link to a plain file fails the S_ISREG test and is kept.
  if (::lstat(bb::board::Path(calib).c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    AppDebug(-1, "Touch calibration %s is not a plain file. It is kept.\n", calib);
    return;
  }
  RemoveFile(calib);
}

// ---- one-time actions ----

void Touch(const APP_OPTION_READ& r) {
  if (!r.present) return;
  // The request is removed as well, so that the calibration is wiped once and not at each start.
  RemoveFile(r.path);
  RemoveCalibration();
  bb::board::Sync();
}

void Clear(const APP_OPTION_READ& r) {
  if (!r.present) return;
  // A clear.txt that cannot be removed would wipe the settings and reboot
  // at every start.
  if (!RemoveFile(r.path)) {
    AppDebug(-1, "%s stays on the card: the settings are not cleared.\n", r.path.c_str());
    return;
  }
  RemoveCalibration();
  // config.bin is kept in two places, and both copies must go for the settings to be cleared.
  RemoveFile("/mnt/userdata/config.bin");
  RemoveFile(app_options::ConfigPath("config.bin"));
  // Sync comes before the reboot, so that the removals are not lost with it.
  bb::board::Sync();
  AppDebug(-1, "Settings cleared. System reboot.\n");
  DeviceDrvSystemReboot(0);
  // Holds the start here, so that the later rows of kFiles do not act while the reboot is under
  // way.
  AppPowerWait(kClearRebootWaitMs);
}

// Logs the request and removes its file. No recording is deleted here.
void Format(const APP_OPTION_READ& r) {
  if (!r.present) return;
  AppDebug(0, "PC Viewer delete all files.(%s)\n", r.path.c_str());
  RemoveFile(r.path);
}

// Like Format, this logs and removes the file without reading the list in it.
void DeleteList(const APP_OPTION_READ& r) {
  if (!r.present) return;
  AppDebug(0, "KS delete list is found.(%s)\n", r.path.c_str());
  RemoveFile(r.path);
}

// The file is removed whatever the outcome. Left on the card, it would set the same old time again
// at the next start.
void Timeset(const APP_OPTION_READ& r) {
  if (!r.present) return;
  std::vector<std::string> lines = app_options::ReadLines(r.path, 1);
  // An empty file yields an empty line, which goes through the parser like any other text.
  std::string line = lines.empty() ? "" : lines[0];
  std::tm t{};
  switch (app_options::ParseTimeset(line, &t)) {
    case app_options::Timeset::kOk: {
      APP_DEVICES dev = AppDevices();
      dev.rtcSetSystemTime(&t, 1);
      dev.rtcClearReset();
      StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
      // std::tm counts years from 1900 and months from 0, so 2024/03 is held as 124 and 2.
      AppDebug(0, "Timeset. %04d/%02d/%02d-%02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec);
      break;
    }
    case app_options::Timeset::kOutOfWindow:
      AppDebug(-1, "Timeset invalid time. %04d/%02d/%02d-%02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      break;
    case app_options::Timeset::kParseError: AppDebug(-1, "Timeset parsing error. time:%s\n", line.c_str()); break;
  }
  RemoveFile(r.path);
}

// ---- test timers ----

void AutoEvent(const APP_OPTION_READ& r, int type) {
  if (!r.present) return;
  St().autoEventDuration = r.values[0];
  St().autoEventType = type;
  StartTimer(APP_TIMER_ID_AUTO_EVENT, PeriodMs(r.values[0]));
  AppDebug(0, "Auto Event(%s): every %d s\n", r.path.c_str(), r.values[0]);
}
void AutoEventAny(const APP_OPTION_READ& r) { AutoEvent(r, 0); }
void AutoEventGsensor(const APP_OPTION_READ& r) { AutoEvent(r, kAutoGsensorType); }

void RandomEvent(const APP_OPTION_READ& r) {
  if (!r.present) return;
  APP_STATE& st = St();
  st.randomEventMin = r.values[0];
  st.randomEventMax = r.values[1];
  // An empty or reversed range is replaced as a whole: 40 and 20 become 10 and 50, and so do 20
  // and 20.
  if (st.randomEventMax <= st.randomEventMin) {
    st.randomEventMin = 10;
    st.randomEventMax = 50;
  }
  // Undoes the type that autogsensor.txt may have set, as this row comes later in kFiles.
  st.autoEventType = 0;
  // The bounds are settled in the state before the first period is asked for.
  int32_t period = AppOptionRandomEventSeconds();
  StartTimer(APP_TIMER_ID_RANDOM_EVENT, PeriodMs(period));
  AppDebug(0, "Random Auto Event: %d to %d s, first in %d s\n", st.randomEventMin, st.randomEventMax, period);
}

void AutoTouch(const APP_OPTION_READ& r) {
  if (!r.present) return;
  APP_STATE& st = St();
  st.autoTouchDuration = r.values[0];
  st.autoTouchX = r.values[1];
  st.autoTouchY = r.values[2];
  StartTimer(APP_TIMER_ID_AUTO_TOUCH, PeriodMs(st.autoTouchDuration));
}

void AutoPark(const APP_OPTION_READ& r) {
  if (!r.present) return;
  St().autoParkDuration = r.values[0];
  // Remembers the mode as Park left it: with park.txt also on the card this is 1. That needs
  // park.txt to stand before autopark.txt in kFiles.
  St().autoParkState = Info().recordMode;
  StartTimer(APP_TIMER_ID_AUTO_PARK_CHANGE, PeriodMs(r.values[0]));
}

void AutoStartStop(const APP_OPTION_READ& r) {
  if (!r.present) return;
  APP_STATE& st = St();
  st.autoStartDuration = r.values[0];
  st.autoStopDuration = r.values[1];
  st.encoderTestMode = 1;
  // The first wait is the stop period, so a file with 90 and 30 first fires after 30 seconds.
  StartTimer(APP_TIMER_ID_AUTO_START_STOP, PeriodMs(st.autoStopDuration));
}

// Shared by the three tests that need one period. Encoder test mode also brings up the notice at
// the end of AppStartOptionCheck.
void TestTimer(const APP_OPTION_READ& r, int timer) {
  if (!r.present) return;
  St().encoderTestMode = 1;
  StartTimer(timer, PeriodMs(r.values[0]));
}
void AutoRestart(const APP_OPTION_READ& r) { TestTimer(r, APP_TIMER_ID_AUTO_RESTART); }
void AutoChannel(const APP_OPTION_READ& r) { TestTimer(r, APP_TIMER_ID_AUTO_CHANNEL_CHANGE); }
void AutoReset(const APP_OPTION_READ& r) { TestTimer(r, APP_TIMER_ID_AUTO_RESET); }

// Runs its loop without the file too, so that periods from an earlier check go back to 0.
void AutoAdas(const APP_OPTION_READ& r) {
  APP_STATE& st = St();
  int32_t* periods[] = {&st.autoAdasLdws, &st.autoAdasStopGo, &st.autoAdasRcws, &st.autoAdasFcws,
                        &st.autoAdasTlds};
  // Must keep the order of periods above, since index i picks the file's line, the state word and
  // the timer alike.
  const int timers[] = {APP_TIMER_ID_AUTO_LDWS, APP_TIMER_ID_AUTO_STOP_GO, APP_TIMER_ID_AUTO_RCWS,
                        APP_TIMER_ID_AUTO_FCWS, APP_TIMER_ID_AUTO_TLDS};
  st.autoLdwsSide = 0;
  for (int i = 0; i < 5; ++i) {
    *periods[i] = r.present && r.values[i] > 0 ? PeriodMs(r.values[i]) : 0;
    // Each line stands for itself: 30, 0, 0, 0, 0 starts the first timer and leaves the other four
    // periods at 0.
    if (*periods[i] > 0) StartTimer(timers[i], *periods[i]);
  }
}

void AutoLcd(const APP_OPTION_READ& r) {
  // -1 stands for no automatic switching and stays when the file is absent.
  St().autoLcdPeriod = -1;
  if (!r.present) return;
  int32_t s = r.values[0];
  if (s > 1000) s = 1000;
  // A value below 10 becomes 20, not 10. So 3 gives 20, 10 stays 10 and 5000 gives 1000; a file
  // without a number has the default 0 and gives 20.
  if (s < 10) s = 20;
  St().autoLcdPeriod = s;
  StartTimer(APP_TIMER_ID_AUTO_LCD, PeriodMs(s));
}

void GpsSense(const APP_OPTION_READ& r) {
  // Timer and flag are reset first, so that a check without the file switches off what an earlier
  // one started.
  KillTimer(APP_TIMER_ID_GPS_SENSITIVITY);
  Info().gpsSense = 0;
  if (!r.present) return;
  StartTimer(APP_TIMER_ID_GPS_SENSITIVITY, kGpsSensitivityMs);
  Info().gpsSense = 1;
}

// ---- switches ----

void Park(const APP_OPTION_READ& r) {
  St().forcedPark = r.present ? 1 : 0;
  // The mode is changed just when the file is there; its absence leaves the mode as found.
  // AutoPark and Protection read it afterwards, so this row must stay ahead of theirs.
  if (r.present) Info().recordMode = 1;
}

void NightVision(const APP_OPTION_READ& r) { St().forcedNightVision = r.present ? 1 : 0; }
// The file in isp_config is merely reported; no state depends on it.
void IspNightVision(const APP_OPTION_READ& r) { AppDebug(0, "Forced isp config(%d)\n", r.present ? 1 : 0); }

void ParkTimeout(const APP_OPTION_READ& r) {
  St().parkTimeoutMs = r.present && r.values[0] > 0 ? PeriodMs(r.values[0]) : 0;
}

// Sets the mode and never clears it, because earlier rows such as autorestart.txt may have set it
// already.
void EncoderTest(const APP_OPTION_READ& r) {
  if (r.present) St().encoderTestMode = 1;
}

// Builds the limits in layers: the defaults, over them the stored settings, over those the lines
// of the file. The result is used as a whole or not at all.
void Tempset(const APP_OPTION_READ& r) {
  if (!r.present) return;
  TEMP_INFO t = kTempInfoDefaults;
  int32_t stored[9];
  // Copies nine words onto the start of TEMP_INFO, so its first nine fields must keep the order in
  // which GetHighTempValue fills them.
  if (GetHighTempValue(stored) == 0) std::memcpy(&t, stored, sizeof stored);
  int32_t* order[] = {&t.powerOn, &t.powerOff, &t.clockDown, &t.clockUp, &t.lcdOn, &t.lcdOff};
  // Runs over the lines that were read, not over all six, because the rest of r.values holds the
  // table's 0. A file of two lines changes powerOn and powerOff and keeps the other four.
  for (int i = 0; i < r.lines; ++i) *order[i] = r.values[i];
  // Set after the stored words are copied, so that the copy cannot overwrite it.
  t.reserved = static_cast<int32_t>(Info().cpuInfo);
  std::string why;
  if (!app_options::TempsetUsable(t, &why)) {
    AppDebug(-1, "%s is ignored: %s.\n", r.path.c_str(), why.c_str());
    return;
  }
  AppDevices().tempSetOperation(t);
}

void TempOn(const APP_OPTION_READ& r) { Info().tempDisplay = r.present ? 1 : 0; }
void VoltageOn(const APP_OPTION_READ& r) { Info().voltageDisplay = r.present ? 1 : 0; }

// A power-off that a file leaves disabled is said at every start; without
// the file a start in park arms it.
void Protection(const APP_OPTION_READ& r, int32_t APP_STATE::*word, bool (*APP_DEVICES::*event)(int),
                const char* what) {
  // There are three outcomes: the file disables the event, no file with recordMode 1 enables it,
  // and no file in another mode leaves the driver alone.
  St().*word = r.present ? 1 : 0;
  APP_DEVICES dev = AppDevices();
  if (r.present) {
    (dev.*event)(0);
    AppDebug(-1, "***** %s Protected:1 ***** The power-off is disabled by %s.\n", what, r.path.c_str());
  } else if (Info().recordMode == 1) {
    (dev.*event)(1);
  }
}
void LowVoltageDisable(const APP_OPTION_READ& r) {
  Protection(r, &APP_STATE::lowVoltageProtected, &APP_DEVICES::batterySetLowVoltageEvent, "Low Voltage");
}
void HighTempDisable(const APP_OPTION_READ& r) {
  Protection(r, &APP_STATE::highTempProtected, &APP_DEVICES::tempSetEvent, "High Temp");
}

void EventDisable(const APP_OPTION_READ& r) { St().eventDisable = r.present ? 1 : 0; }

void LcdOn(const APP_OPTION_READ& r) {
  St().lcdAlwaysOn = r.present ? 1 : 0;
  // Kept in both records, because AppDebugModeFill takes lcdon from CORVAD_INFO.
  Info().lcdAlwaysOn = r.present ? 1 : 0;
}

void BootCount(const APP_OPTION_READ& r) {
  // Four fields change together, so the lock keeps a snapshot from mixing old and new counts.
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  CORVAD_INFO& info = Info();
  info.bootCountOn = r.present ? 1 : 0;
  info.bootCount = 0;
  info.offCount = 0;
  info.cleared124 = 0;
}

// Can switch counting on but not off. It must follow BootCount, which writes bootCountOn in either
// case and would undo it.
void QvBootCount(const APP_OPTION_READ& r) {
  if (r.present) {
    Info().bootCountOn = 1;
    AppDebug(0, "Brenlow Boot Count On(%d). %s\n", Info().bootCountOn, r.path.c_str());
  }
  Info().bootCountFlag2 = 0;
}

void Record(const APP_OPTION_READ& r) {
  if (r.present) AppDebug(1, "%s is there.\n", r.path.c_str());
}

void Volume(const APP_OPTION_READ& r) {
  // -1 means no override. It is set first, so that the early return below leaves it in place.
  St().volumeOverride = -1;
  int v = r.values[0];
  if (!r.present || v < 0) return;  // a file without its line overrides nothing
  St().volumeOverride = v;
  APP_DEVICES dev = AppDevices();
  // 0 is a real setting and mutes the speaker. The level is passed on in both cases, after the
  // mute state is set.
  if (v > 0) {
    dev.speakerUnmute();
  } else {
    dev.speakerSetMute();
  }
  dev.speakerSetVolume(v);
  AppDebug(0, "Speaker Volume Set:%d\n", v);
}

void Brightness(const APP_OPTION_READ& r) {
  St().brightnessOverride = -1;
  int v = r.values[0];
  // As with the volume, 0 counts as a given value and just a negative one is passed over.
  if (!r.present || v < 0) return;
  St().brightnessOverride = v;
  AppDevices().lcdSetBrightness(v);
  AppDebug(0, "LCD Brightness Set:%d\n", v);
}

void Factory(const APP_OPTION_READ& r) {
  if (!r.present) return;
  St().factoryMode = 1;
  APP_DEVICES dev = AppDevices();
  // Switches both power-off events off. This row must come after the two protection rows, which
  // enable them when the start is in park.
  dev.batterySetLowVoltageEvent(0);
  dev.tempSetEvent(0);
  dev.rearCamEnable();
  dev.ledSetSecurityMode(3);
  dev.ledSetStatusMode(27);
  AppDebug(-1, "Factory mode(%s)\n", r.path.c_str());
}

void AudioTest(const APP_OPTION_READ& r) {
  if (r.present) AppDevices().audioResourceTest(r.values[0]);
}

void AutoRecChange(const APP_OPTION_READ& r) {
  if (!r.present) return;
  AUTO_REC_CHANGE_INFO script;
  // Each entry takes two lines, so twice the entry limit is the most that can be used.
  int n = app_options::ParseAutoRecChange(app_options::ReadLines(r.path, 2 * AUTO_REC_CHANGE_MAX_ENTRIES), &script);
  // One complete pair leaves nothing to change to, so at least two are needed.
  if (n >= 2) {
    // The script is sent at its full size, whatever n is.
    AppRecordIPCUserDataCommand(IPC_MSG_ID_CORREX_AUTO_RECORD_CHANGE, &script, sizeof script);
    for (int i = 0; i < n; ++i) {
      // Entries with duration 0 are left out of the log, though they are part of what was sent.
      if (script.entries[i].duration != 0) {
        AppDebug(0, "AUTO-REC-CHANGE [%d] %s : %d sec\n", i, script.entries[i].name,
                 static_cast<int>(script.entries[i].duration));
      }
    }
  } else {
    AppDebug(-1, "AUTO-REC-CHANGE : %d complete pair(s); nothing is sent.\n", n);
  }
  AppDebug(0, "AUTO-REC-CHANGE : Auto Record Change Started. %s\n", r.path.c_str());
}

// Its row has no file name, so nothing on the card decides; it depends on both sleep wake-up words
// being 0.
void GpsReplay(const APP_OPTION_READ&) {
  if (St().sleepWakeupMode == 0 && St().sleepWakeupType == 0) AppDevices().gpsOpenSimulationLog();
}

void SysInfo(const APP_OPTION_READ& r) { Info().sysInfo = r.present ? 1 : 0; }

void GpsAlwaysOn(const APP_OPTION_READ& r) {
  if (r.present) AppDevices().gpsSetAlwaysPowerOn(1);
}

void WifiOn(const APP_OPTION_READ& r) { St().wifiTimeoutDisable = r.present ? 1 : 0; }
// This is the word that AppOptionWifiPowerOn returns.
void WifiPowerOn(const APP_OPTION_READ& r) { St().wifiPowerOn = r.present ? 1 : 0; }

// The file is not removed, so the zone is applied again at each start while it stays on the card.
void Gmt(const APP_OPTION_READ& r) {
  if (!r.present) return;
  std::vector<std::string> lines = app_options::ReadLines(r.path, 1);
  std::string line = lines.empty() ? "" : lines[0];
  int offset = 0, hours = 0, minutes = 0;
  char bad = 0;
  if (!app_options::ParseGmtOffset(line, &offset, &hours, &minutes, &bad)) {
    // A single offending character is reported when the parser names one, otherwise the whole
    // line.
    if (bad != 0) {
      AppDebug(-1, "Read GMT Time Error:%c\n", bad);
    } else {
      AppDebug(-1, "Read GMT Time Error:%s\n", line.c_str());
    }
    return;
  }
  AppDebug(0, "Read GMT Time:%s, %+d(%d:%d)\n", line.c_str(), offset, hours, minutes);
  // Several steps can fail, and each one returns before the settings are touched.
  int zone = CompareTimeZoneValue(offset);
  if (zone < 0) {
    AppDebug(-1, "No time zone has the offset %+d. The time zone stays.\n", offset);
    return;
  }
  SetNetTimeZoneSettingValue(zone);
  SetSettingUpdate();
  // Without a ready card the new zone is set and marked as changed, but not saved here.
  if (AppDevices().sdReady(0) > 0) SettingSave(1);
}

// Sets just the switch; AppStartOptionCheck fills in the rest once the whole table has run.
void Debug(const APP_OPTION_READ& r) { Info().debugMode.enable = r.present ? 1 : 0; }

// The order of the rows is part of the behaviour, because later effects read or overwrite what
// earlier ones set: park.txt before the rows that read recordMode, bootcount.txt before
// qvbootcount.txt, the protection rows before factory.txt. A row gives the name, the folder, the
// kind and default of up to six lines, and the effect.
const APP_OPTION_FILE kFiles[] = {
    {"touch.txt", APP_OPTION_PLACE::kConfig, {}, Touch},
    {"clear.txt", APP_OPTION_PLACE::kConfig, {}, Clear},
    {"autoevent.txt", APP_OPTION_PLACE::kConfig, {{P, 50}}, AutoEventAny},
    {"autogsensor.txt", APP_OPTION_PLACE::kConfig, {{P, 50}}, AutoEventGsensor},
    {"randomevent.txt", APP_OPTION_PLACE::kConfig, {{P, 10}, {P, 50}}, RandomEvent},
    {"autotouch.txt", APP_OPTION_PLACE::kConfig, {{P, 50}, {N, 0}, {N, 0}}, AutoTouch},
    {"park.txt", APP_OPTION_PLACE::kConfig, {}, Park},
    {"nightvision.txt", APP_OPTION_PLACE::kConfig, {}, NightVision},
    {"nightvision.txt", APP_OPTION_PLACE::kIspConfig, {}, IspNightVision},
    {"autopark.txt", APP_OPTION_PLACE::kConfig, {{P, 300}}, AutoPark},
    {"autostartstop.txt", APP_OPTION_PLACE::kConfig, {{P, 90}, {P, 90}}, AutoStartStop},
    {"autorestart.txt", APP_OPTION_PLACE::kConfig, {{P, 90}}, AutoRestart},
    {"autoch.txt", APP_OPTION_PLACE::kConfig, {{P, 90}}, AutoChannel},
    {"autoreset.txt", APP_OPTION_PLACE::kConfig, {{P, 120}}, AutoReset},
    {"parktimeout.txt", APP_OPTION_PLACE::kConfig, {{O, 0}}, ParkTimeout},
    {"encoder_test.txt", APP_OPTION_PLACE::kConfig, {}, EncoderTest},
    {"tempset.txt", APP_OPTION_PLACE::kConfig, {{N, 0}, {N, 0}, {N, 0}, {N, 0}, {N, 0}, {N, 0}}, Tempset},
    {"tempon.txt", APP_OPTION_PLACE::kConfig, {}, TempOn},
    {"voltageon.txt", APP_OPTION_PLACE::kConfig, {}, VoltageOn},
    {"lowvol_disable.txt", APP_OPTION_PLACE::kConfig, {}, LowVoltageDisable},
    {"hightemp_disable.txt", APP_OPTION_PLACE::kConfig, {}, HighTempDisable},
    {"event_disable.txt", APP_OPTION_PLACE::kConfig, {}, EventDisable},
    {"lcdon.txt", APP_OPTION_PLACE::kConfig, {}, LcdOn},
    {"format.txt", APP_OPTION_PLACE::kConfig, {}, Format},
    {"delete_list.txt", APP_OPTION_PLACE::kRoot, {}, DeleteList},
    {"bootcount.txt", APP_OPTION_PLACE::kConfig, {}, BootCount},
    {"qvbootcount.txt", APP_OPTION_PLACE::kConfig, {}, QvBootCount},
    {"autoadas.txt", APP_OPTION_PLACE::kConfig, {{O, 0}, {O, 0}, {O, 0}, {O, 0}, {O, 0}}, AutoAdas},
    {"record.txt", APP_OPTION_PLACE::kConfig, {}, Record},
    {"volume.txt", APP_OPTION_PLACE::kConfig, {{L, -1}}, Volume},
    {"brightness.txt", APP_OPTION_PLACE::kConfig, {{L, -1}}, Brightness},
    {"factory.txt", APP_OPTION_PLACE::kConfig, {}, Factory},
    {"timeset.txt", APP_OPTION_PLACE::kConfig, {}, Timeset},
    {"autolcd.txt", APP_OPTION_PLACE::kConfig, {{N, 0}}, AutoLcd},
    {"audio_test.txt", APP_OPTION_PLACE::kConfig, {{L, 100}}, AudioTest},
    {"autorecchange.txt", APP_OPTION_PLACE::kConfig, {}, AutoRecChange},
    {nullptr, APP_OPTION_PLACE::kConfig, {}, GpsReplay},
    {"gps_sense.txt", APP_OPTION_PLACE::kConfig, {}, GpsSense},
    {"sys_info.txt", APP_OPTION_PLACE::kConfig, {}, SysInfo},
    {"open.txt", APP_OPTION_PLACE::kRoot, {}, GpsAlwaysOn},
    {"wifion.txt", APP_OPTION_PLACE::kRoot, {}, WifiOn},
    {"wifipwron.txt", APP_OPTION_PLACE::kRoot, {}, WifiPowerOn},
    {"gmt.txt", APP_OPTION_PLACE::kRoot, {}, Gmt},
    {"debug.txt", APP_OPTION_PLACE::kConfig, {}, Debug},
};

// nightvision.txt has two rows, and just the place tells them apart: one lies in the config
// folder, the other in isp_config under the root.
std::string PathOf(const APP_OPTION_FILE& f) {
  switch (f.place) {
    case APP_OPTION_PLACE::kRoot: return app_options::RootPath(f.name);
    case APP_OPTION_PLACE::kIspConfig: return app_options::RootPath((std::string("isp_config/") + f.name).c_str());
    default: return app_options::ConfigPath(f.name);
  }
}

APP_OPTION_READ Read(const APP_OPTION_FILE& f) {
  APP_OPTION_READ r{};
  // A row's unused line slots have the kind kNone, so the count stops at the first of them:
  // autotouch.txt gives 3, touch.txt gives 0.
  int count = 0;
  while (count < 6 && f.lines[count].kind != Value::kNone) ++count;
  // A row without a name keeps an empty path and present = false, yet its effect still runs.
  if (f.name != nullptr) {
    r.path = PathOf(f);
    r.present = app_options::Exists(r.path);
  }
  std::vector<std::string> lines;
  if (r.present && count > 0) lines = app_options::ReadLines(r.path, static_cast<size_t>(count));
  r.lines = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    r.values[i] = LineValue(f.lines[i].kind, i < r.lines ? &lines[i] : nullptr, f.lines[i].def);
  }
  if (r.present) AppDebug(0, "SD option file: %s\n", r.path.c_str());
  return r;
}

}  // namespace

// The table is static, so the pointer stays valid and the caller frees nothing.
const APP_OPTION_FILE* AppOptionFiles(size_t* count) {
  *count = sizeof kFiles / sizeof kFiles[0];
  return kFiles;
}

int AppStartOptionCheck() {
  // Each effect runs, with or without its file, since many of them reset their state when the file
  // is absent.
  for (const APP_OPTION_FILE& f : kFiles) f.effect(Read(f));
  APP_STATE& st = St();
  if (st.encoderTestMode > 0) Rules(" Encoder Test Mode(%d). Ignore encoder error. \n", st.encoderTestMode);
  if (Info().debugMode.enable != 0) {
    // Must stay outside the block below: it takes AppInfoMutex itself, and locking that twice in
    // one thread would hang.
    AppDebugModeFill();
    DEBUG_MODE mode;
    {
      std::lock_guard<std::mutex> lock(AppInfoMutex());
      mode = Info().debugMode;
    }
    // Sends the copy, so that the lock is not held during the send.
    AppGuiDebugModeParamIPCCommand(IPC_MSG_ID_CORVIS_INIT_DEBUG_MODE, &mode);
  }
  return 1;
}
