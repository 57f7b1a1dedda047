/*
 * Builds a four-entry table of rectangles and stacking values, and picks entries out of such a
 * table. GetPlayPipPositionValue starts from all-zero entries, so a channel it does not fill stays
 * disabled. PlayerLayoutMain and PlayerLayoutLargest work only on the table passed to them, and no
 * state is kept between calls.
 */
#include "player_layout.h"

#include <algorithm>

namespace {

VIDEO_SETTING_ENTRY Full(int z, bool enable = true) { return {0, 0, 480, 320, enable ? 1 : 0, 0, z, 0, 0}; }
VIDEO_SETTING_ENTRY Inset(int z) { return {240, 0, 240, 160, 1, 0, z, 0, 0}; }

}  // namespace

VIDEO_SETTING GetPlayPipPositionValue(int count, int type) {
  const int n = std::clamp(count, 0, 4);
  VIDEO_SETTING s = {};
  VIDEO_SETTING_ENTRY* e = s.entry;
  if (type == 2 || n == 1) {
    // Entry 0 lies on top and entry 1 at the bottom, the others in between: a count of 4 gives the
    // z-orders 4, 1, 3, 2.
    e[0] = Full(n == 4 ? 4 : n == 3 ? 3 : 2);
    e[1] = Full(1);
    if (n >= 3) e[2] = Full(n == 4 ? 3 : 2);
    if (n == 4) e[3] = Full(2);
    return s;
  }
  switch (type) {
    case 1:
    case 5:
    case 6:
      e[0] = Inset(2);
      e[1] = Full(1);
      break;
    case 3:
      e[0] = Full(1);
      e[1] = Full(n == 4 ? 4 : n == 3 ? 3 : 2);
      if (n >= 3) e[2] = Full(2, false);
      if (n == 4) e[3] = Full(3, false);
      break;
    case 7:
      e[0] = Full(1);
      e[1] = Full(2);
      e[2] = Full(n == 4 ? 4 : 3);
      e[3] = Full(3, false);
      break;
    case 8:
    case 11:
    case 13:
      e[0] = Inset(1);
      e[1] = Full(2);
      break;
    case 10:
      e[0] = Full(1);
      e[1] = Full(3);
      e[2] = Full(2);
      e[3] = Full(4);
      break;
    default:  // 0, 4, 9, 12 and every other
      e[0] = Full(1);
      e[1] = Inset(2);
      break;
  }
  return s;
}

int PlayerLayoutMain(const VIDEO_SETTING& layout) {
  int best = -1;
  for (int i = 0; i < 4; ++i) {
    const VIDEO_SETTING_ENTRY& e = layout.entry[i];
    if (e.enable && (best < 0 || e.zorder > layout.entry[best].zorder)) best = i;
  }
  return best < 0 ? 0 : best;
}

int PlayerLayoutLargest(const VIDEO_SETTING& layout) {
  int best = -1;
  // The product is taken in 64 bits so that it cannot overflow. With type 0 and count 2, entry 0
  // covers 153600 and the inset 38400, so entry 0 is the largest while entry 1 is the main one.
  auto area = [&](int i) { return static_cast<int64_t>(layout.entry[i].w) * layout.entry[i].h; };
  for (int i = 0; i < 4; ++i) {
    if (layout.entry[i].enable && (best < 0 || area(i) > area(best))) best = i;
  }
  return best < 0 ? 0 : best;
}
