// The state machine's handlers of the settings, menu, playback and test
// messages (311-368), which come from the user interface and, for the
// volume test, from the phone app. Levels and volumes from either are
// checked before they reach a table or a driver.
#include <algorithm>
#include <ctime>
#include <mutex>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/gps/app_gps.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/park/app_park.h"
#include "app/phone/app_net_config.h"
#include "app/phone/app_wifi.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_correx.h"
#include "records/debug_mode.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// Carries out settings, menu, playback and test messages by writing the store, driving the devices
// through AppDevices and sending commands to the recorder or player. A handler returns 0 when it
// asks for no power-off; otherwise the POWER_OFF request is filled in and 1 is returned. Playback
// and the settings tree are entered and left in pairs that share playEnter, settingEnter and
// menuOn, and leaving them normally resumes recording in the mode recordMode still holds. The live
// volume and brightness tests change the driver alone, while the volume set test also stores its
// level.
constexpr int kWavInitSystem = 3;
constexpr int kWavVoiceOn = 30;
constexpr int kWavVoiceOff = 31;
constexpr int kWavSpeakerOn = 37;
constexpr int kWavSpeakerOff = 38;
constexpr int kWavFactory = 46;
constexpr int kWavRing = 47;
constexpr int kWavError = 51;

constexpr int kLedPlay = 19;
constexpr int kLedSetting = 20;

constexpr int kOffReasonPark = 3;
constexpr int kQuickOffPark = 19;
// What AppRecordStopDuplicateCheck is asked for by the resets of the
// settings (a request that may act over a stop left pending).
constexpr int kDuplicateCheckReset = 9;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
bool Drive() { return Info().recordMode == 0; }

// The request and the return value belong together: a handler that leaves returns this result
// directly, so 1 is never returned with the request unfilled.
int Leave(POWER_OFF* request, int command, int subtype) {
  *request = POWER_OFF{command, subtype};
  return 1;
}

void Log(const char* name) { AppDebug(1, "app Ui msg : %s\n", name); }
void Log(const char* name, int p) { AppDebug(1, "app Ui msg : %s - %d\n", name, p); }

// A setter, then the store's changed mark.
void Store(int (*setter)(int), int value) {
  setter(value);
  // The mark is set here and not by the callers. Handlers that call a setter directly, such as the
  // start screen and language ones, do not set it themselves.
  SetSettingUpdate();
}

// A volume for the speaker driver from the user interface: 0 to 100.
int Volume(int p) { return std::clamp(p, 0, 100); }

// The volume is set in both cases, so after a mute the driver holds 0 and not the previous level.
// Callers pass a value already clamped or taken from the settings table.
void SpeakerAt(int volume) {
  APP_DEVICES dev = AppDevices();
  if (volume > 0) {
    dev.speakerUnmute();
  } else {
    dev.speakerSetMute();
  }
  dev.speakerSetVolume(volume);
}

// Picture-in-picture changes need a recording with a rear camera.
bool PipChangeAllowed() {
  int rears = AppDevices().rearsConnected();
  // Both conditions are needed, and the log line shows which one failed: (1, 0) means recording
  // without a rear camera.
  if (Info().recordStatus == 1 && rears > 0) return true;
  AppDebug(-1, "[ERROR] Can't change pip.(%d, %d)\n", Info().recordStatus == 1 ? 1 : 0, rears);
  return false;
}

void GpsTimeSyncAgain() {
  // The flag in the state and the driver's own sync state are cleared together, so that neither
  // still counts the old time as synchronised.
  St().gpsTimeSynced = 0;
  AppDevices().gpsTimeSyncClear();
}

// Back to recording after playback or the settings tree.
void RecordAgain() { AppUiCommand(Drive() ? APP_MSG_ID_UI_DRIVE_START : APP_MSG_ID_UI_PARK_START); }

}  // namespace

// ---- sound settings ----

int AppUiVoiceSettingChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_VOICE_SETTING_CHANGE", msg.param1);
  APP_DEVICES dev = AppDevices();
  Store(SetVoiceRecordValue, msg.param1);
  const bool on = msg.param1 != 0;
  AppPlayWav(on ? kWavVoiceOn : kWavVoiceOff, 0);
  dev.micSetMute(!on);
  dev.ledSetMicStatus(on ? 1 : 0);
  {
    // The driver is changed first and then read back, so the record holds what the microphone
    // really has. The block releases the lock before the command is sent, and the record is
    // updated before the recorder is told to set its audio encoder.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    CORREX_INFO* rec = AppGetRecordInfo();
    rec->micVolume = static_cast<uint8_t>(dev.micVolume());
    rec->micMute = static_cast<uint8_t>(dev.micMute());
  }
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_AUDIO_ENCODER_SET);
  return 0;
}

int AppUiVoiceMentChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_VOICE_MENT_CHANGE", msg.param1);
  Store(SetVoiceMentValue, msg.param1);
  return 0;
}

int AppUiEventSoundChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_EVENT_SOUND_CHANGE", msg.param1);
  Store(SetEventSoundValue, msg.param1);
  return 0;
}

int AppUiEffectSoundChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_EFFECT_SOUND_CHANGE", msg.param1);
  Store(SetEffectSoundValue, msg.param1);
  return 0;
}

int AppUiSpeakerSettingChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE", msg.param1);
  APP_DEVICES dev = AppDevices();
  // Turning the speaker off stores 0 as the voice prompt setting; turning it on stores the value
  // from the message. The volume setting is not touched, which is why the other branch can bring
  // the old volume back.
  if (msg.param1 == 0) {
    dev.speakerSetMute();
    AppPlayWav(kWavSpeakerOff, 0);
    Store(SetVoiceMentValue, 0);
  } else {
    Store(SetVoiceMentValue, msg.param1);
    // Unmuting and restoring the stored volume come before the prompt, so the prompt is heard at
    // the user's level.
    dev.speakerUnmute();
    dev.speakerSetVolume(GetSpeakerVolumeValue());
    AppPlayWav(kWavSpeakerOn, 0);
  }
  return 0;
}

// ---- picture, list, clock, parking ----

int AppUiPipTypeChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_PIP_TYPE_CHANGE", msg.param1);
  // The check comes before the store, so a refused change leaves the setting as it was.
  if (!PipChangeAllowed()) return 0;
  Store(SetPIPTypeValue, msg.param1);
  AppRecordSetDisplay(99);
  return 0;
}

int AppUiPipPositionChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_PIP_POSITION_CHANGE", msg.param1);
  if (!PipChangeAllowed()) return 0;
  Store(SetPIPPosValue, msg.param1);
  AppRecordSetDisplay(95);
  return 0;
}

int AppUiStartScreenChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_START_SCREEN_CHANGE", msg.param1);
  if (!PipChangeAllowed()) return 0;
  // This writes the same setting as AppUiPipTypeChange, but without the changed mark.
  SetPIPTypeValue(msg.param1);
  AppRecordSetDisplay(99);
  return 0;
}

int AppUiPlayListTypeChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE", msg.param1);
  Store(SetPlayListTypeValue, msg.param1);
  return 0;
}

int AppUiTimeChange(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_TIME_CHANGE");
  APP_DEVICES dev = AppDevices();
  // The user set the board's clock: the chip takes it too.
  time_t now = Clock_GetSystemTime();
  std::tm utc{};
  // The chip is given UTC fields, so the time zone setting plays no part in what is written.
  gmtime_r(&now, &utc);
  dev.rtcSetSystemTime(&utc, 1);
  dev.rtcClearReset();
  AppDebug(0, "APP_MSG_ID_UI_TIME_CHANGE GPS Time Sync Retry. System Time is changed\n");
  // GPS time is synchronised again because the earlier sync no longer matches the clock the user
  // has just set.
  GpsTimeSyncAgain();
  return 0;
}

int AppUiParkoffChange(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_PARKOFF_CHANGE", msg.param1);
  Store(SetParkOffValue, msg.param1);
  // The value is read back from the store after being set. Switching park off while driving only
  // stores it; while parked it also asks for a quick power-off, since the device is in the very
  // mode being disabled.
  if (GetParkOffValue() > 0 && !Drive()) {
    AppSetRecordOffReason(kOffReasonPark);
    // The request is handed on to be filled in there, and 1 is returned only when that call gives
    // a nonzero result.
    if (AppSystemQuickPowerOff(1, Info().recordStatus, kQuickOffPark, request) != 0) return 1;
  }
  return 0;
}

int AppUiVoltageDisplayChange(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE", msg.param1);
  return 0;
}

int AppUiFormatAlarm(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_FORMAT_ALARM");
  return 0;
}

// ---- upgrades, reloads and resets ----

int AppUiMicomUpgradeDone(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_MICOM_UPGRADE_DONE");
  return Leave(request, 7, 0);
}

int AppUiApUpgradeDone(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_AP_UPGRADE_DONE");
  return Leave(request, 7, 0);
}

int AppUiLoadSetting(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_LOADSETTING");
  // Both values must be read before the reload replaces them. They are what the zone comparison
  // and the park time-out check below work from.
  const unsigned parkOff = static_cast<unsigned>(GetParkOffTimeValue());
  const int zone = GetNetTimeZoneSettingValue();
  AppNewSettingApply(0);
  // A changed zone calls for a new GPS time sync; an unchanged one keeps the current sync. The log
  // line prints the old zone.
  if (GetNetTimeZoneSettingValue() != zone) {
    AppDebug(0, "APP_MSG_ID_UI_LOADSETTING GPS Time Sync Retry. GMT Time Zone is changed(%d)\n", zone);
    GpsTimeSyncAgain();
  }
  // The old park-off time is passed so that the check can compare it with the newly loaded one.
  AppCheckParkTimeoutReset(Info().recordMode, parkOff);
  return 0;
}

int AppUiSettingInit(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_SETTING_INIT");
  // The time zone survives the reset: it is read before the defaults overwrite the store and put
  // back afterwards. The save to the card follows, so the card's copy holds the defaults with the
  // user's zone; without it a later load from the card could bring the old settings back.
  const int zone = GetNetTimeZoneSettingValue();
  AppClearUserNetConfig();
  MakeDefaultSetting();
  SetNetTimeZoneSettingValue(zone);
  if (AppDevices().sdReady(0) > 0) SettingSave(1);
  return Leave(request, 7, 0);
}

int AppUiSettingReset(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_SETTING_RESET");
  return Leave(request, 7, 12);
}

int AppUiSettingFactoryReset(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_SETTING_FACTORY_RESET");
  AppPlayWav(kWavInitSystem, 0);
  AppPowerWait(1000);
  // There are three outcomes. A positive result hands over to the card format and returns 0.
  // Otherwise a nonzero duplicate check leaves at once, and a zero result returns 0 while a stop
  // is awaited.
  if (AppFactoryReset() > 0) {
    AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
    return 0;
  }
  if (AppRecordStopDuplicateCheck(kDuplicateCheckReset) != 0) return Leave(request, 7, 12);
  AppDebug(0, ">>>>> wait for stopping(APP_MSG_ID_UI_SETTING_FACTORY_RESET) <<<<<\n");
  return 0;
}

// ---- Wi-Fi, the debug-mode record ----

int AppUiWifiOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_WIFI_ON");
  // Wi-Fi is switched by the user only during drive recording; in any other state the error sound
  // is the only effect.
  if (Info().recordStatus == 1 && Drive()) {
    // The user's choice is recorded only when the switch succeeds, so wifiUserOn does not claim a
    // change that was refused.
    if (AppWIFIOnOff(1, 1, 0) > 0) Info().wifiUserOn = 1;
  } else {
    AppPlayWav(kWavError, 0);
  }
  return 0;
}

int AppUiWifiOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_WIFI_OFF");
  if (Info().recordStatus == 1 && Drive()) {
    if (AppWIFIOnOff(0, 1, 1) > 0) Info().wifiUserOn = 0;
  } else {
    AppPlayWav(kWavError, 0);
  }
  return 0;
}

int AppUiSystemResetDebugMode(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  Log("APP_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE");
  DEBUG_MODE mode{};  // zeros when the record did not come
  // The record is taken into a local copy first, so the lock is held only for the assignment into
  // the shared info.
  AppUiTakeRecord(msg, &mode, sizeof mode);
  {
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    Info().debugMode = mode;
  }
  // This runs after the new mode is in place, so the debug output is set from it even before the
  // restart.
  AppDebugSet();
  return Leave(request, 7, 12);
}

// ---- playback, settings tree and menus ----

int AppUiEnterPlay(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_PLAY(%d)\n", Info().playEnter);
  APP_DEVICES dev = AppDevices();
  // Prompts are stopped and speaker control is given up before playback begins; AppUiExitPlay
  // takes it back. The battery monitor is also off until then.
  AppPlayStopNoWait(0);
  dev.audioSpeakerControl(0);
  Info().playEnter = 1;
  dev.batteryMonitorDisable();
  dev.ledSetStatusMode(kLedPlay);
  AppWIFIOnOff(0, 0, 0);
  return 0;
}

int AppUiExitPlay(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_EXIT_PLAY(setting:%d, menuOn:%d)\n", Info().playEnter, msg.param1);
  APP_DEVICES dev = AppDevices();
  // Only the low byte is kept: 257 becomes 1 and 256 becomes 0.
  Info().menuOn = static_cast<uint8_t>(msg.param1 & 0xff);
  Info().playEnter = 0;
  dev.audioSpeakerControl(1);
  dev.batteryMonitorEnable();
  // Recording is requested last, after the flags and devices are back. recordMode is not changed
  // by playback, so it still says whether drive or park is to resume.
  RecordAgain();
  return 0;
}

int AppUiEnterPlayInSetting(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING(%d)\n", Info().settingEnter);
  APP_DEVICES dev = AppDevices();
  AppPlayStopNoWait(0);
  // The battery monitor is not touched here because AppUiEnterSetting has already turned it off
  // for the settings tree.
  dev.audioSpeakerControl(0);
  Info().settingEnter = 1;
  dev.ledSetStatusMode(kLedSetting);
  AppWIFIOnOff(0, 0, 0);
  return 0;
}

int AppUiEnterSetting(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_SETTING(%d)\n", Info().settingEnter);
  APP_DEVICES dev = AppDevices();
  // This undoes the 0 left by AppUiEnterPlayInSetting, so coming back from playback to the
  // settings tree restores the speaker. ExitSetting does not do it.
  dev.audioSpeakerControl(1);
  dev.batteryMonitorDisable();
  Info().settingEnter = 1;
  // The settings are written to the card on entry, and only when it is ready.
  if (dev.sdReady(0) > 0) SettingSave(1);
  dev.ledSetStatusMode(kLedSetting);
  AppWIFIOnOff(0, 0, 0);
  return 0;
}

namespace {
// The shared part of both ways out of the settings tree. It does not resume recording, so each
// caller decides that.
void ExitSetting(const char* name, const SYSTEM_MESSAGE& msg) {
  AppDebug(1, "app Ui msg : %s(setting:%d, menuOn:%d)\n", name, Info().settingEnter, msg.param1);
  Info().menuOn = static_cast<uint8_t>(msg.param1 & 0xff);
  Info().settingEnter = 0;
  AppDevices().batteryMonitorEnable();
}
}  // namespace

int AppUiExitSetting(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  ExitSetting("APP_MSG_ID_UI_EXIT_SETTING", msg);
  RecordAgain();
  return 0;
}

// Leaves the settings tree without a start request, unlike AppUiExitSetting.
int AppUiExitSettingLive(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  ExitSetting("APP_MSG_ID_UI_EXIT_SETTING", msg);
  return 0;
}

int AppUiEnterMenu(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(3, "app Ui msg : APP_MSG_ID_UI_ENTER_MENU\n");
  // Pairs with AppUiExitMenu, which enables the monitor again; the menu handlers leave the
  // recording and the other devices alone.
  AppDevices().batteryMonitorDisable();
  return 0;
}

int AppUiEnterMenuUpdate(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(3, "app Ui msg : APP_MSG_ID_UI_ENTER_MENU_UPDATE\n");
  AppDevices().batteryMonitorEnableUpdate();
  return 0;
}

int AppUiExitMenu(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(3, "app Ui msg : APP_MSG_ID_UI_EXIT_MENU\n");
  AppDevices().batteryMonitorEnable();
  return 0;
}

int AppUiPlayDecoderStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_PLAY_DECODER_START");
  AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_DECODER_START);
  return 0;
}

int AppUiPlayDecoderStop(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_PLAY_DECODER_STOP");
  AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_DECODER_STOP);
  return 0;
}

// ---- speaker, volume and brightness tests ----

int AppUiSpeakerTest(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_SPEAKER_TEST");
  APP_DEVICES dev = AppDevices();
  dev.audioPlay(kWavFactory, -1, -1, dev.speakerVolume(), false);
  return 0;
}

int AppUiSpeakerVolumeTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME_TEST(volume:%d)\n", msg.param1);
  APP_DEVICES dev = AppDevices();
  // The clamped volume goes to the driver without changing the mute state, and nothing is stored.
  // A request for 130 is tried at 100.
  dev.speakerSetVolumeWithoutMute(Volume(msg.param1));
  // Whatever is playing is cut off first, so the ring is heard at once at the new volume.
  dev.audioStop();
  AppPlayWav(kWavRing, 0);
  return 0;
}

int AppUiSpeakerVolume(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME(volume:%d)\n", msg.param1);
  SpeakerAt(Volume(msg.param1));
  return 0;
}

int AppUiSpeakerVolumeSetTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Store(SetSpeakerVolumeSettingValue, msg.param1);
  // The message carries a setting level, not a volume, so the driver's value is read back from the
  // store. The log line shows both as level/volume.
  const int v = GetSpeakerVolumeValue();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST(volume:%d/%d)\n", msg.param1, v);
  SpeakerAt(v);
  AppPlayWav(kWavRing, 0);
  // The speed-camera alerts are given their settings again because the stored volume has changed.
  AppSafecamSettingApply();
  return 0;
}

int AppUiNetworkVolumeTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  const int v = GetSpeakerVolumeValueParam(msg.param1);
  // A level from the phone app may have no entry. It is refused before the test flag or the driver
  // is touched, so there is nothing to undo.
  if (v < 0) {
    AppDebug(-1, "APP_MSG_ID_UI_NETWORK_VOLUME_TEST - level %d has no volume\n", msg.param1);
    return 0;
  }
  APP_DEVICES dev = AppDevices();
  APP_STATE& st = St();
  // The flag goes up before the ring is queued and stays up until it ends. A volume of 0 is played
  // without the flag.
  if (v > 0) st.volumeTest = 1;
  const int saved = dev.speakerVolume();
  dev.speakerSetVolume(v);
  AppPlayWav(kWavRing, 1);
  // The ring goes ahead of any waiting prompts; the state machine waits
  // for it alone, not for the whole queue.
  dev.audioWait(APP_AUDIO_WAIT_HEAD_END);
  // The wait above keeps this from cutting the test short: with 60 set and a test at 80, the
  // driver goes to 80, the ring ends, and 60 returns. The store is never changed.
  dev.speakerSetVolume(saved);
  st.volumeTest = 0;
  return 0;
}

int AppUiLiveOnTest(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_LIVE_ON_TEST");
  return 0;
}

int AppUiLiveOffTest(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_LIVE_OFF_TEST");
  return 0;
}

int AppUiLiveBrightnessTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST(brightness:%d)\n", msg.param1);
  const int b = GetLCDBrightnessValueParam(msg.param1);
  // A negative result means the level has no brightness, and the display is left as it is.
  if (b >= 0) {
    AppDevices().lcdTurnOn();
    AppDevices().lcdSetBrightness(b);
  }
  return 0;
}

int AppUiLiveBrightnessStepTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Log("APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST", msg.param1);
  AppDevices().lcdTurnOn();
  // The value is a direct brightness and not a level, so it only needs the 0 to 100 clamp: -5
  // becomes 0.
  AppDevices().lcdSetBrightness(Volume(msg.param1));
  return 0;
}

int AppUiLdwsAngleTest(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LDWS_ANGLE_TEST(angle:%x)\n", static_cast<unsigned>(msg.param1));
  return 0;
}

int AppUiLanguageSave(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LANGUAGE_SAVE(lang:%d)\n", msg.param1);
  SetLanguageTypeValue(msg.param1);
  return 0;
}

// ---- live view and the recording preview ----

int AppUiFrontLiveOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_FRONT_LIVE_ON");
  // Front and rear differ only in this argument, 1 here and -1 for the rear. Switching off takes
  // no argument, so both off handlers make the same call.
  AppRecordLiveOn(1);
  return 0;
}

int AppUiFrontLiveOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_FRONT_LIVE_OFF");
  AppRecordLiveOff();
  return 0;
}

int AppUiRearLiveOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_REAR_LIVE_ON");
  AppRecordLiveOn(-1);
  return 0;
}

int AppUiRearLiveOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Log("APP_MSG_ID_UI_REAR_LIVE_OFF");
  AppRecordLiveOff();
  return 0;
}

int AppUiRecordPreviewOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppRecordSetPreview(1);
  return 0;
}

int AppUiRecordPreviewOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppRecordSetPreview(0);
  return 0;
}
