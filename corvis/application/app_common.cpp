#include "app_common.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app_testing.h"
#include "board/board.h"
#include "ipc/gui_msg.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace {

std::function<time_t()> g_readClock;
std::function<int(time_t)> g_setClock;
std::function<long()> g_random;

constexpr int kNotices[] = {203, 204, 227, 228, 229, 232, 233, 234, 235, 236, 264, 267, 270, 273, 282, 283,
                            284, 285, 286, 287, 288, 296, 298, 299, 301, 302, 304, 305, 307};

}  // namespace

char* AppNameCopy(const char* name) {
  auto* block = static_cast<char*>(bbMemAlloc(128));
  if (block != nullptr) std::snprintf(block, 128, "%s", name != nullptr ? name : "");
  return block;
}

int AppDebugLevel(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr ? std::atoi(v) : 0;
}

const char* AppNoticeName(int eventId) {
  for (int id : kNotices) {
    if (id == eventId) return GuiMsgName(id);
  }
  return nullptr;
}

time_t AppWallClock() { return g_readClock ? g_readClock() : Clock_GetSystemTime(); }

int AppSetWallClock(time_t seconds) {
  if (g_setClock) return g_setClock(seconds);
  return bb::board::SetWallClockUs(static_cast<int64_t>(seconds) * 1000000);
}

void AppSeedRandom(unsigned seed) {
  if (!g_random) ::srandom(seed);
}

long AppRandom() { return g_random ? g_random() : ::random(); }

namespace corvis::testing {

void SetWallClock(std::function<time_t()> read, std::function<int(time_t)> set) {
  g_readClock = std::move(read);
  g_setClock = std::move(set);
}

void SetRandom(std::function<long()> next) { g_random = std::move(next); }

}  // namespace corvis::testing
