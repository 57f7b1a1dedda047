// Surface handling and image loading.
#include <SDL/SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "board/board.h"
#include "display/display_testing.h"
#include "display/gui_draw.h"
#include "display/gui_internal.h"
#include "log/bb_log.h"
#include "shell/gui_log.h"

namespace {

// Borrowed, not owned: SDLInit sets it to the screen and SDLDestroy clears it, after which
// GuiCopyToOrigin does nothing.
SDL_Surface* g_origin = nullptr;
// The key last given to GuiSetColorKey for whichever surface, not a property of one surface.
uint32_t g_colorKey = 0;
// When set, takes the place of Decode entirely, so the path mapping and the size limit there do
// not apply to it.
std::function<SDL_Surface*(const char*)> g_decoder;

// Pictures larger than this are refused before decoding: a card's file can
// claim any size, and the screen is 480 x 320.
constexpr uint32_t kMaxImageSide = 4096;

// Reads the size a PNG file claims in its header. False when the file is
// not a PNG (it is then left to the decoder).
bool PngSize(const std::string& file, uint32_t* w, uint32_t* h) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Just enough of a PNG: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then width at
  // 16 and height at 20. A shorter file counts as not a PNG.
  uint8_t head[24];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kSignature, 8) != 0 ||
      std::memcmp(head + 12, "IHDR", 4) != 0) {
    return false;
  }
  // PNG stores numbers with the highest byte first: 00 00 01 e0 is 480.
  auto be32 = [&](int at) {
    return static_cast<uint32_t>(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  *w = be32(16);
  *h = be32(20);
  return true;
}

SDL_Surface* Decode(const char* path) {
  const std::string file = bb::board::Path(path);
  uint32_t w = 0, h = 0;
  // Either side alone can refuse the picture; 4096 still passes and 4097 does not. Formats other
  // than PNG reach IMG_Load without this test.
  if (PngSize(file, &w, &h) && (w > kMaxImageSide || h > kMaxImageSide)) {
    GuiPrint("IMG_Load: picture too large (%ux%u)(%s)\n", w, h, path);
    return nullptr;
  }
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (loaded == nullptr) {
    GuiPrint("IMG_Load: %s(%s)\n", SDL_GetError(), path);
    return nullptr;
  }
  // Makes a new surface in the display's format with an alpha channel, which needs a video mode
  // already set. The loaded one is freed whether or not this succeeds; the result belongs to the
  // caller.
  SDL_Surface* converted = SDL_DisplayFormatAlpha(loaded);
  SDL_FreeSurface(loaded);
  if (converted == nullptr) GuiPrint("IMG_Load: %s(%s)\n", SDL_GetError(), path);
  return converted;
}

}  // namespace

void GuiApiError(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  bb::LogLine("[GuiApi] ", format, ap);
  va_end(ap);
}

uint32_t GuiColorKey() { return g_colorKey; }
SDL_Surface* GuiOriginSurface() { return g_origin; }

// Touching the edge counts as fitting: on a width of 480, x = 450 with w = 30 fits and x = 451
// does not. The surface must not be null.
bool GuiRectFits(SDL_Surface* s, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= s->w && y + h <= s->h;
}

namespace corvis::testing {
void SetImageDecoder(std::function<SDL_Surface*(const char*)> decoder) { g_decoder = std::move(decoder); }
}  // namespace corvis::testing

void GuiSetOriginSurface(SDL_Surface* s) { g_origin = s; }

// Copies a rectangle to the same position on the screen surface; source and target share their
// coordinates.
void GuiCopyToOrigin(SDL_Surface* s, int x, int y, int w, int h) {
  SDL_Surface* o = g_origin;
  if (s == nullptr || o == nullptr) return;
  // The loop below handles pixels as 32-bit values, so other depths are left to SDL, which clips,
  // converts and applies the key itself.
  if (s->format->BytesPerPixel != 4 || o->format->BytesPerPixel != 4) {
    SDL_Rect from = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_Rect to = from;
    SDL_BlitSurface(s, &from, o, &to);
    return;
  }
  // As SDL's colour-keyed blit: the key's pixels are left out, the others
  // copied whole, their fourth byte (the alpha the screen keeps) included.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Cut to both surfaces: x = -10 with w = 50 copies columns 0 to 39.
  const int x1 = std::min({x + w, s->w, o->w}), y1 = std::min({y + h, s->h, o->h});
  const bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
  const uint32_t key = s->format->colorkey;
  SDL_LockSurface(s);
  SDL_LockSurface(o);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* from = GuiPixelAt(s, x0, row);
    uint8_t* to = GuiPixelAt(o, x0, row);
    if (!keyed) {
      std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    for (int col = x0; col < x1; ++col, from += 4, to += 4) {
      uint32_t p;
      std::memcpy(&p, from, 4);
      // The whole 32-bit value is compared, so a pixel with the key's colour but another fourth
      // byte is copied.
      if (p != key) std::memcpy(to, &p, 4);
    }
  }
  SDL_UnlockSurface(o);
  SDL_UnlockSurface(s);
}

void GuiCopyOriginSurfaceRect(SDL_Surface* s, UI_RECT r) { GuiCopyToOrigin(s, r.x, r.y, r.width, r.height); }

// Calls have to come in pairs, one with on above 0 and one without.
void GuiSurfaceLock(SDL_Surface* s, int on) {
  if (s == nullptr) return;
  if (on > 0) {
    SDL_LockSurface(s);
  } else {
    SDL_UnlockSurface(s);
  }
}

// No run-length acceleration: SDL would code the whole surface again at
// every unlock, that is after every per-pixel copy into it.
void GuiSetAlpha(SDL_Surface* s, uint8_t a) {
  if (s != nullptr) SDL_SetAlpha(s, SDL_SRCALPHA, a);
}

// The key is recorded even when the surface is null.
void GuiSetColorKey(SDL_Surface* s, uint32_t key) {
  g_colorKey = key;
  if (s != nullptr) SDL_SetColorKey(s, SDL_SRCCOLORKEY, key);
}

// Red is in the lowest byte of c, then green, then blue. On 4-byte surfaces the top byte is forced
// to 0xff, so the value is the same whether or not the format has an alpha mask for SDL_MapRGB to
// fill.
uint32_t GuiGetColor(SDL_Surface* s, QV_RGB c) {
  if (s == nullptr) return 0;
  uint32_t pixel = SDL_MapRGB(s->format, c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
  if (s->format->BytesPerPixel == 4) pixel |= 0xff000000u;
  return pixel;
}

int GuiGetBpp(SDL_Surface* s) { return s == nullptr ? 3 : s->format->BytesPerPixel; }

void GuiFreeSurface(SDL_Surface* s) {
  if (s != nullptr) SDL_FreeSurface(s);
}

void* GuiImageBuffer(SDL_Surface* s) { return s == nullptr ? nullptr : s->pixels; }

// Leaves null in *out on failure, so callers test that instead of a return value. A loaded surface
// is the caller's to free.
void GuiLoadImage(SDL_Surface** out, const char* path) {
  *out = nullptr;
  if (path == nullptr) {
    GuiPrint("IMG_Load path NULL\n");
    return;
  }
  *out = g_decoder ? g_decoder(path) : Decode(path);
}

// A failed load gives an all-zero size, so the size can be used without testing the surface first.
void GuiLoadImageSize(SDL_Surface** out, const char* path, UI_RECT* size) {
  GuiLoadImage(out, path);
  *size = {0, 0, 0, 0};
  if (*out != nullptr) *size = {0, 0, static_cast<uint16_t>((*out)->w), static_cast<uint16_t>((*out)->h)};
}
