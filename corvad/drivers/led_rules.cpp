/*
 * Turns one snapshot of the status into light values and a dimming decision, without touching the
 * hardware. Cycle adds up time and calls Blink once 500 ms have gathered, then runs the override
 * timer and compares the dimming with the value last applied. Phase, timers and that value carry
 * over between cycles, so Reset belongs at each thread start.
 */
#include "drivers/led_rules.h"

void LedRules::Reset(int securityMode) {
  m_accumulated = 0;
  m_phase = 1;
  m_applied = securityMode;
  m_overrideMs = 0;
}

void LedRules::Blink(const LedStatus& s, int* l, int* dimming) {
  const int mic = s.mic > 0 ? 1 : 0;
  const int wifi = s.wifi > 0 ? 1 : 0;
  auto set = [l](int a, int b, int c) {
    l[0] = a;
    l[1] = b;
    l[2] = c;
  };
  // The blinking lights of a step show the phase after it was inverted.
  auto blink = [this] { return m_phase = m_phase != 0 ? 0 : 1; };
  switch (s.mode) {
    case 0:
    case 4:
      set(0, 0, 0);
      break;
    case 1:
    case 3:
      set(1, 1, 1);
      break;
    case 2: {
      int b = blink();
      set(b, b, b);
      break;
    }
    case 5:
      blink();  // inverted without being shown
      set(mic, 1, wifi);
      *dimming = s.securityMode;
      break;
    case 6:
      set(mic, 0, wifi);
      *dimming = s.securityMode;
      break;
    case 8:
    case 10:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
      set(mic, blink(), wifi);
      if (s.recordMode == 1) {
        *dimming = LED_DIMMING_OVERRIDE;
        // Each such step restarts the timer, so the override cannot run out while one of these
        // modes lasts in park.
        m_overrideMs = 0;
      }
      break;
    case 18:
    case 19:
    case 20: {
      int b = blink();
      set(b, b, wifi);
      *dimming = s.securityMode;
      break;
    }
    case 21:
    case 22:
    case 29: {
      int b = blink();
      set(b, b, b);
      *dimming = s.securityMode;
      break;
    }
    case 25:
    case 26: {
      int b = blink();
      set(0, b, b);
      *dimming = s.securityMode;
      break;
    }
    case 27:
      // Factory mode alternates on its own use of the phase.
      if (m_phase != 0) {
        set(0, 1, 1);
        m_phase = 0;
      } else {
        set(1, 0, 0);
        m_phase = 1;
      }
      break;
    default:
      set(1, 0, 0);
      break;
  }
}

LedStep LedRules::Cycle(const LedStatus& s, bool enabled) {
  LedStep step;
  step.dimming = s.dimming;
  // After 500 ms or more disabled, the first enabled cycle is therefore a blink step.
  m_accumulated += m_period;  // also while disabled
  if (!enabled) return step;
  if (m_accumulated >= kBlinkMs) {
    Blink(s, step.lights, &step.dimming);
    step.setLights = true;
    m_accumulated = 0;
  }
  if (step.dimming == LED_DIMMING_OVERRIDE && s.recordMode == 1) {
    // With 100-ms cycles the raising cycle counts 100, the thirtieth reaches 3000, and the one
    // after it returns to the security mode.
    if (m_overrideMs >= kOverrideMs) {
      step.dimming = s.securityMode;
    } else {
      m_overrideMs += m_period;
    }
  }
  if (s.securityMode > 0 && step.dimming != m_applied) {
    m_applied = step.dimming;
    step.apply = true;
  }
  return step;
}
