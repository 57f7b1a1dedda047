/*
 * Answers elapsed time from NowMs, the clock the timer service sets its deadlines by, and wall
 * time from the board in microseconds. The two g_manual variables are shared with ManualClock,
 * which stores the time before raising the flag.
 */
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include "board/board.h"
#include "timer/timer.h"
#include "timer/timer_internal.h"

namespace bb::timer::internal {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualNowMs{0};

uint64_t RealNowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace bb::timer::internal

uint64_t Clock_GetSystemElapseMSEC() { return bb::timer::internal::NowMs(); }

uint64_t Clock_GetSystemElapseSEC() { return bb::timer::internal::NowMs() / 1000; }

time_t Clock_GetSystemTime() {
  int64_t us = bb::board::WallClockUs();
  int64_t s = us / 1000000;
  // Division truncates towards zero: -1500000 us gives -1, corrected to -2.
  if (us % 1000000 < 0) --s;  // floor for times before the epoch
  return static_cast<time_t>(s);
}

int Clock_GetSystemTimeTM(struct tm* out) {
  if (out == nullptr) return -1;
  time_t now = Clock_GetSystemTime();
  return localtime_r(&now, out) != nullptr ? 0 : -1;
}

int Clock_SetSystemTime(time_t seconds) {
  // Keeps the multiplication by 1000000 below from overflowing.
  constexpr int64_t kMax = INT64_MAX / 1000000;
  if (seconds > kMax || seconds < -kMax) return -1;
  return bb::board::SetWallClockUs(static_cast<int64_t>(seconds) * 1000000);
}
