// Manual monotonic clock for unit tests of the timer service and of code
// that runs on its timers.
//
//   bb::timer::testing::ManualClock clock;     // installed from here on
//   TimerInit("App", 41, AppTimerCallback);
//   StartTimer(23, 4 * 3600 * 1000);
//   clock.Advance(4 * 3600 * 1000);            // timer 23 fires once, now
//   TimerDestroy();
//   // clock goes out of scope: the real clock is back
//
// While a ManualClock exists, Clock_GetSystemElapseMSEC/SEC return its time
// and the service thread dispatches nothing: time moves only by Advance,
// which runs every expiry that falls within the advanced span synchronously
// on the calling thread, in deadline order (equal deadlines: lower id
// first). Before each expiry the clock is set to that expiry's deadline, so
// a callback reads the time it was due, and timers it starts or restarts
// count from there; expiries those timers reach within the span run in the
// same Advance. When Advance returns, the clock stands at the target and no
// expiry at or before it is left pending. A periodic timer therefore fires
// exactly span/period times, whatever the step sizes.
//
// Rules: one ManualClock at a time; create it before starting timers and
// destroy it after TimerDestroy (deadlines are kept in the clock's own
// milliseconds); call Advance from one thread at a time and never from
// inside a timer callback. Other threads may start and kill timers while an
// Advance runs; KillTimer from another thread waits for a callback of that
// timer that Advance is running, as it does for the service thread.
// The wall clock (Clock_GetSystemTime...) is not affected.
#pragma once
#include <cstdint>

namespace bb::timer::testing {

class ManualClock {
 public:
  explicit ManualClock(uint64_t startMs = 1000);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  uint64_t NowMs() const;
  // Moves the clock forward by ms, firing every expiry on the way.
  void Advance(uint64_t ms);
  // Moves the clock to the next pending deadline and fires what is due
  // there. Returns false (and leaves the clock) when no timer runs.
  bool AdvanceToNextExpiry();
};

}  // namespace bb::timer::testing
