// Start and end of the driver-assistance alarms (298-309 and the end
// timers 4-8, whose expiries post the end messages).
#include "app/adas/app_adas.h"

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_thread_handlers.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// Counted from the warning that started the alarm; a skipped repeat does not extend it.
constexpr int kAlarmMs = 5000;
constexpr int kWavRing = 47;

// One row per alarm kind, indexed by the APP_ADAS value itself, so the rows must keep the enum's
// order. Row 0 stays empty because APP_ADAS_NONE is never started.
struct Kind {
  const char* function;  // in the refusal and replacement lines
  const char* message;   // in the message lines
  // Each kind has its own timer, so the end of a replaced alarm can be killed without touching the
  // new one.
  int endTimer;
  int ledMode;
  int prompt;
  // The lane departure line does not use this: Start logs it at level 1 directly.
  int startLogLevel;
};

// By kind, 1 to 5.
constexpr Kind kKinds[] = {
    {},
    {"LDWS", "LDWS", APP_TIMER_ID_LDWS_TIMEOUT, 16, 18, 1},
    {"FCWS", "FCWS", APP_TIMER_ID_FCWS_TIMEOUT, 15, 17, 1},
    {"STOP&GO", "STOP_GO", APP_TIMER_ID_STOP_GO_TIMEOUT, 17, 19, 1},
    {"SIGNAL", "TLDS", APP_TIMER_ID_TLDS_TIMEOUT, 15, 189, 0},
    {"RCWS", "RCWS", APP_TIMER_ID_RCWS_TIMEOUT, 15, 190, 0},
};

// Guards the lookup of the replaced alarm: an alarm word of 0 or above 5 must not index kKinds.
bool IsKind(int k) { return k >= APP_ADAS_LDWS && k <= APP_ADAS_RCWS; }

APP_ADAS_SETTINGS g_settings = AppAdasDefaultSettings();

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

// An audio value outside 1 to 3 makes no sound, but the alarm still becomes active and runs its
// full time.
void Sound(const Kind& k, int audio) {
  switch (audio) {
    case 1: AppPlayWav(k.prompt, 1); break;
    case 2: AppPlayWav(kWavRing, 1); break;
    case 3: AppPlayWavs(kWavRing, k.prompt, -1, 1); break;
    default: break;
  }
}

// side: "LEFT" or "RIGHT" for a lane departure, else null.
int Start(int kind, const char* side) {
  const Kind& k = kKinds[kind];
  CORVAD_INFO& info = Info();
  // Both refusals return before the alarm word or a timer is touched, so a refused warning leaves
  // an active alarm as it was.
  if (info.recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already record is stopped. %s warning is cancel.\n", k.function);
    return 0;
  }
  if (info.recordMode != 0) {
    AppDebug(-1, "[ERROR] Record mode is Park. park record did not support %s.\n", k.function);
    return 0;
  }
  // With FCWS (2) active, an LDWS (1) warning kills the FCWS timer, logs the replacement and then
  // starts like a first alarm. A second FCWS warning returns before the settings are read.
  int active = info.adasAlarm;
  if (active == kind) {
    // The running alarm keeps its end.
    AppDebug(-1, "[ERROR] Already %s is started. repeat warning skip.\n", k.function);
    return 0;
  }
  if (IsKind(active)) {
    // The replaced alarm's end is always killed: left running it would
    // end the new alarm early and take its light away.
    const Kind& a = kKinds[active];
    KillTimer(a.endTimer);
    AppDebug(-1, "[ERROR] Already %s is started. stop %s and start %s.\n", a.function, a.function, k.function);
  }
  int audio = g_settings.audio(kind);
  int display = g_settings.display(kind);
  int led = g_settings.led(kind);
  if (side != nullptr) {
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LDWS_%s audio:%d, display:%d, led:%d\n", side, audio, display, led);
  } else {
    AppDebug(k.startLogLevel, "app Ui msg : APP_MSG_ID_UI_%s. audio:%d, display:%d, led:%d\n", k.message, audio,
             display, led);
  }
  info.adasAlarm = kind;
  if (led > 0) AppDevices().ledSetStatusMode(k.ledMode);
  Sound(k, audio);
  // The expiry posts this kind's end message, which reaches End and clears the alarm word.
  StartTimer(k.endTimer, kAlarmMs);
  return 0;
}

// The light goes back to what the recording shows.
void LightBack() {
  // Any status outside 0 to 3 leaves the lights unchanged.
  switch (Info().eventStatus) {
    case 0: AppRecordEventLEDClear(); break;
    case 1: AppDevices().ledSetStatusMode(8); break;   // G-sensor event
    case 2: AppDevices().ledSetStatusMode(12); break;  // motion event
    case 3: AppDevices().ledSetStatusMode(10); break;  // manual event
    default: break;
  }
}

// Clears the alarm word without comparing it with kind, so it relies on Start having killed the
// timer of a replaced alarm.
int End(int kind) {
  const Kind& k = kKinds[kind];
  int display = g_settings.display(kind);
  int led = g_settings.led(kind);
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_%s_END, display:%d, led:%d\n", k.message, display, led);
  Info().adasAlarm = APP_ADAS_NONE;
  if (led > 0) LightBack();
  return 0;
}

}  // namespace

APP_ADAS_SETTINGS AppAdasDefaultSettings() { return {GetAdasAudioAlarm, GetAdasDisplayAlarm, GetAdasLEDAlarm}; }

// Start and End call the getters without testing them, so all three must be set.
APP_ADAS_SETTINGS AppSetAdasSettings(const APP_ADAS_SETTINGS& settings) {
  APP_ADAS_SETTINGS old = g_settings;
  g_settings = settings;
  return old;
}

// One handler serves both lane messages, and any id but the left one counts as RIGHT. The side
// changes only the log line; light, prompt and timer are the same.
int AppUiLdws(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return Start(APP_ADAS_LDWS, msg.id == APP_MSG_ID_UI_LDWS_LEFT ? "LEFT" : "RIGHT");
}
int AppUiFcws(const SYSTEM_MESSAGE&, POWER_OFF*) { return Start(APP_ADAS_FCWS, nullptr); }
int AppUiStopGo(const SYSTEM_MESSAGE&, POWER_OFF*) { return Start(APP_ADAS_STOP_GO, nullptr); }
int AppUiTlds(const SYSTEM_MESSAGE&, POWER_OFF*) { return Start(APP_ADAS_TLDS, nullptr); }
int AppUiRcws(const SYSTEM_MESSAGE&, POWER_OFF*) { return Start(APP_ADAS_RCWS, nullptr); }

int AppUiLdwsEnd(const SYSTEM_MESSAGE&, POWER_OFF*) { return End(APP_ADAS_LDWS); }
int AppUiFcwsEnd(const SYSTEM_MESSAGE&, POWER_OFF*) { return End(APP_ADAS_FCWS); }
int AppUiStopGoEnd(const SYSTEM_MESSAGE&, POWER_OFF*) { return End(APP_ADAS_STOP_GO); }
int AppUiTldsEnd(const SYSTEM_MESSAGE&, POWER_OFF*) { return End(APP_ADAS_TLDS); }
int AppUiRcwsEnd(const SYSTEM_MESSAGE&, POWER_OFF*) { return End(APP_ADAS_RCWS); }
