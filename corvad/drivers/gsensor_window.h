// The G-sensor's impact detection: the last 100 samples of each axis, the
// spread (maximum minus minimum) of each, and the impact state.
//
// A sample is evaluated once the window has been filled since the last
// reset, so the first evaluation comes with the 101st sample. An axis is
// triggered when its spread reaches its trigger. The first evaluation with
// a triggered axis is an event (First); while axes stay triggered, a new
// event (Repeat) follows each time three seconds have passed since the last
// one, and the evaluations in between are Cancel; an evaluation without a
// triggered axis returns to idle, so the next knock is an event at once.
#pragma once
#include <cstdint>

// One raw sample in counts (ten bits, 256 per g).
struct ACC {
  int32_t x;
  int32_t y;
  int32_t z;
};

// A sample in g.
struct ACC_GVALUE {
  float x;
  float y;
  float z;
};

class GsensorWindow {
 public:
  static constexpr int kSize = 100;
  static constexpr int kRepeatSeconds = 3;

  enum Outcome {
    kFilling,   // stored; the window is not full yet, nothing evaluated
    kUnarmed,   // evaluated; events are off
    kQuiet,     // evaluated; no axis triggered (back to idle)
    kFirst,     // an event after idle
    kCancel,    // triggered again before the next event is due
    kRepeat,    // triggered and the next event was due
  };

  // Everything back to the start: window, spreads, state.
  void Clear();
  // Empties the window (the driver was disabled); the impact state stays.
  void Restart();

  // Stores a sample and judges it against the triggers (counts). nowSec is
  // a clock of whole seconds that never goes back.
  Outcome Push(const ACC& sample, const int32_t trigger[3], int32_t eventEnable, int64_t nowSec);

  // Spread, minimum and maximum of each axis at the last evaluation.
  const int32_t* Gap() const { return m_gap; }
  const int32_t* Min() const { return m_min; }
  const int32_t* Max() const { return m_max; }
  // "Trig " and X/Y/Z or '-' per axis, of the last triggered evaluation.
  const char* Tag() const { return m_tag; }
  // 0 idle, 1 after an event.
  int State() const { return m_state; }

 private:
  ACC m_window[kSize] = {};
  int m_index = 0;
  bool m_filled = false;
  int32_t m_gap[3] = {0, 0, 0};
  int32_t m_min[3] = {0, 0, 0};
  int32_t m_max[3] = {0, 0, 0};
  char m_tag[12] = "Trig ---";
  int m_state = 0;
  int64_t m_deadline = 0;
};
