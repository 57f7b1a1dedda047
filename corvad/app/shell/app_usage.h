// Memory and CPU usage of the device: the CPU monitor thread and the
// usage report that AppInfoUpdate copies into CORVAD_INFO.
#pragma once
#include <cstdint>

struct APP_USAGE {
  int32_t memUsed;    // MB
  int32_t memTotal;   // MB
  int32_t cpuUser;    // percent
  int32_t cpuSystem;  // percent
};

// The usage report as of the last AppDisplayUsage.
const APP_USAGE& AppGetUsage();

// Reads the memory figures, logs them and refreshes the usage report
// (every 5 s from the state machine). The argument is not used.
void AppDisplayUsage(int unused);
// Reads the platform's CPU-info value (/tmp/cpu_info.txt, hexadecimal)
// into CORVAD_INFO; 0 without the file or without a number in it.
void AppReadCPUInfo();

// Starts and stops the CPU monitor thread, which samples the CPU usage
// every 5 s. A stop wakes the thread at once.
void AppMonitorStart();
void AppMonitorStop();

// /proc/meminfo figures in kB.
struct APP_MEMINFO {
  int32_t total;
  int32_t free;
  int32_t buffers;
  int32_t cached;
  int32_t cmaTotal;
  int32_t cmaFree;
};
// Reads a file in /proc/meminfo's format (at most 45 lines). Figures not
// found keep their start values: total 100, the rest 0. Returns false when
// the file cannot be opened.
bool AppReadMemInfo(const char* path, APP_MEMINFO* out);
// The board's memory figures: its own /proc/meminfo when the board has one,
// else the host's, the memory this program runs in.
const char* AppMemInfoPath();
