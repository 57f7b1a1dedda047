// The display layouts of the player wrapper: for a channel count and a
// picture-in-picture type, where each of the four channels lies, whether it
// shows and which lies above which. F is the full screen, Q the inset in
// the top-right quarter.
#pragma once
#include <cstdint>

struct VIDEO_SETTING_ENTRY {
  int32_t x, y, w, h;
  int32_t enable;
  int32_t reserved;  // always 0
  int32_t zorder;
  int32_t reserved7, reserved8;
};
static_assert(sizeof(VIDEO_SETTING_ENTRY) == 36);

struct VIDEO_SETTING {
  VIDEO_SETTING_ENTRY entry[4];
};

// count is taken as 0 to 4.
VIDEO_SETTING GetPlayPipPositionValue(int count, int type);
// The enabled entry with the greatest z-order (a later one only when
// strictly greater), entry 0 when none is enabled.
int PlayerLayoutMain(const VIDEO_SETTING& layout);
// The enabled entry with the greatest area, chosen the same way.
int PlayerLayoutLargest(const VIDEO_SETTING& layout);
