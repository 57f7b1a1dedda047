// The simulated board's time scale (timer.h, TimerSimTimeScaleStart).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "board/board.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace {

int ReadTimeScale() {
  if (bb::board::Root().empty()) return 1;  // the device
  const char* v = std::getenv("BB_SIM_TIME_SCALE");
  if (v == nullptr || *v == '\0') return 1;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || n < 2) return 1;
  return n > 1000 ? 1000 : static_cast<int>(n);
}

// Moves the program's clock n milliseconds per real millisecond; the timer
// service then fires its expiries from this thread.
[[noreturn]] void DriveClock(bb::timer::testing::ManualClock* clock, int scale) {
  using namespace std::chrono;
  auto last = steady_clock::now();
  int64_t owedUs = 0;
  for (;;) {
    std::this_thread::sleep_for(milliseconds(2));
    auto now = steady_clock::now();
    owedUs += duration_cast<microseconds>(now - last).count() * scale;
    last = now;
    int64_t ms = owedUs / 1000;
    if (ms > 0) {
      clock->Advance(static_cast<uint64_t>(ms));
      owedUs -= ms * 1000;
    }
  }
}

}  // namespace

int TimerSimTimeScaleStart() {
  static const int scale = [] {
    int n = ReadTimeScale();
    if (n <= 1) return 1;
    // Started at the real time, so that deadlines already set stay right.
    auto* clock = new bb::timer::testing::ManualClock(Clock_GetSystemElapseMSEC());
    std::thread(DriveClock, clock, n).detach();
    return n;
  }();
  return scale;
}
