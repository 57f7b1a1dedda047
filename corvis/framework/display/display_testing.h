// Hooks of the drawing layer for tests and benchmarks; product code never
// sets them.
#pragma once
#include <SDL/SDL.h>

#include <functional>
#include <string>

#include "display/gui_types.h"

namespace corvis::testing {

// Sees the area of every push that passed its checks (Update and Refresh).
void SetPushObserver(std::function<void(UI_RECT area)> observer);

// Replaces the decoding of image files: given the device path, returns a
// new surface in the display's format (or null). Null restores IMG_Load.
void SetImageDecoder(std::function<SDL_Surface*(const char* path)> decoder);

// Sees every non-empty text a text function is asked to draw, before it is
// rendered: the text in UTF-8, the point size of its font in the display's
// font table (0 for another font or none), the rectangle and the colour.
struct TextDraw {
  std::string text;
  int points;
  UI_RECT area;
  UI_COLOR colour;
};
void SetTextObserver(std::function<void(const TextDraw& draw)> observer);

}  // namespace corvis::testing
