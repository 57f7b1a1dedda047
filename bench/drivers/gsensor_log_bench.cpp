// The G-sensor's sampling with its text log on: the interval between two
// samples (mean and 99th percentile) while every sample goes to
// gsensorlog.txt, against the same run with the log off. The two alternate
// in short phases, so a burst of load on the machine falls on both.
// Target: with the log on, mean and p99 within 10 % of the log off.
//
//   drivers_gsensor_log_bench [seconds]     (12 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "drivers/driver_base.h"
#include "drivers/gsensor.h"
#include "drivers/log.h"
#include "log/bb_log.h"
#include "sim/temp_board.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxSamples = 1 << 16;
std::vector<int64_t> g_at(kMaxSamples);  // nanoseconds of each sample
std::atomic<size_t> g_count{0};

void OnSample() {
  size_t i = g_count.fetch_add(1);
  if (i < kMaxSamples) g_at[i] = Clock::now().time_since_epoch().count();
}

struct Figures {
  double meanMs = 0;
  double p99Ms = 0;
  size_t n = 0;
};

Figures Of(std::vector<double> ms) {
  Figures f;
  f.n = ms.size();
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  f.meanMs = sum / static_cast<double>(ms.size());
  f.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 12.0;
  if (seconds < 2) seconds = 12.0;
  const int phases = std::max(2, static_cast<int>(seconds)) & ~1;
  const auto phase = std::chrono::milliseconds(static_cast<int>(seconds * 1000 / phases));

  bb::LogSetSink([](const char*, size_t) {});
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  bb::sim::TempBoard board(options);

  auto log = std::make_shared<CLog>(20, "Log Driver", LOG_SOURCES{});
  log->GSensorEnable();
  bb::drv::testing::SetGsensorSampleObserver(&OnSample);
  auto gsensor = std::make_unique<CGsensor>(2, "Gsensor Driver");
  gsensor->Enable();
  gsensor->SetLogDrv(log);
  // The samples go to the log only once the impact window is full.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  std::vector<double> off, on;
  for (int p = 0; p < phases; ++p) {
    bool logging = p % 2 == 1;
    gsensor->SetLog(logging ? 1 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the switch
    size_t from = g_count.load();
    std::this_thread::sleep_for(phase);
    size_t to = std::min(g_count.load(), kMaxSamples);
    for (size_t i = from + 1; i < to; ++i) {
      (logging ? on : off).push_back(static_cast<double>(g_at[i] - g_at[i - 1]) / 1e6);
    }
  }
  gsensor->SetLog(0);
  bb::drv::testing::SetGsensorSampleObserver(nullptr);
  uint64_t dropped = log->DroppedLines();
  gsensor.reset();
  log.reset();
  bb::LogSetSink(nullptr);

  Figures a = Of(off), b = Of(on);
  if (a.n == 0 || b.n == 0) {
    std::printf("no samples taken\n");
    return 1;
  }
  double meanRatio = b.meanMs / a.meanMs;
  double p99Ratio = b.p99Ms / a.p99Ms;
  bool ok = meanRatio <= 1.10 && p99Ratio <= 1.10;
  std::printf("G-sensor sample interval, log off: mean %.3f ms, p99 %.3f ms (%zu intervals)\n", a.meanMs, a.p99Ms, a.n);
  std::printf("G-sensor sample interval, log on:  mean %.3f ms, p99 %.3f ms (%zu intervals, %llu lines dropped)\n",
              b.meanMs, b.p99Ms, b.n, static_cast<unsigned long long>(dropped));
  std::printf("ratio on/off: mean %.3f, p99 %.3f; target at most 1.10: %s\n", meanRatio, p99Ratio,
              ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
