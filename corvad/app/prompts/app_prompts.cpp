/*
 * Puts prompt requests through one gate and passes what gets through to the audio entries of
 * AppDevices(). The play variants meet in Request, which drops silent ones before
 * AppPlayWavRequest weighs the power-off flag, the settings and the volume test; unused prompt
 * slots carry -1. The direct plays skip that gate. The waits and the stop share StopWait, which
 * logs, runs the device call and then mutes if asked. Nothing is stored here: state, settings and
 * devices are looked up at each call.
 */
#include "app/prompts/app_prompts.h"

#include "app/devices/app_devices.h"
#include "app/prompts/app_wav_table.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "settings/settings.h"

namespace {

// The default branch catches every other stored value, so a setting of 4 gives Korean and not the
// French table that has that number in the enum.
int LanguageTable(int language) {
  switch (language) {
    case 1: return APP_WAV_ENG;
    case 2: return APP_WAV_CHI;
    case 3: return APP_WAV_JAP;
    default: return APP_WAV_KOR;
  }
}

// The family's order: the quick power-off first (logged by the gate), then
// a volume of 0 quietly, then the gate's settings test.
int Request(int id1, int id2, int id3, int volume, int priority) {
  if (AppGetState()->quickPowerOff == 0 && volume == 0) return 0;
  return AppPlayWavRequest(id1, id2, id3, volume, priority);
}

// The line must hold one %d, for mute. Muting comes after the call, so a wait is over before the
// speaker goes silent. The call's own answer is dropped, so the 1 does not tell how a wait ended.
int StopWait(const char* line, int mute, int (*call)()) {
  AppDebug(0, line, mute);
  call();
  if (mute != 0) AppDevices().speakerSetMute();
  return 1;
}

}  // namespace

const char* GetWavPathByIndex(int id) { return AppWavPath(LanguageTable(GetLanguageTypeValue()), id); }

int AppPlayWavRequest(int id1, int id2, int id3, int volume, int priority) {
  const APP_STATE* st = AppGetState();
  if (st->quickPowerOff != 0) {
    AppDebug(-1, "AppPlayWav Skipped. Set quick power off. id:%d, priority:%d\n", id1, priority);
    return 0;
  }
  // Before the settings are loaded the start-up prompts sound whatever is
  // stored; the volume test sounds whatever the user chose.
  bool may = IsSystemSettingLoad() == 0 || (GetSpeakerVolumeValue() > 0 && GetVoiceMentValue() > 0) ||
             st->volumeTest == 1;
  if (!may) {
    AppDebug(-1, "AppPlayWav(id:%d, volume:%d) load:%d, ment:%d, s-volume:%d\n", id1, volume, IsSystemSettingLoad(),
             GetVoiceMentValue(), GetSpeakerVolumeValue());
    return 0;
  }
  // Priority shrinks to a yes or no here: 1 and 5 ask for the same thing, 0 and -1 are both
  // ordinary. The volume is passed on as given, since the test for 0 sits in Request.
  AppDevices().audioPlay(id1, id2, id3, volume, priority > 0);
  return 1;
}

int AppPlayWav(int id, int priority) { return Request(id, -1, -1, AppDevices().speakerVolume(), priority); }

int AppPlayWavs(int id1, int id2, int id3, int priority) {
  return Request(id1, id2, id3, AppDevices().speakerVolume(), priority);
}

int AppPlayWavVolume(int id, int volume, int priority) { return Request(id, -1, -1, volume, priority); }

int AppPlayWavsVolume(int id1, int id2, int id3, int volume, int priority) {
  return Request(id1, id2, id3, volume, priority);
}

int AppPlayWavFiles(int id1, int id2, int id3, int volume, int priority) {
  return Request(id1, id2, id3, volume, priority);
}

void AppDirectPlayWav(int id) {
  APP_DEVICES dev = AppDevices();
  dev.audioDirectPlay(id, dev.speakerVolume());
}

void AppDirectPlayWav2(int id) { AppDevices().audioDirectPlay2(id); }

bool AppPlayBusy() { return AppDevices().audioBusy(); }

int AppPlayStopWait(int mute) {
  return StopWait("AppPlayStopWait - Mute:%d\n", mute, [] { return AppDevices().audioWait(APP_AUDIO_WAIT_END); });
}

int AppPowerOffPlayStopWait(int mute) {
  return StopWait("AppPowerOffPlayStopWait - Mute:%d\n", mute,
                  [] { return AppDevices().audioWait(APP_AUDIO_WAIT_POWER_OFF_END); });
}

int AppPlayStopNoWait(int mute) {
  // The stop's bool becomes an int only to fit the function type StopWait takes.
  return StopWait("AppPlayStopNoWait - Mute:%d\n", mute, [] { return AppDevices().audioStop() ? 1 : 0; });
}

int AppPlayStopWaitWithBatteryCheck(int mute) {
  return StopWait("AppPlayStopWait - Mute:%d\n", mute,
                  [] { return AppDevices().audioWait(APP_AUDIO_WAIT_END_OR_SUPPLY_LOST); });
}

int AppPlayWait() {
  AppDebug(0, "AppPlayWait\n");
  AppDevices().audioWait(APP_AUDIO_WAIT_PLAY);
  return 1;
}

// Hands back its own argument, not an answer from the device.
int AppPlayAutoMute(int on) {
  AppDevices().audioAutoMute(on);
  return on;
}

// A single id fills both ends of the range arguments; the mode tells the player how to read them.
int AppDeleteWav(int id) { return AppDevices().audioDelete(APP_AUDIO_DELETE_FIRST, id, id); }
int AppDeleteAllWav(int id) { return AppDevices().audioDelete(APP_AUDIO_DELETE_ALL, id, id); }
int AppDeleteRangeWav(int first, int last) { return AppDevices().audioDelete(APP_AUDIO_DELETE_RANGE, first, last); }
