// The driver-assistance alarms: each warning the recorder reports while
// driving and recording (lane departure, forward collision, the car ahead
// moving off, a green light, rear collision) gives a 5-s alarm with its
// sound and light, chosen by the user's alarm settings of that kind. One
// alarm is active at a time: a repeat of its kind is skipped, another kind
// replaces it. The detection regions the user moves go to the recorder at
// once.
#pragma once

// Alarm kinds, also the values of CORVAD_INFO's alarm word.
enum AppAdasKind { APP_ADAS_NONE, APP_ADAS_LDWS, APP_ADAS_FCWS, APP_ADAS_STOP_GO, APP_ADAS_TLDS, APP_ADAS_RCWS };

// The alarm settings of a kind, read at every start and end: audio 1
// voice prompt, 2 ring, 3 ring then voice, other values none; display is
// only logged; led above 0 shows the alarm on the lights.
struct APP_ADAS_SETTINGS {
  int (*audio)(int kind);
  int (*display)(int kind);
  int (*led)(int kind);
};
// The settings store's getters.
APP_ADAS_SETTINGS AppAdasDefaultSettings();
// Puts other getters in place (tests); returns the ones that were.
APP_ADAS_SETTINGS AppSetAdasSettings(const APP_ADAS_SETTINGS& settings);
