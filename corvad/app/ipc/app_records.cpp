/*
 * Owns three process-wide records, each with its own mutex, and hands out either the live record
 * or a copy made under its lock.
 */
#include "app/ipc/app_records.h"

namespace {
CORVAD_INFO g_info;
std::mutex g_infoMutex;
CORREX_INFO g_recordInfo;
std::mutex g_recordInfoMutex;
NETWORK_STREAM_INFO g_streamInfo;
std::mutex g_streamInfoMutex;
}  // namespace

CORVAD_INFO* GetBlackBoxAppInfo() { return &g_info; }
std::mutex& AppInfoMutex() { return g_infoMutex; }
CORREX_INFO* AppGetRecordInfo() { return &g_recordInfo; }
std::mutex& AppRecordInfoMutex() { return g_recordInfoMutex; }
NETWORK_STREAM_INFO* AppGetStreamInfo() { return &g_streamInfo; }
std::mutex& AppStreamInfoMutex() { return g_streamInfoMutex; }

// std::mutex is not recursive, so a thread that already holds AppInfoMutex must not call this.
CORVAD_INFO AppInfoSnapshot() {
  std::lock_guard<std::mutex> lock(g_infoMutex);
  return g_info;
}

CORREX_INFO AppRecordInfoSnapshot() {
  std::lock_guard<std::mutex> lock(g_recordInfoMutex);
  return g_recordInfo;
}

NETWORK_STREAM_INFO AppStreamInfoSnapshot() {
  std::lock_guard<std::mutex> lock(g_streamInfoMutex);
  return g_streamInfo;
}
