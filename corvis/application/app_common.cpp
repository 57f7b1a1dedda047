/*
 * Small helpers the screens call for names, log levels, fonts, colours, rectangles and the layout
 * cycle, with a thin layer over time and random numbers. The clock and random calls first try the
 * replaceable functions held here and fall back to the board's clock or the C library when one is
 * empty. No lock guards those functions, so they must not be replaced while another thread may be
 * calling them.
 */
#include "app_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app_testing.h"
#include "board/board.h"
#include "ipc/gui_msg.h"
#include "mem/bb_mem.h"
#include "resources/resource_paths.h"
#include "resources/resource_tables.h"
#include "shell/gui_log.h"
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
  // A name longer than 127 characters is cut and still ends in a zero; a null name gives an empty
  // string, and a failed allocation returns null.
  if (block != nullptr) std::snprintf(block, 128, "%s", name != nullptr ? name : "");
  return block;
}

int AppDebugLevel(const char* variable) {
  const char* v = std::getenv(variable);
  // Text that does not start with a number also gives 0.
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
  // The cast comes before the multiplication, so the microseconds are worked out in 64 bits even
  // where time_t is narrower.
  return bb::board::SetWallClockUs(static_cast<int64_t>(seconds) * 1000000);
}

void AppSeedRandom(unsigned seed) {
  if (!g_random) ::srandom(seed);
}

long AppRandom() { return g_random ? g_random() : ::random(); }

TTF_Font* AppOpenFont(int points) {
  TTF_Font* font = TTF_OpenFont(bb::board::Path(GUI_FONT_FILE).c_str(), points);
  if (font == nullptr) GuiDebug(-1, "TTF_OpenFont(%s, %d) Error : %s\n", GUI_FONT_FILE, points, TTF_GetError());
  return font;
}

UI_RECT AppRect(int x, int y, int w, int h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// Clips by edges: {-10, 300, 50, 40} becomes {0, 300, 40, 20}. A rectangle wholly outside gets a
// width or height of 0 rather than a negative one, which AppRect would wrap to a large unsigned
// size.
UI_RECT AppOnScreen(UI_RECT r) {
  const int x0 = std::max<int>(r.x, kAppScreenX), y0 = std::max<int>(r.y, kAppScreenY);
  const int x1 = std::min<int>(r.x + r.width, kAppScreenX + kAppScreenW);
  const int y1 = std::min<int>(r.y + r.height, kAppScreenY + kAppScreenH);
  return AppRect(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

UI_COLOR AppColour(int index) {
  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, index);
  return c;
}

int AppNextLiveLayout(int type, int rearNum) {
  // With one rear camera the cycle is 2, 3, 0, 2; with two it is 2, 3, 7, 4, 2; with four it is 2,
  // 3, 7, 10, 11, 12, 2. Types without a case, such as 0, 4, 9 and 12, go back to 2.
  switch (type) {
    case 2: return rearNum > 0 ? 3 : 2;
    case 3: return rearNum > 1 ? 7 : 0;
    case 7: return rearNum > 2 ? 10 : 4;
    case 10: return rearNum > 3 ? 11 : 9;
    case 11: return 12;
    default: return 2;
  }
}

namespace corvis::testing {

void SetWallClock(std::function<time_t()> read, std::function<int(time_t)> set) {
  g_readClock = std::move(read);
  g_setClock = std::move(set);
}

void SetRandom(std::function<long()> next) { g_random = std::move(next); }

}  // namespace corvis::testing
