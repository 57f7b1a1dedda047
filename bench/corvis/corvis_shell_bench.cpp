// corvis's message plumbing: the latency of a queue-2000 message from its
// send to the active screen's handler, against the bare queue (a blocking
// receive on another thread, as bench/ipc measures it) in the same run;
// and the processor time of the idle program over 10 s, against a process
// that polls as the first design did (the main thread every 1 ms, two
// threads every 10 ms).
//
//   corvis_shell_bench [messages [idle-seconds]]
//
// Targets: the handler's p99 within 2 ms of the bare queue's; idle under
// 1 % of one processor. Exits 1 on a miss.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/gui_receive.h"
#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "screen/app_switcher.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::atomic<int64_t> g_latencyNs{-1};

// The active screen: takes the CO2 update's words as the send time.
class Handler : public CApplicationBase {
 public:
  int GetId() override { return 0; }
  char* GetName() override { return nullptr; }
  void Init() override {}
  void Reset(void*, void**) override {}
  void Exit() override {}
  void Update() override {}
  void Reload() override {}
  void onKeyEvent(KEY_MESSAGE) override {}
  void onTimerEvent(TIMER_MESSAGE) override {}
  void onMouseEvent(MOUSE_MESSAGE) override {}
  void onUserEvent(USER_MESSAGE u) override {
    int64_t sent;
    std::memcpy(&sent, u.param, sizeof sent);
    g_latencyNs = NowNs() - sent;
  }
};

struct Stats {
  double p50, p99;
};
Stats Percentiles(std::vector<int64_t> ns) {
  std::sort(ns.begin(), ns.end());
  return {ns[ns.size() / 2] / 1e6, ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1e6};
}

IPC_MESSAGE Stamped(uint32_t queue, uint32_t id) {
  int64_t now = NowNs();
  return IpcMakeMessage(queue, id, &now, sizeof now);
}

// One message at a time, each finding its receiver asleep.
std::vector<int64_t> Bare(int count) {
  std::atomic<bool> run{true};
  std::thread receiver([&] {
    IPC_MESSAGE m;
    while (run) {
      if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX) != 1) continue;
      int64_t sent;
      std::memcpy(&sent, m.data, sizeof sent);
      g_latencyNs = NowNs() - sent;
    }
  });
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) {
    g_latencyNs = -1;
    IPCMessageSend(Stamped(IPC_QUEUE_CORREX, 1));
    while (g_latencyNs.load() < 0) std::this_thread::yield();
    out.push_back(g_latencyNs.load());
    ::usleep(200);
  }
  run = false;
  receiver.join();
  return out;
}

std::vector<int64_t> ToHandler(int count) {
  GuiAppSetMaker(0, [](int, const char*, SDL_Surface*, TTF_Font**) -> CApplicationBase* { return new Handler; });
  GuiAppInit();
  SetAppID(GUI_APP_NOTIFICATION);
  IPCGuiThreadRunFlag() = 1;
  std::thread receive(IPCGuiInterfaceThread, reinterpret_cast<void*>(24));  // no first screen of its own
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) {
    g_latencyNs = -1;
    IPCMessageSend(Stamped(IPC_QUEUE_CORVIS, 2073));
    while (g_latencyNs.load() < 0) std::this_thread::yield();
    out.push_back(g_latencyNs.load());
    ::usleep(200);
  }
  IPCGuiThreadRunFlag() = 0;
  receive.join();
  GuiAppDestroy();
  return out;
}

// utime + stime of a process in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  size_t pos = close + 2;
  while (pos < stat.size()) {
    size_t end = stat.find(' ', pos);
    fields.push_back(stat.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // Fields from the state on: utime is the 12th, stime the 13th.
  return fields.size() > 12 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : -1;
}

// Percent of one processor the process spends over seconds.
double IdlePercent(pid_t pid, double seconds) {
  long before = CpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  long after = CpuTicks(pid);
  if (before < 0 || after < 0) return -1;
  return 100.0 * static_cast<double>(after - before) / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
}

pid_t Polling() {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  std::thread([] {
    for (;;) ::usleep(10000);
  }).detach();
  std::thread([] {
    for (;;) ::usleep(10000);
  }).detach();
  for (;;) ::usleep(1000);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
  const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
  ::setenv("BB_BIN_DIR", BB_BENCH_BIN_DIR, 0);  // where corvis is
  bb::sim::TempBoard board;
  IPCMessageInit(0, "corvis-shell-bench");

  bb::LogSetSink([](const char*, size_t) {});
  Bare(100);  // warm-up
  const Stats bare = Percentiles(Bare(count));
  const Stats handler = Percentiles(ToHandler(count));
  bb::LogSetSink(nullptr);

  // The idle program as the start script runs it.
  const std::string program = bbtest::Program("corvis");
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t corvis = bbtest::Start({program, "-s", "POWERON"}, {{"BB_SIM_ROOT", board.root()}}, quiet, quiet);
  if (corvis < 0) {
    std::fprintf(stderr, "corvis_shell_bench: cannot start %s\n", program.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past the start-up
  const double idle = IdlePercent(corvis, seconds);
  ::kill(corvis, SIGTERM);
  ::waitpid(corvis, nullptr, 0);
  pid_t polling = Polling();
  const double polled = IdlePercent(polling, seconds);
  ::kill(polling, SIGKILL);
  ::waitpid(polling, nullptr, 0);

  std::printf("%-34s %9s %9s\n", "queue 2000 latency (ms)", "p50", "p99");
  std::printf("%-34s %9.3f %9.3f\n", "bare queue, blocking receive", bare.p50, bare.p99);
  std::printf("%-34s %9.3f %9.3f\n", "send to the screen's handler", handler.p50, handler.p99);
  std::printf("ratio (handler / bare), p99: %.2f\n", bare.p99 > 0 ? handler.p99 / bare.p99 : 0.0);
  // One clock tick over the span is the finest share /proc shows.
  const double tick = 100.0 / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
  std::printf("idle over %.0f s: corvis %.2f %% of a processor, 1/10/10-ms polling %.2f %% (ratio %s%.1f)\n",
              seconds, idle, polled, idle < tick ? ">= " : "", polled / std::max(idle, tick));
  const bool latencyOk = handler.p99 - bare.p99 <= 2.0;
  const bool idleOk = idle >= 0 && idle < 1.0;
  std::printf("corvis shell: handler / bare queue p99 %.2f, %+.3f ms (target <= +2 ms), idle %.2f %% of a processor "
              "(target < 1 %%): %s\n",
              bare.p99 > 0 ? handler.p99 / bare.p99 : 0.0, handler.p99 - bare.p99, idle,
              latencyOk && idleOk ? "met" : "MISSED");
  return latencyOk && idleOk ? 0 : 1;
}
