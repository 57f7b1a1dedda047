// Shared between the timer service and the clocks: which monotonic clock
// is in force.
#pragma once
#include <atomic>
#include <cstdint>

namespace bb::timer::internal {

// True while a testing::ManualClock is installed; its time is ManualNowMs.
extern std::atomic<bool> g_manual;
extern std::atomic<uint64_t> g_manualNowMs;

// CLOCK_MONOTONIC in milliseconds (the clock std::chrono::steady_clock reads).
uint64_t RealNowMs();

inline uint64_t NowMs() { return g_manual.load() ? g_manualNowMs.load() : RealNowMs(); }

}  // namespace bb::timer::internal
