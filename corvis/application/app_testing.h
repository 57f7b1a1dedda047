// Hooks of the screens for tests: the wall clock they read and set, and
// their random numbers. Product code never sets them; null restores the
// board's clock and the C library's generator.
#pragma once
#include <ctime>
#include <functional>

namespace corvis::testing {

void SetWallClock(std::function<time_t()> read, std::function<int(time_t)> set = nullptr);
void SetRandom(std::function<long()> next);

}  // namespace corvis::testing
