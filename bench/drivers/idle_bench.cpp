// Idle cost of the driver framework: the context switches per second of a
// process whose drivers all wait, against a baseline of the same number of
// threads waiting in 1-ms steps (how a driver's sleep used to poll its run
// flag). Target: under 100 a second for the whole framework.
//
//   drivers_idle_bench [seconds]     (3 by default)
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/device_drv.h"
#include "drivers/driver_base.h"
#include "log/bb_log.h"
#include "sim/temp_board.h"

namespace {

constexpr int kIdleDrivers = 10;  // the drivers of later builds, waiting their period

// A driver that has nothing to do: disabled, it wakes only at its period.
class IdleDriver : public CThreadDriver {
 public:
  IdleDriver(int id, int periodMs) : CThreadDriver(id, "Idle Driver", "BB_DEBUG_IDLE"), period_(periodMs) { Init(); }
  ~IdleDriver() override { Destroying(); }
  void Init() override {
    m_period = period_;
    StartThread();
  }

 protected:
  void Thread() override {
    while (m_run.load() != 0) {
      if (m_enable.load() != 0) {
        // work would go here
      }
      Sleep(m_period);
    }
  }

 private:
  int period_;
};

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

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (seconds <= 0) seconds = 3.0;
  bb::LogSetSink([](const char*, size_t) {});  // the drivers' start-up lines
  bb::sim::TempBoard board;

  // The framework: the registry's drivers (the watchdog refreshing every
  // 2 s) and idle drivers waiting one second per period.
  DeviceDrvInit();
  std::vector<std::unique_ptr<IdleDriver>> idle;
  for (int i = 0; i < kIdleDrivers; ++i) idle.push_back(std::make_unique<IdleDriver>(i, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the start-up
  double framework = Rate(seconds);
  idle.clear();
  bb::drv::testing::Reset();

  // The baseline: as many threads, each checking its run flag every 1 ms.
  std::atomic<bool> run{true};
  std::vector<std::thread> polling;
  for (int i = 0; i < kIdleDrivers + 1; ++i) {
    polling.emplace_back([&] {
      while (run.load()) ::usleep(1000);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double baseline = Rate(seconds);
  run = false;
  for (auto& t : polling) t.join();
  bb::LogSetSink(nullptr);

  bool ok = framework < 100.0;
  std::printf("idle framework (%d driver threads): %.1f context switches/s\n", kIdleDrivers + 1, framework);
  std::printf("baseline, 1-ms polling (%d threads): %.1f context switches/s\n", kIdleDrivers + 1, baseline);
  std::printf("ratio baseline/framework: %.0fx; target under 100/s: %s\n",
              framework > 0 ? baseline / framework : 0.0, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
