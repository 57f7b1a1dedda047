// Fills, outlines, circles, lines and single pixels.
#include <cstdlib>
#include <cstring>

#include "display/gui_draw.h"
#include "display/gui_internal.h"

namespace {

// Refuses a rectangle as a whole instead of cutting it, and logs the refusal under the caller's
// name. On a 480 x 320 surface, x = -5 with w = 20 passes when raw is false, since only the right
// and bottom are tested, but fails when raw is true.
bool CheckRect(SDL_Surface* s, const char* function, int x, int y, int w, int h, bool raw) {
  if (s == nullptr) {
    GuiApiError("%s - Null surface\n", function);
    return false;
  }
  // SDL clips its own fills at the top and left; the raw writes must stay
  // on the surface on every side.
  bool fits = raw ? GuiRectFits(s, x, y, w, h) : x + w <= s->w && y + h <= s->h;
  if (!fits) GuiApiError("%s - Rect error. x:%d,y:%d,w:%d,h:%d\n", function, x, y, w, h);
  return fits;
}

// The pixel's low bytes (as many as the surface has a pixel) at (x, y);
// nothing off the surface.
void StorePixel(SDL_Surface* s, int x, int y, uint32_t pixel) {
  // Circles and lines rely on this test: they pass points beyond the edges and just lose those
  // pixels.
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
  uint8_t* p = GuiPixelAt(s, x, y);
  // The lowest byte goes first: 0xff112233 on a 3-byte surface is stored as 33 22 11 and the top
  // byte is dropped.
  for (int i = 0; i < s->format->BytesPerPixel; ++i) p[i] = static_cast<uint8_t>(pixel >> (8 * i));
}

// Both ends are included; when x2 is less than x1 nothing is drawn. The caller holds the surface
// lock.
void Span(SDL_Surface* s, int x1, int x2, int y, uint32_t pixel) {
  for (int x = x1; x <= x2; ++x) StorePixel(s, x, y, pixel);
}

// Integer line drawing in any direction, both ends included. dy is kept negative so that err
// weighs both axes at once. From (0,0) to (3,1) err starts at 3 - 1 = 2 and the pixels are (0,0),
// (1,0), (2,1), (3,1).
void Bresenham(SDL_Surface* s, int x1, int y1, int x2, int y2, uint32_t pixel) {
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    StorePixel(s, x1, y1, pixel);
    if (x1 == x2 && y1 == y2) break;
    // Taken once for both tests, so that the change to err in the first does not affect the
    // second; when both hold, the step is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

}  // namespace

int GuiDrawFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel) { return GuiDrawRotateFillRect(s, r, pixel, 0); }

// The rectangle is given in the turned picture's coordinates and mapped to the surface's own. With
// 90 on a surface 480 wide, x 10, y 20, 30 x 40 becomes x = 480 - 20 - 40 = 420, y = 10, 40 x 30.
// Any value other than 0, 90 and 180 is handled as 270.
int GuiDrawRotateFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel, int rotation) {
  if (s == nullptr) {
    GuiApiError("GuiDrawRotateFillRect - Null surface\n");
    return 0;
  }
  const int W = s->w, H = s->h;
  int x = r.x, y = r.y, w = r.width, h = r.height;
  if (rotation == 90) {
    x = W - r.y - r.height, y = r.x, w = r.height, h = r.width;
  } else if (rotation == 180) {
    x = W - r.x - r.width, y = H - r.y - r.height;
  } else if (rotation != 0) {
    x = r.y, y = H - r.x - r.width, w = r.height, h = r.width;
  }
  if (!CheckRect(s, "GuiDrawRotateFillRect", x, y, w, h, false)) return 0;
  SDL_Rect area = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
  SDL_FillRect(s, &area, pixel);
  return 1;
}

// Writes the first row pixel by pixel, then copies it as bytes to the rows below. With lock at 0
// or less the surface is not locked here, so a caller that needs the lock must already hold it.
int GuiDirectDrawFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel, int lock) {
  if (!CheckRect(s, "GuiDirectDrawFillRect", r.x, r.y, r.width, r.height, true)) return 0;
  // Without this, a height of 0 would still have its first row written.
  if (r.width == 0 || r.height == 0) return 1;
  if (lock > 0) SDL_LockSurface(s);
  Span(s, r.x, r.x + r.width - 1, r.y, pixel);
  const size_t rowBytes = static_cast<size_t>(r.width) * s->format->BytesPerPixel;
  for (int y = r.y + 1; y < r.y + r.height; ++y) std::memcpy(GuiPixelAt(s, r.x, y), GuiPixelAt(s, r.x, r.y), rowBytes);
  if (lock > 0) SDL_UnlockSurface(s);
  return 1;
}

// Sets the bytes to zero, a fourth (alpha) byte included, without regard to the colour key. The
// lock argument works as in GuiDirectDrawFillRect.
int GuiDirectDrawClear(SDL_Surface* s, UI_RECT r, int lock) {
  if (!CheckRect(s, "GuiDirectDrawClear", r.x, r.y, r.width, r.height, true)) return 0;
  if (lock > 0) SDL_LockSurface(s);
  const size_t rowBytes = static_cast<size_t>(r.width) * s->format->BytesPerPixel;
  for (int y = r.y; y < r.y + r.height; ++y) std::memset(GuiPixelAt(s, r.x, y), 0, rowBytes);
  if (lock > 0) SDL_UnlockSurface(s);
  return 1;
}

int GuiDrawRect(SDL_Surface* s, UI_RECT r, uint32_t line, uint32_t fill, uint32_t filled) {
  if (!CheckRect(s, "GuiDrawRect", r.x, r.y, r.width, r.height, false)) return 0;
  // The fill goes first, so that the outline is drawn over its edge, and before the lock is taken,
  // since SDL does the filling.
  if (filled != 0) GuiDrawFillRect(s, r, fill);
  if (r.width == 0 || r.height == 0) return 1;
  SDL_LockSurface(s);
  // The outline lies inside the rectangle: x = 10 with width 30 gives columns 10 and 39.
  const int x2 = r.x + r.width - 1, y2 = r.y + r.height - 1;
  Span(s, r.x, x2, r.y, line);
  Span(s, r.x, x2, y2, line);
  for (int y = r.y; y <= y2; ++y) StorePixel(s, r.x, y, line), StorePixel(s, x2, y, line);
  SDL_UnlockSurface(s);
  return 1;
}

// Steps through one eighth of the circle and mirrors each point into the other seven; d decides
// whether y shrinks at each step. With radius 3, d runs -3, 3, 5 and the offsets are (0,3), (1,3)
// and (2,2), after which x passes y and the loop ends.
void GuiDrawCircle(SDL_Surface* s, int cx, int cy, int radius, uint32_t line, uint32_t fill, uint32_t filled) {
  if (s == nullptr) {
    GuiApiError("GuiDrawCircle - Null surface\n");
    return;
  }
  SDL_LockSurface(s);
  int x = 0, y = radius, d = 3 - 2 * radius;
  while (x <= y) {
    if (filled != 0) {
      Span(s, cx - x + 1, cx + x - 1, cy + y, fill);
      Span(s, cx - x + 1, cx + x - 1, cy - y, fill);
      Span(s, cx - y + 1, cx + y - 1, cy + x, fill);
      Span(s, cx - y + 1, cx + y - 1, cy - x, fill);
    }
    const int points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                              {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
    for (const auto& p : points) StorePixel(s, p[0], p[1], line);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  SDL_UnlockSurface(s);
}

void GuiDrawLine(SDL_Surface* s, int x1, int y1, int x2, int y2, uint32_t pixel) {
  const int x = x1 < x2 ? x1 : x2, y = y1 < y2 ? y1 : y2;
  GuiLineTo(s, x, y, x + std::abs(x2 - x1) - 1, y + std::abs(y2 - y1) - 1, pixel);
}

void GuiPutPixel(SDL_Surface* s, int x, int y, uint32_t pixel) {
  if (s == nullptr) {
    GuiApiError("GuiPutPixel - Null surface\n");
    return;
  }
  SDL_LockSurface(s);
  StorePixel(s, x, y, pixel);
  SDL_UnlockSurface(s);
}

// Both end points are drawn, so equal ends give one pixel. Parts off the surface are left out
// without a log line.
void GuiLineTo(SDL_Surface* s, int x1, int y1, int x2, int y2, uint32_t pixel) {
  if (s == nullptr) {
    GuiApiError("GuiLineTo - Null surface\n");
    return;
  }
  SDL_LockSurface(s);
  Bresenham(s, x1, y1, x2, y2, pixel);
  SDL_UnlockSurface(s);
}
