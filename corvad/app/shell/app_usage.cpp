#include "app/shell/app_usage.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "board/board.h"
#include "util/usage_cpu.h"

namespace {

APP_USAGE g_usage;
// Written by the monitor, read by AppDisplayUsage.
std::atomic<int32_t> g_cpuUser{0};
std::atomic<int32_t> g_cpuSystem{0};

std::mutex g_monitorMutex;
std::condition_variable g_monitorWake;
bool g_monitorRun = false;
bool g_monitorExists = false;
pthread_t g_monitorThread;

constexpr int kMonitorPeriodMs = 5000;
constexpr int kMemInfoLines = 45;

bool StartsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// The number after the key's colon, in kB.
int32_t Value(const char* line) {
  const char* p = std::strchr(line, ':');
  if (p == nullptr) return 0;
  long v = std::strtol(p + 1, nullptr, 10);
  if (v < 0) return 0;
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void* AppMonitorCpuUsage(void*) {
  KSRUTIL_HANDLE h = KSRUTIL_UsageCpuOpen();
  std::unique_lock<std::mutex> lock(g_monitorMutex);
  while (g_monitorRun) {
    lock.unlock();
    KSRUTIL_USAGE_CPU rec;
    if (KSRUTIL_UsageCpuGet(h, &rec) != 0) {
      AppDebug(-1, "%.8s: USR %d%% / SYS %d%% (%d%%)\n", rec.label, rec.user, rec.system, rec.total);
      g_cpuUser = rec.user;
      g_cpuSystem = rec.system;
    }
    lock.lock();
    g_monitorWake.wait_for(lock, std::chrono::milliseconds(kMonitorPeriodMs), [] { return !g_monitorRun; });
  }
  lock.unlock();
  KSRUTIL_UsageCpuClose(h);
  return nullptr;
}

}  // namespace

const APP_USAGE& AppGetUsage() { return g_usage; }

const char* AppMemInfoPath() {
  static const std::string path = [] {
    std::string board = bb::board::Path("/proc/meminfo");
    struct stat st;
    return ::stat(board.c_str(), &st) == 0 ? board : std::string("/proc/meminfo");
  }();
  return path.c_str();
}

bool AppReadMemInfo(const char* path, APP_MEMINFO* m) {
  *m = APP_MEMINFO{100, 0, 0, 0, 0, 0};
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return false;
  char line[128];
  bool afterCached = false;
  for (int i = 0; i < kMemInfoLines && std::fgets(line, sizeof line, f) != nullptr; ++i) {
    if (StartsWith(line, "MemTotal:")) {
      m->total = Value(line);
    } else if (StartsWith(line, "MemFree:")) {
      m->free = Value(line);
    } else if (StartsWith(line, "Buffers:")) {
      m->buffers = Value(line);
    } else if (StartsWith(line, "Cached:")) {
      m->cached = Value(line);
      afterCached = true;
    } else if (afterCached && StartsWith(line, "CmaTotal:")) {
      m->cmaTotal = Value(line);
    } else if (afterCached && StartsWith(line, "CmaFree:")) {
      m->cmaFree = Value(line);
      break;
    }
  }
  std::fclose(f);
  return true;
}

void AppDisplayUsage(int) {
  APP_MEMINFO m;
  int32_t used = 0;
  int32_t total = 100;
  if (AppReadMemInfo(AppMemInfoPath(), &m)) {
    used = (m.total - m.free) / 1024 - m.buffers / 1024 - m.cached / 1024;
    total = m.total / 1024;
    // Some kernels count more cache than used memory; the figure is a share
    // of the total, never below nothing nor above all.
    if (used < 0) used = 0;
    if (used > total) used = total;
    if (used == 0) AppDebug(-1, "use_mem:%d\n", used);
  }
  const CORVAD_INFO* info = GetBlackBoxAppInfo();
  AppDebug(-1, "Temp:%03d 'C. Volt:%02.1f V GPS:%d dB\n", info->temperature, static_cast<double>(info->voltageLevel),
           info->gpsSnr);
  if (total == 0) {
    AppDebug(-1, "MEM: total mem error:0\n");
  } else {
    char text[128];
    std::snprintf(text, sizeof text, "MEM: %dM/%dM %d%% (CMA %dM/%dM)", used, total, 100 * used / total,
                  (m.cmaTotal - m.cmaFree) / 1024, m.cmaTotal / 1024);
    AppDebug(-1, "%s\n", text);
  }
  g_usage.memUsed = used;
  g_usage.memTotal = total;
  g_usage.cpuUser = g_cpuUser;
  g_usage.cpuSystem = g_cpuSystem;
}

void AppReadCPUInfo() {
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->cpuInfo = 0;
  FILE* f = std::fopen(bb::board::Path("/tmp/cpu_info.txt").c_str(), "re");
  if (f != nullptr) {
    char line[128];
    if (std::fgets(line, sizeof line, f) != nullptr) {
      char* end = nullptr;
      errno = 0;
      unsigned long v = std::strtoul(line, &end, 16);
      if (end != line && errno == 0 && v <= UINT32_MAX) info->cpuInfo = static_cast<uint32_t>(v);
    }
    std::fclose(f);
  }
  AppDebug(0, "Load CPU Info : %d\n", static_cast<int>(info->cpuInfo));
}

void AppMonitorStart() {
  std::lock_guard<std::mutex> lock(g_monitorMutex);
  if (g_monitorExists) return;
  g_monitorRun = true;
  int rc = pthread_create(&g_monitorThread, nullptr, AppMonitorCpuUsage, nullptr);
  if (rc != 0) {
    g_monitorRun = false;
    AppDebug(-1, "AppMonitorCpuUsage - create error:%d(%s)\n", rc, std::strerror(rc));
    return;
  }
  g_monitorExists = true;
  AppDebug(0, "AppMonitorCpuUsage - create ok : ret - %d, tid - %ld\n", rc, static_cast<long>(g_monitorThread));
}

void AppMonitorStop() {
  {
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    if (!g_monitorExists) return;
    g_monitorRun = false;
  }
  g_monitorWake.notify_all();
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 3;
  if (pthread_timedjoin_np(g_monitorThread, nullptr, &until) != 0) {
    AppDebug(-1, "AppMonitorCpuUsage did not stop\n");
    return;
  }
  std::lock_guard<std::mutex> lock(g_monitorMutex);
  g_monitorExists = false;
}
