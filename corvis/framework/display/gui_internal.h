// Shared by the files of the drawing layer.
#pragma once
#include <SDL/SDL.h>

#include <cstdint>

#include "display/gui_types.h"

// "[GuiApi] " error lines (always printed).
void GuiApiError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The colour key of the per-pixel copies (GuiSetColorKey).
uint32_t GuiColorKey();
SDL_Surface* GuiOriginSurface();
// Copies an area of s to the same place of the origin surface, leaving out
// s's colour key; nothing without an origin.
void GuiCopyToOrigin(SDL_Surface* s, int x, int y, int w, int h);

// The address of pixel (x, y) of a locked or software surface.
inline uint8_t* GuiPixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * s->format->BytesPerPixel;
}

// True when (x, y, w, h) lies on the surface ("x + w <= width, y + h <=
// height", and inside at the top and left for the raw copies).
bool GuiRectFits(SDL_Surface* s, int x, int y, int w, int h);
