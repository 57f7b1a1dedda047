// The small records of the drawing layer.
#pragma once
#include <cstdint>

// A rectangle of a surface, passed by value.
struct UI_RECT {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
};
static_assert(sizeof(UI_RECT) == 8, "UI_RECT is 8 bytes");

// A text colour; the alpha byte is not used by the text functions.
struct UI_COLOR {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
};
static_assert(sizeof(UI_COLOR) == 4, "UI_COLOR is 4 bytes");

// A packed 24-bit colour: red in the low byte, then green, then blue.
using QV_RGB = uint32_t;
