// The touch calibration waiting for a press: how often its sampling thread
// wakes a second while nobody touches the board's panel for 5 s, against a
// thread that sleeps in 1-ms steps (as the first design waited) in the same
// run. Wake-ups are the thread's context switches (/proc/self/task).
//
//   calibration_bench [seconds]
//
// Target: under 100 wake-ups a second. Exits 1 on a miss.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "calibration/calibration.h"
#include "display/gui_sdl.h"
#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "sim/temp_board.h"
#include "sim/touch_panel.h"

namespace {

// The threads of this process.
std::set<long> Tasks() {
  std::set<long> out;
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') out.insert(std::atol(e->d_name));
  }
  ::closedir(d);
  return out;
}

// Voluntary and involuntary switches of one thread of this process; -1
// when it has ended.
long Switches(long tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/status");
  if (!f) return -1;
  long total = 0;
  for (std::string line; std::getline(f, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.substr(line.find(':') + 1).c_str());
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  bb::LogSetSink([](const char*, size_t) {});
  bb::sim::TempBoard board;
  bb::sim::TouchPanel panel(board.root());
  if (!panel.ok() || SDLInit() != 1) {
    std::fprintf(stderr, "calibration_bench: no board panel or display\n");
    return 2;
  }
  ::setenv("TSLIB_CONFFILE", board->Path("/etc/ts.conf").c_str(), 1);
  ::setenv("TSLIB_TSDEVICE", board->Path("/dev/input/touchscreen0").c_str(), 1);
  ::setenv("TSLIB_CALIBFILE", board->Path("/mnt/userdata/pointercal").c_str(), 1);
  IPCMessageInit(0, "calibration-bench");

  // The baseline: 1-ms sleeps, each a wake-up.
  std::atomic<bool> run{true};
  std::atomic<long> sleeperTid{0};
  std::thread sleeper([&] {
    sleeperTid = ::syscall(SYS_gettid);
    while (run) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });

  const std::set<long> before = Tasks();
  CCalibration calibration(2, "Calibration App", GuiGetSurface(), reinterpret_cast<void**>(GuiGetFont()), 320, 480,
                           480, 320);
  calibration.Reload();
  long tid = 0;
  for (int i = 0; i < 200 && tid == 0; ++i) {
    for (long t : Tasks()) {
      if (before.count(t) == 0) tid = t;
    }
    if (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Past the first target's pause: the thread waits for a press.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long calStart = Switches(tid), sleepStart = Switches(sleeperTid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long calEnd = Switches(tid);
  const double cal = static_cast<double>(calEnd - calStart) / seconds;
  const double sleep = static_cast<double>(Switches(sleeperTid) - sleepStart) / seconds;
  run = false;
  sleeper.join();
  calibration.Exit();
  SDLDestroy();

  // A thread that ended (no panel) would wake nobody either.
  const bool ok = tid != 0 && calStart >= 0 && calEnd >= 0 && cal < 100;
  std::printf("calibration waiting %.0f s for a press: %.1f wake-ups/s; 1-ms sleeper: %.1f wake-ups/s; ratio %.4f "
              "(target under 100/s) %s\n",
              seconds, cal, sleep, sleep > 0 ? cal / sleep : 0.0, ok ? "ok" : "MISSED");
  return ok ? 0 : 1;
}
