// The factory test start, the factory reset, leaving playback and the
// settings tree, the folder scan, and the handlers of the image-sensor
// errors, the popups' answers and the end of the touch calibration.
#include "app/factory/app_factory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/phone/app_net_config.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/state/app_info.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "board/board.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// Much of this code handles messages and ends in one of two ways: return 0 to stay in the state
// machine, or fill the POWER_OFF request through Leave and return 1 to go out. The popup handlers
// either pass the decision on as another message or a record start, or pause for a second and
// leave. The two sensor-error handlers latch in APP_STATE, so a repeated report does nothing more.
// Entering the factory test starts the timer whose handler copies the GPS record into a
// mutex-guarded global, and AppFactoryGpsSensitivity hands out copies of it.
constexpr int kWavRing = 47;
constexpr int kWavFrontError = 33;

constexpr int kLedFactorySecurity = 3;
constexpr int kLedFactoryStatus = 27;
constexpr int kLedFrontError = 29;

constexpr int kSettingBitrate = 0;
constexpr int kSettingMemoryAssign = 115;

constexpr int kGpsSensitivityPeriodMs = 2000;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

// Fills the request and gives the 1 that tells the caller to act on it, so a handler can end in a
// single return. Handlers that return 0 leave the request untouched.
int Leave(POWER_OFF* request, int command, int subtype) {
  *request = POWER_OFF{command, subtype};
  return 1;
}

// Guards g_sense between the timer handler that writes it and whoever calls
// AppFactoryGpsSensitivity.
std::mutex g_senseLock;
GPS_SENSITIVITY g_sense{};

// fmt has to contain exactly one %d, which takes the latch value; the rule is printed through %s
// and may hold any text.
void SensorErrorLines(const char* rule, const char* fmt, int latch) {
  AppDebug(-1, "%s\n", rule);
  AppDebug(-1, fmt, latch);
  AppDebug(-1, "%s\n", rule);
}

}  // namespace

// ---- factory mode ----

void AppEnterFactoryMode() {
  APP_DEVICES dev = AppDevices();
  CORVAD_INFO& info = Info();
  info.sdStatus = 1;
  // Accessory power decides the mode: above 0 gives 0 (drive), anything else 1 (park). The
  // g-sensor gets the same value further down, so this must be set first.
  info.recordMode = dev.batteryAcc() > 0 ? 0 : 1;
  info.adasAlarm = 0;
  info.recordStatus = 0;
  info.eventStatus = 0;
  dev.batterySetLowVoltageEvent(0);
  dev.tempSetEvent(0);
  dev.rearCamEnable();
  AppNewSettingApply(1);
  // The speaker and microphone calls follow AppNewSettingApply, so the test levels are the last
  // ones set here.
  dev.speakerUnmute();
  dev.speakerSetVolume(GetSpeakerMaxVolume());
  dev.micSetMute(false);
  dev.micSetVolume(100);
  dev.ledSetSecurityMode(kLedFactorySecurity);
  dev.ledSetStatusMode(kLedFactoryStatus);
  AppPlayWav(kWavRing, 0);
  AppInfoUpdate();
  AppCallFactoryRecord();
  dev.tempEnable();
  dev.gsensorSetRecordMode(info.recordMode);
  dev.gsensorEnable();
  // Until this timer first fires with a good read, AppFactoryGpsSensitivity returns the
  // zero-initialised record.
  StartTimer(APP_TIMER_ID_GPS_SENSITIVITY, kGpsSensitivityPeriodMs);
}

int AppTimerGpsSensitivity(int, POWER_OFF*) {
  // The driver fills a local copy before the lock is taken, so a slow read does not hold up a
  // reader. When the read fails the previous record stays.
  GPS_SENSITIVITY sense;
  if (!AppDevices().gpsSensitivity(&sense)) return 0;
  std::lock_guard<std::mutex> lock(g_senseLock);
  g_sense = sense;
  return 0;
}

GPS_SENSITIVITY AppFactoryGpsSensitivity() {
  std::lock_guard<std::mutex> lock(g_senseLock);
  return g_sense;
}

// ---- factory reset ----

int AppFactoryReset() {
  // Both values are read before the defaults overwrite them, because the result compares old with
  // new. A bitrate of 2 before and 1 after, for example, returns 1 even if the split is unchanged.
  const int bitrate = GetSettingValue(kSettingBitrate);
  const int split = GetSettingValue(kSettingMemoryAssign);
  AppDebug(0, "FACTORY RESET(videoBitrate:%d, memoryAssign:%d)\n", bitrate, split);
  AppClearUserNetConfig();
  // The zone is carried around MakeDefaultSetting in a local and put back before SettingSave, so
  // that what is saved already contains it.
  const int zone = GetNetTimeZoneSettingValue();
  MakeDefaultSetting();
  SetNetTimeZoneSettingValue(zone);
  if (AppDevices().sdReady(0) > 0) SettingSave(1);
  return GetSettingValue(kSettingBitrate) != bitrate || GetSettingValue(kSettingMemoryAssign) != split ? 1 : 0;
}

// ---- leaving playback and the settings tree ----

void AppPlaySettingOut(int delay) {
  // The two parts are independent: with both flags set the pauses add up to two seconds, with
  // neither the function returns at once. Each flag is cleared before its pause, so it already
  // reads 0 during the wait.
  CORVAD_INFO& info = Info();
  if (info.playEnter > 0) {
    AppDebug(0, "Gui status is play(delay:%d). Exit play.\n", delay);
    AppDevices().audioSpeakerControl(1);
    info.playEnter = 0;
    AppPowerWait(1000);
  }
  if (info.settingEnter > 0) {
    AppDebug(0, "Gui status is setting(delay:%d). Exit setting.\n", delay);
    AppDevices().audioSpeakerControl(1);
    info.settingEnter = 0;
    AppPowerWait(1000);
  }
}

// ---- folder scan and the empty entry points ----

int AppFolderScan(int sd, int kind, long long* size) {
  // Cleared first, so each return of 0 also leaves a size of 0. A null size is allowed and means
  // the caller wants only the result.
  if (size != nullptr) *size = 0;
  // Indexed directly by kind; slot 0 is null because kinds start at 1, and the range check below
  // must come before the lookup. Card 1 with kind 2 gives /mnt/mmc1/EVENT.
  static constexpr const char* kKinds[] = {nullptr, "INF", "EVENT", "PARK", "USER"};
  if (kind < 1 || kind > 4) {
    AppDebug(-1, "type error - %d\n", kind);
    return 0;
  }
  const std::string folder = std::string(sd > 0 ? "/mnt/mmc1" : "/mnt/mmc") + "/" + kKinds[kind];
  // The file system calls use this mapped path, while the log lines keep the device's own path.
  const std::string host = bb::board::Path(folder);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    AppDebug(-1, "folder  - %s is not exist.\n", folder.c_str());
    return 0;
  }
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    AppDebug(-1, "folder open error - %s\n", folder.c_str());
    return 0;
  }
  AppDebug(0, "folder  - %s\n", folder.c_str());
  int found = 0;
  // readdir gives no sorted order, so the file found is the first in directory order, not by name
  // or date.
  while (struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = host + "/" + name;
    // stat follows links, so a link to a folder is skipped like a folder.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      AppDebug(3, "%s/%s subfolder skip\n", folder.c_str(), name.c_str());
      continue;
    }
    AppDebug(3, "insert - %s\n", name.c_str());
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    // Only the text after the last dot counts, and case matters: a.b.avi matches, a.AVI does not.
    const std::string ext = name.substr(dot + 1);
    // The second stat fills st for this file even if the one above failed; a file that cannot be
    // read is passed over and the scan goes on.
    if ((ext == "SYS" || ext == "avi") && ::stat(path.c_str(), &st) == 0) {
      if (size != nullptr) *size = static_cast<long long>(st.st_size);
      AppDebug(0, "fixed size = %lld bytes\n", static_cast<long long>(st.st_size));
      found = 1;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

int AppFixedSizeCheck() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  AppGetRecordInfo()->fixedSizeSelect = 0;
  return 0;
}

int App_Get_HVCOUNT(int) { return 0; }
void AppUserManualCopy() {}

// ---- image sensors, popups, calibration ----

int AppUiFrontSensorError(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FRONT_SENSOR_ERROR\n");
  APP_STATE& st = St();
  // The latch makes the steps below run once; nothing in this handler clears it.
  if (st.frontSensorError != 0) {
    AppDebug(0, "already FRONT-SENSOR ERROR is occurred.\n");
    return 0;
  }
  st.frontSensorError = 1;
  SensorErrorLines("========================", " FRONT-SENSOR ERROR(%d) \n", st.frontSensorError);
  // The start, alive and stop timeouts are cancelled before the record status is cleared, so none
  // of them is left running for a recording that has been given up.
  KillTimer(APP_TIMER_ID_RECORD_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT);
  KillTimer(APP_TIMER_ID_RECORD_STOP_TIMEOUT);
  AppRecordStatusClear();
  AppPlayWav(kWavFrontError, 0);
  AppDevices().ledSetStatusMode(kLedFrontError);
  return 0;
}

// Unlike the front sensor's error, this one is only latched and logged: timers, record status,
// sound and lights stay as they are.
int AppUiRearSensorError(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_REAR_SENSOR_ERROR\n");
  APP_STATE& st = St();
  if (st.rearSensorError != 0) {
    AppDebug(0, "already REAR-SENSOR ERROR is occurred.\n");
    return 0;
  }
  st.rearSensorError = 1;
  SensorErrorLines("=======================", " REAR-SENSOR ERROR(%d) \n", st.rearSensorError);
  return 0;
}

int AppUi1chRecordCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP(btn:%d)\n", msg.param1);
  // A positive button starts the recording; 0 or less pauses and leaves with {7, 0}.
  if (msg.param1 > 0) {
    // Recording with the front camera alone.
    CORVAD_INFO& info = Info();
    info.adasAlarm = 0;
    info.recordStatus = 1;
    info.eventStatus = 0;
    AppRecordStart(0, 0);
    return 0;
  }
  AppPowerWait(1000);
  return Leave(request, 7, 0);
}

int AppUiFirmwareUpgradeCheckPopup(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP\n");
  // The popup's button is not looked at: whatever the answer, the upgradeCheck value kept in the
  // state goes on as the parameter of the upgrade message.
  const int upgrade = St().upgradeCheck;
  AppDebug(0, "<<< Firmware-Upgrade:%x >>>\n", static_cast<unsigned>(upgrade));
  AppUiParamCommand(APP_MSG_ID_UI_FIRMWARE_UPGRADE, upgrade);
  return 0;
}

int AppUiNonFormatFreeFormatCheckPopup(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP(btn:%d)\n", msg.param1);
  if (msg.param1 > 0) {
    // The same message the format key combination sends, so both ways end in one handler.
    AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
    return 0;
  }
  // Declined: the card's status is set before the pause and the exit.
  AppDevices().sdSetStatus(0, 2);
  AppPowerWait(1000);
  return Leave(request, 7, 0);
}

int AppUiFormatSuccessCheckPopup(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP\n");
  AppPowerWait(1000);
  // Success leaves with subtype 11, while the failure popup below leaves with 0; that number is
  // the only difference between the two handlers.
  return Leave(request, 7, 11);
}

int AppUiFormatFailCheckPopup(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP\n");
  AppPowerWait(1000);
  return Leave(request, 7, 0);
}

int AppUiCalibrationDone(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CALIBRATION_DONE\n");
  AppDevices().sdNotification();
  return 0;
}

int AppUiCalibrationDoneRecordStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START\n");
  // Recording is not started here but through the message the GUI's own start uses.
  AppUiCommand(APP_MSG_ID_UI_RECORD_START_BY_GUI);
  return 0;
}
