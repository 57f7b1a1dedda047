/*
 * Averages the last ten readings and moves between the steps normal, display off, hot and powered
 * off. Cycle keeps the average, carries out a reset request and then lets Steps compare the
 * average with the limits. A threshold has to hold for longer than its wait before the step
 * changes, and the answer is a set of bits that the caller posts. Steps and timers are plain
 * members, so Cycle belongs to one thread; limits and switches are atomics that others may write.
 */
#include "drivers/temp_rules.h"

#include <cstdio>

namespace {
const char kDashes[] = "--------------------------------------------------";
// Indices into limits, in the order SetLimits writes them. The At suffix keeps two of them from
// being hidden by the class's own kPowerOff and kLcdOff inside its methods.
enum { kPowerOn, kPowerOffAt, kLcdOn, kLcdOffAt, kClockDown, kClockUp, kTempWait, kLcdWait, kClkWait };
}  // namespace

void TempRules::Event(int t, int from, const char* to) {
  log_(-1, DRV_RED "%s" DRV_END "\n", kDashes);
  log_(-1, DRV_RED "[EVENT] temp(%d'C) step %d -> %s" DRV_END "\n", t, from, to);
  log_(-1, DRV_RED "%s" DRV_END "\n", kDashes);
}

void TempRules::SetLimits(const TEMP_INFO& info) {
  const int32_t v[9] = {info.powerOn, info.powerOff, info.lcdOn,   info.lcdOff, info.clockDown,
                        info.clockUp, info.tempWait, info.lcdWait, info.clkWait};
  for (int i = 0; i < 9; ++i) limits[i] = v[i];
}

TEMP_INFO TempRules::Limits() const {
  return TEMP_INFO{limits[0], limits[1], limits[2], limits[3], limits[4],
                   limits[5], limits[6], limits[7], limits[8], 0};
}

// Waits are compared with greater-than: at 71 degrees, one-second cycles and a 60000 ms wait, the
// 60th cycle does nothing and the 61st, at 61000 ms, switches the display off.
unsigned TempRules::Steps(int t, int ms) {
  unsigned act = 0;
  const int powerOn = limits[kPowerOn];
  const int powerOff = limits[kPowerOffAt];
  const int lcdOn = limits[kLcdOn];
  const int lcdOff = limits[kLcdOffAt];
  const int tempWait = limits[kTempWait];
  const int lcdWait = limits[kLcdWait];
  const bool on = events != 0;

  // Once powered off, the display rules are not looked at; a cycle at or above powerOn restarts
  // the wait.
  if (step_ == kPowerOff) {
    // Only the way back from a heat power-off.
    if (!on) return 0;
    if (powerOn > 0 && t < powerOn) {
      powerMs_ += ms;
      if (powerMs_ > tempWait) {
        Event(t, kPowerOff, "TEMP_STEP_POWER_ON");
        act |= kPostPowerOn;
        step_ = kNormal;
        ClearTimes();
      }
    } else {
      powerMs_ = 0;
    }
    return act;
  }

  if (powerOff > 0 && t > powerOff) {
    powerMs_ += ms;
    // Entering one temperature range drops the time gathered in the others, so each wait must be
    // unbroken.
    lcdOffMs_ = normalMs_ = 0;
    if (powerMs_ > tempWait) {
      if (step_ == kNormal && on) {
        Event(t, kNormal, "TEMP_STEP_LCD_OFF");
        act |= kPostLcdOff;
      }
      // With events off, or a reset requested since Cycle cleared the last one, no power-off is
      // posted. The hot step stays open, so another full wait above the limit can still power off.
      if (on && resetRequest == 0) {
        Event(t, step_, "TEMP_STEP_POWER_OFF");
        act |= kPostPowerOff;
        step_ = kPowerOff;
      } else {
        step_ = kHotEventsOff;
      }
      ClearTimes();
    }
  } else if (lcdOff > 0 && t > lcdOff) {
    lcdOffMs_ += ms;
    powerMs_ = normalMs_ = 0;
    if (lcdOffMs_ > lcdWait) {
      if (step_ == kNormal && on) {
        Event(t, kNormal, "TEMP_STEP_LCD_OFF");
        act |= kPostLcdOff;
      }
      step_ = kLcdOff;
      ClearTimes();
    }
  } else if (lcdOn > 0 && t < lcdOn) {
    if (step_ == kNormal) {
      ClearTimes();
    } else {
      normalMs_ += ms;
      powerMs_ = lcdOffMs_ = 0;
      if (normalMs_ > lcdWait) {
        if (on) {
          Event(t, step_, "TEMP_STEP_NORMAL");
          act |= kPostClear;
        }
        step_ = kNormal;
        ClearTimes();
      }
    }
  } else {
    // Between the limits, 65 to 70 inclusive by default, the step stays and all waits restart,
    // which keeps the display from flickering around one threshold.
    ClearTimes();
  }
  return act;
}

unsigned TempRules::Cycle(int reading, int ms, bool enabled) {
  int r = reading < 0 ? 0 : reading;
  if (stored_ < 10) {
    ring_[index_++] = r;
    ++stored_;
  } else {
    // From the eleventh reading on the average counts, read once a second.
    period = 1000;
    valid = 1;
    // After the tenth reading index_ is 10, one past the ring, so it must wrap before the write.
    if (index_ > 9) index_ = 0;
    ring_[index_++] = r;
  }
  if (valid != 0) {
    int sum = 0;
    for (int v : ring_) sum += v;
    // Integer division drops the fraction: a sum of 709 gives 70, which is not above a limit of
    // 70.
    average = sum / 10;
  }
  // Leaves before the reset is handled, so a request raised while disabled waits for the first
  // enabled cycle.
  if (!enabled) return 0;

  if (resetRequest != 0) {
    ClearTimes();
    // The powered-off step would only watch for cooling; from the hot step the limits are judged
    // afresh and a power-off can be posted again.
    if (step_ == kPowerOff) step_ = kHotEventsOff;
    resetRequest = 0;
    log_(-1, "Reset TEMP step\n");
  }
  unsigned act = valid != 0 ? Steps(average, ms) : 0;
  log_(3, "event:%d, valid:%d, (adc = %d, %dmV, %d C) %d %d %d %d %d %d\n", events.load(), valid.load(), r, 0,
      average.load(), normalMs_, lcdOffMs_, 0, 0, powerMs_, step_);
  return act;
}
