// The two logs of cormira: the process layer's "[PLAYER] " (BB_DEBUG_PLAYER)
// and the player wrapper's "[PLAYER VP] " (BB_DEBUG_PLAYER_VP). A line
// prints when its level is at most the configured one (-1 always). Each log
// formats into a 1024-byte line buffer of the utility allocator, taken at
// start and freed at the end.
#pragma once
#include <mutex>

#include "log/bb_log.h"

class PlayerLog {
 public:
  PlayerLog(const char* envSuffix, const char* prefix) : module_(envSuffix, prefix) {}
  // Takes the line buffer (and reads the level again).
  void Init(const char* envSuffix);
  void Free();
  bool On(int level) const { return module_.On(level); }
  void Print(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

 private:
  static constexpr size_t kLine = 1024;
  bb::LogModule module_;
  std::mutex mu_;
  char* line_ = nullptr;
};

PlayerLog& PlayerDebugLog();
PlayerLog& PlayerVpLog();

#define PLAYER_LOG(level, ...)                                            \
  do {                                                                    \
    if (PlayerDebugLog().On(level)) PlayerDebugLog().Print(level, __VA_ARGS__); \
  } while (0)
#define PLAYER_VP_LOG(level, ...)                                         \
  do {                                                                    \
    if (PlayerVpLog().On(level)) PlayerVpLog().Print(level, __VA_ARGS__);  \
  } while (0)
