/*
 * Filters lines by level, then formats them under a mutex into one shared buffer and hands the
 * result to the log module. Init may run again, since it keeps a buffer it already has.
 */
#include "player_log.h"

#include <cstdarg>
#include <cstdio>

#include "util/ksr_mem.h"

void PlayerLog::Init(const char* envSuffix) {
  std::lock_guard<std::mutex> lock(mu_);
  module_.SetLevel(bb::LogLevelFromEnv(envSuffix));
  if (line_ == nullptr) line_ = static_cast<char*>(KSR_MemAlloc(kLine));
}

void PlayerLog::Free() {
  std::lock_guard<std::mutex> lock(mu_);
  KSR_MemFree(line_);
  line_ = nullptr;
}

void PlayerLog::Print(int level, const char* fmt, ...) {
  if (!module_.On(level)) return;
  va_list ap;
  va_start(ap, fmt);
  std::lock_guard<std::mutex> lock(mu_);
  if (line_ != nullptr) {
    std::vsnprintf(line_, kLine, fmt, ap);
    module_.Write("%s", line_);
  } else {
    // Before Init and after Free there is no buffer, so the module formats the line itself.
    module_.WriteV(fmt, ap);
  }
  va_end(ap);
}

PlayerLog& PlayerDebugLog() {
  static PlayerLog* log = new PlayerLog("PLAYER", "[PLAYER] ");
  return *log;
}

PlayerLog& PlayerVpLog() {
  static PlayerLog* log = new PlayerLog("PLAYER_VP", "[PLAYER VP] ");
  return *log;
}
