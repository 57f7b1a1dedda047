/*
 * Each snapshot copies its record into the return value before the guard releases the lock, so
 * callers can read the result without locking.
 */
#include "app/ipc/app_ipc_shared.h"

#include "app/ipc/app_records.h"
#include "app/state/app_info.h"

std::mutex& AppInfoMutex() {
  // Built on first use, even when threads race to it.
  static std::mutex m;
  return m;
}

CORVAD_INFO AppIpcInfoSnapshot() {
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  return *GetBlackBoxAppInfo();
}

CORREX_INFO AppIpcRecordSnapshot() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  return *AppGetRecordInfo();
}

NETWORK_STREAM_INFO AppIpcStreamSnapshot() {
  std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
  return *AppGetStreamInfo();
}
