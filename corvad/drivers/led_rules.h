// The lights' rule: one 100-ms cycle of the LED thread over the status the
// application set. Every 500 ms a blink step sets the three lights by the
// status mode, all blinking lights in the same phase; a park event raises
// the parking security light's dimming to its override value (255), which
// a later step or, after 3 s, the override timer takes back to the
// security mode. The dimming is applied only while the security mode is
// above 0 and only when it changed.
#pragma once

// Lights 5, 6 and 7 (microphone, recording, Wi-Fi).
constexpr int LED_LIGHTS = 3;
constexpr int LED_DIMMING_OVERRIDE = 255;

// What the application has set, as the cycle reads it.
struct LedStatus {
  int mode;
  int mic;   // above 0: on
  int wifi;  // above 0: on
  int securityMode;
  int recordMode;  // 0 drive, 1 park
  int dimming;     // the current dimming value
};

struct LedStep {
  bool setLights = false;
  int lights[LED_LIGHTS] = {0, 0, 0};  // 1 on
  int dimming = 0;                     // the dimming value after the cycle
  bool apply = false;                  // apply dimming to the security light
};

class LedRules {
 public:
  static constexpr int kBlinkMs = 500;
  static constexpr int kOverrideMs = 3000;

  explicit LedRules(int periodMs) : m_period(periodMs) {}

  // The thread's start: phase 1, nothing counted, securityMode taken as
  // applied.
  void Reset(int securityMode);
  // One cycle; enabled is the driver's enable flag.
  LedStep Cycle(const LedStatus& status, bool enabled);

 private:
  // The lights of one blink step; changes the phase and *dimming.
  void Blink(const LedStatus& s, int* lights, int* dimming);

  int m_period;
  int m_accumulated = 0;
  int m_phase = 1;
  int m_applied = 0;
  int m_overrideMs = 0;
};
