// Hooks of the drawing layer for tests and benchmarks; product code never
// sets them.
#pragma once
#include <SDL/SDL.h>

#include <functional>

#include "display/gui_types.h"

namespace corvis::testing {

// Sees the area of every push that passed its checks (Update and Refresh).
void SetPushObserver(std::function<void(UI_RECT area)> observer);

// Replaces the decoding of image files: given the device path, returns a
// new surface in the display's format (or null). Null restores IMG_Load.
void SetImageDecoder(std::function<SDL_Surface*(const char* path)> decoder);

}  // namespace corvis::testing
