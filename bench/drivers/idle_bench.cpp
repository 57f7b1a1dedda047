// Idle cost of the driver framework: the context switches per second of a
// process whose drivers all run idle (nothing recorded, nothing pressed),
// against the floor the drivers must keep, measured in the same run: one
// thread per driver, each waking at the period its driver must poll at
// (the accelerometer every 10 ms, the supply monitor every 50 ms, keys,
// lights and the card's events every 100 ms, the rear camera every 300 ms,
// the once-a-second drivers and the watchdog). One thread waking every
// 10 ms, the accelerometer's floor alone, is printed beside it. Target:
// within 1.3x of the drivers' own floor. The last line holds the ratios and
// the target; the exit status is 1 on a miss.
//
//   drivers_idle_bench [seconds]     (3 by default)
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "drivers/device_drv.h"
#include "drivers/driver_base.h"
#include "log/bb_log.h"
#include "sim/temp_board.h"

namespace {

constexpr double kTarget = 1.3;

// Voluntary and involuntary switches of every thread of this process.
long ContextSwitches() {
  long total = 0;
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return 0;
  while (struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/status");
    std::string line;
    while (std::getline(f, line)) {
      if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) total += std::atol(line.c_str() + 24);
      if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0) total += std::atol(line.c_str() + 27);
    }
  }
  ::closedir(d);
  return total;
}

double Rate(double seconds) {
  long before = ContextSwitches();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return static_cast<double>(ContextSwitches() - before) / seconds;
}

// The rate of threads that each only wake at their period.
double Rate(double seconds, std::initializer_list<int> periodsMs) {
  std::atomic<bool> run{true};
  std::vector<std::thread> threads;
  for (int ms : periodsMs) {
    threads.emplace_back([&run, ms] {
      while (run.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double rate = Rate(seconds);
  run = false;
  for (auto& t : threads) t.join();
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (seconds <= 0) seconds = 3.0;
  bb::LogSetSink([](const char*, size_t) {});  // the drivers' start-up lines
  bb::sim::TempBoard board;

  // The framework: the registry's drivers, idle.
  DeviceDrvInit();
  // Past the start-up: the supply monitor fills its samples at 10 ms for 2 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const double framework = Rate(seconds);
  bb::drv::testing::Reset();

  // The floors: the drivers' own periods, and the accelerometer's alone.
  // Accelerometer, supply, keys, lights, card events, rear camera,
  // temperature, GPS, sensor samples, watchdog.
  const double floor = Rate(seconds, {10, 50, 100, 100, 100, 300, 1000, 1000, 1000, 2000});
  const double sampler = Rate(seconds, {10});
  bb::LogSetSink(nullptr);

  const double ratio = floor > 0 ? framework / floor : 0.0;
  const bool ok = floor > 0 && ratio <= kTarget;
  std::printf("idle driver framework: %.1f context switches/s\n", framework);
  std::printf("threads waking at the drivers' periods: %.1f context switches/s\n", floor);
  std::printf("one thread waking every 10 ms: %.1f context switches/s\n", sampler);
  std::printf("drivers idle: framework / the drivers' periods %.2f (target <= %.1f), / one 10-ms thread %.2f: %s\n",
              ratio, kTarget, sampler > 0 ? framework / sampler : 0.0, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
