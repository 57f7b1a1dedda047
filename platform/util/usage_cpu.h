// CPU-usage reader of the utility library. It compares two readings of the
// kernel's CPU counters (/proc/stat, the first "cpu" line) and reports the
// share of user, system and busy time in between, in whole percent.
//
// /proc/stat is read directly, not through the board: it is the CPU the
// program itself runs on, the same on the simulated board as on the target.
#pragma once
#include <cstdint>

struct KSRUTIL_USAGE_CPU {
  char label[8];    // "cpu", zero-padded
  int32_t user;     // user and nice time, percent
  int32_t system;   // system, interrupt and soft-interrupt time, percent
  int32_t total;    // all but idle and I/O wait, percent
};
static_assert(sizeof(KSRUTIL_USAGE_CPU) == 20, "CPU usage record is 20 bytes");

typedef void* KSRUTIL_HANDLE;

// Takes the first reading. Returns null when the counters cannot be read.
KSRUTIL_HANDLE KSRUTIL_UsageCpuOpen();
// As KSRUTIL_UsageCpuOpen, over another file in /proc/stat's format.
KSRUTIL_HANDLE KSRUTIL_UsageCpuOpenFile(const char* statPath);
// Reads the counters again and fills record with the usage since the last
// reading. Returns 1 when the record holds a new figure, 0 when no time has
// passed, the counters could not be read or handle is null.
int KSRUTIL_UsageCpuGet(KSRUTIL_HANDLE handle, KSRUTIL_USAGE_CPU* record);
void KSRUTIL_UsageCpuClose(KSRUTIL_HANDLE handle);
