/*
 * Turns the kernel's running CPU counters into percentages by keeping the previous reading in the
 * handle and subtracting it from a new one. Opening takes the first reading and each successful
 * get replaces it, so a figure covers the time since the reading before. The handle is a heap
 * object that the caller gives back with KSRUTIL_UsageCpuClose. Nothing here locks, so calls on
 * one handle must not overlap.
 */
#include "util/usage_cpu.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct CpuTimes {
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  uint64_t Total() const { return user + nice + system + idle + iowait + irq + softirq + steal; }
};

struct Reader {
  std::string path;
  CpuTimes last;
};

// The aggregate line: "cpu  user nice system idle iowait irq softirq steal ...".
// Kernels before 2.6.11 give fewer fields; missing ones count as 0.
bool ReadTimes(const std::string& path, CpuTimes* out) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  char line[512];
  bool ok = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // The space after "cpu" keeps out the per-core lines such as "cpu0".
    if (std::strncmp(line, "cpu ", 4) != 0) continue;
    CpuTimes t;
    int n = std::sscanf(line + 4, "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                                  " %" SCNu64 " %" SCNu64,
                        &t.user, &t.nice, &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal);
    if (n >= 4) {
      *out = t;
      ok = true;
    }
    break;
  }
  std::fclose(f);
  return ok;
}

int32_t Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return 0;
  // Adding half of whole rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67, where
  // plain division would give 66.
  uint64_t p = (part * 100 + whole / 2) / whole;
  return static_cast<int32_t>(p > 100 ? 100 : p);
}

// Counters only grow; a smaller value (a wrapped or reset counter) counts
// as no time.
uint64_t Delta(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

KSRUTIL_HANDLE KSRUTIL_UsageCpuOpenFile(const char* statPath) {
  if (statPath == nullptr) return nullptr;
  Reader* r = new Reader;
  r->path = statPath;
  if (!ReadTimes(r->path, &r->last)) {
    delete r;
    return nullptr;
  }
  return r;
}

KSRUTIL_HANDLE KSRUTIL_UsageCpuOpen() { return KSRUTIL_UsageCpuOpenFile("/proc/stat"); }

int KSRUTIL_UsageCpuGet(KSRUTIL_HANDLE handle, KSRUTIL_USAGE_CPU* record) {
  if (handle == nullptr || record == nullptr) return 0;
  Reader* r = static_cast<Reader*>(handle);
  CpuTimes now;
  // A failed read leaves the last reading alone, so the next good one covers the longer span.
  if (!ReadTimes(r->path, &now)) return 0;
  const CpuTimes& was = r->last;
  uint64_t total = Delta(now.Total(), was.Total());
  if (total == 0) {
    r->last = now;  // nothing passed, or the counters were reset: start again from here
    return 0;
  }
  uint64_t user = Delta(now.user, was.user) + Delta(now.nice, was.nice);
  uint64_t system = Delta(now.system, was.system) + Delta(now.irq, was.irq) + Delta(now.softirq, was.softirq);
  uint64_t idle = Delta(now.idle, was.idle) + Delta(now.iowait, was.iowait);
  std::memset(record, 0, sizeof *record);
  std::memcpy(record->label, "cpu", 3);
  record->user = Percent(user, total);
  record->system = Percent(system, total);
  // Deltas are clamped one counter at a time, so idle can exceed total when another counter went
  // back. The test keeps the unsigned subtraction from wrapping.
  record->total = Percent(idle >= total ? 0 : total - idle, total);
  r->last = now;
  return 1;
}

void KSRUTIL_UsageCpuClose(KSRUTIL_HANDLE handle) { delete static_cast<Reader*>(handle); }
