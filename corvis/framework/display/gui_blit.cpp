// Per-pixel copies, image drawing and the raw copies.
#include <cstring>

#include "display/gui_draw.h"
#include "display/gui_internal.h"

namespace {

// The operation is picked once per call and handed to Apply for each pixel. The first three share
// the skip test there, and kCopyAll is the one that bypasses it.
enum class Op {
  kCopyVisible,  // skip the colour key and alpha 0, write the pixel
  kBlendKeep,    // skip them, blend, keep the target's alpha
  kBlendTake,    // skip them, blend, take the source's alpha
  kCopyAll,      // every pixel as it is (rendered text, mode > 0)
};

// d + ((a * (s - d) + 255) >> 8), the shift rounding towards minus infinity.
inline uint32_t BlendByte(uint32_t d, uint32_t s, uint32_t a) {
  // Going up from d 100 to s 200 with a 128: 12800 + 255 = 13055, shifted 50, result 150. The
  // added 255 lets a brighter source with a 255 land exactly on s.
  int v = static_cast<int>(a) * (static_cast<int>(s) - static_cast<int>(d)) + 255;
  // A negative v is negated, rounded up and negated back, which gives the floor without shifting a
  // negative int. From d 200 to s 100 with a 128: v is -12545, (12545 + 255) >> 8 is 50, so the
  // result is 200 - 50 = 150.
  int shifted = v >= 0 ? v >> 8 : -((-v + 255) >> 8);
  return static_cast<uint32_t>(static_cast<int>(d) + shifted) & 0xff;
}

// memcpy reads the four bytes without asking for alignment or breaking aliasing rules. The value
// is in machine byte order, so the fourth byte is the top one, which Apply takes as alpha, on a
// little-endian processor.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline void Apply(Op op, uint32_t key, const uint8_t* from, uint8_t* to) {
  const uint32_t sp = Load(from);
  if (op != Op::kCopyAll) {
    const uint32_t a = sp >> 24;
    // The key is compared with the whole pixel, alpha byte included, so a pixel of the key's
    // colour but with another alpha value is still drawn.
    if (sp == key || a == 0) return;
    if (op != Op::kCopyVisible) {
      const uint32_t dp = Load(to);
      // The top byte is settled first and the loop fills in the other three. With kBlendKeep a
      // target pixel whose alpha is 0 therefore stays at alpha 0 even though its colour changes.
      uint32_t out = op == Op::kBlendKeep ? dp & 0xff000000u : a << 24;
      // Shifts 0, 8 and 16 treat the colour bytes alike, so their order does not matter as long as
      // both surfaces use the same one.
      for (int shift = 0; shift < 24; shift += 8) {
        out |= BlendByte((dp >> shift) & 0xff, (sp >> shift) & 0xff, a) << shift;
      }
      Store(to, out);
      return;
    }
  }
  Store(to, sp);
}

// The target pixel of source offset (col, row) for a copy to (x, y): the
// rotation turns the target surface (W x H) under the picture.
inline void Place(int rotation, int W, int H, int x, int y, int col, int row, int* tx, int* ty) {
  // On a 480 x 320 target, offset (0, 0) of a copy to (10, 20) lands at (459, 10) for 90 and at
  // (20, 309) for 270. Growing columns then run down the target for 90 and up it for 270.
  switch (rotation) {
    case 0:
      *tx = x + col, *ty = y + row;
      break;
    case 90:
      *tx = W - 1 - (y + row), *ty = x + col;
      break;
    case 180:
      *tx = W - 1 - (x + col), *ty = H - 1 - (y + row);
      break;
    default:
      *tx = y + row, *ty = H - 1 - (x + col);
  }
}

// Copies the w x h region at (sx, sy) of src to (dx, dy) of dst, pixel by
// pixel, dropping what lies off either surface.
int PixelCopy(const char* function, SDL_Surface* src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy,
              int rotation, Op op) {
  if (src == nullptr || dst == nullptr) {
    GuiApiError("%s - Null surface\n", function);
    return 0;
  }
  if (src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4) {
    GuiApiError("%s - 32-bit pixels only. src:%d,dst:%d\n", function, src->format->BytesPerPixel * 8,
                dst->format->BytesPerPixel * 8);
    return 0;
  }
  // The part of the region that lies on the source.
  int c0 = sx < 0 ? -sx : 0, r0 = sy < 0 ? -sy : 0;
  // The bounds are offsets into the region, not surface coordinates, so clipping the source moves
  // the target start along with it. A 50 wide region at sx 80 of a 100 wide source ends at c1 =
  // 20; at sx -5 it starts at c0 = 5.
  int c1 = sx + w > src->w ? src->w - sx : w, r1 = sy + h > src->h ? src->h - sy : h;
  if (rotation == 0) {
    // ... and whose target lies on the target.
    if (dx + c0 < 0) c0 = -dx;
    if (dy + r0 < 0) r0 = -dy;
    // A 50 wide region copied to dx 470 of a 480 wide target keeps 10 columns.
    if (dx + c1 > dst->w) c1 = dst->w - dx;
    if (dy + r1 > dst->h) r1 = dst->h - dy;
  }
  // An empty remainder is a success, not a refusal: a picture wholly off the target still returns
  // 1, and DrawImage then reports the image's width.
  if (c1 <= c0 || r1 <= r0) return 1;
  const uint32_t key = GuiColorKey();
  // Both surfaces are locked before the first GuiPixelAt, because SDL guarantees the pixels
  // pointer of some surfaces only while they are locked.
  SDL_LockSurface(src);
  SDL_LockSurface(dst);
  for (int row = r0; row < r1; ++row) {
    const uint8_t* from = GuiPixelAt(src, sx + c0, sy + row);
    if (rotation == 0) {
      uint8_t* to = GuiPixelAt(dst, dx + c0, dy + row);
      for (int col = c0; col < c1; ++col, from += 4, to += 4) Apply(op, key, from, to);
      continue;
    }
    // Neighbouring source pixels are not neighbours on a rotated target, so each address is worked
    // out anew. The bounds were not cut to the target for these rotations, so the test after Place
    // is what keeps writes on the surface.
    for (int col = c0; col < c1; ++col, from += 4) {
      int tx, ty;
      Place(rotation, dst->w, dst->h, dx, dy, col, row, &tx, &ty);
      if (tx >= 0 && ty >= 0 && tx < dst->w && ty < dst->h) Apply(op, key, from, GuiPixelAt(dst, tx, ty));
    }
  }
  SDL_UnlockSurface(dst);
  SDL_UnlockSurface(src);
  return 1;
}

// A positive mode wins over any blend: mode 1 with blend -1 still copies, while mode 0 with blend
// -1 gives kBlendTake.
Op BlendOp(int mode, int blend) {
  if (mode > 0 || blend == 0) return Op::kCopyVisible;
  return blend > 0 ? Op::kBlendKeep : Op::kBlendTake;
}

// Only the origin of r counts; its width and height neither scale nor clip. Success returns the
// width of the whole image, so a 20 wide region of a 200 wide image gives 200.
int DrawImage(const char* function, SDL_Surface* s, UI_RECT r, SDL_Surface* img, int sx, int sy, int w, int h,
              Op op) {
  if (img == nullptr) {
    GuiApiError("%s - Null image surfae\n", function);
    return 0;
  }
  if (s == nullptr) {
    GuiApiError("%s - Null surface\n", function);
    return 0;
  }
  return PixelCopy(function, img, sx, sy, w, h, s, r.x, r.y, 0, op) ? img->w : 0;
}

// A null image is passed on with size 0, so that DrawImage reports it under the caller's name.
int WholeImage(const char* function, SDL_Surface* s, UI_RECT r, SDL_Surface* img, Op op) {
  return DrawImage(function, s, r, img, 0, 0, img != nullptr ? img->w : 0, img != nullptr ? img->h : 0, op);
}

// The checks of the raw copies: both surfaces there, the same pixel size,
// and the target inside the surface.
bool RawTarget(const char* function, SDL_Surface* s, int x, int y, int w, int h, int bytesPerPixel) {
  if (s == nullptr) {
    GuiApiError("%s - Null surface\n", function);
    return false;
  }
  // RawRows moves bytes without converting them, so differing pixel sizes would garble the rows.
  // Callers that blit through SDL or copy a dump pass the target's own size, which makes this test
  // pass.
  if (bytesPerPixel != s->format->BytesPerPixel) {
    GuiApiError("%s - Pixel size error. src:%d,dst:%d\n", function, bytesPerPixel, s->format->BytesPerPixel);
    return false;
  }
  // The raw copies do not clip, so this test is what keeps their rows inside the pixel buffer.
  if (!GuiRectFits(s, x, y, w, h)) {
    GuiApiError("%s - Rect error. x:%d,y:%d,w:%d,h:%d\n", function, x, y, w, h);
    return false;
  }
  return true;
}

// The caller has already checked that the area fits and has locked the source. With lock at 0 or
// below the target is not locked here, which leaves that to the caller.
void RawRows(SDL_Surface* s, int x, int y, int w, int h, const uint8_t* from, size_t fromPitch, int lock) {
  const size_t rowBytes = static_cast<size_t>(w) * s->format->BytesPerPixel;
  if (lock > 0) SDL_LockSurface(s);
  // One memcpy is enough only when rows touch in both buffers: 480 pixels of 4 bytes with both
  // pitches 1920. With any row padding the copy goes row by row and leaves the target's padding
  // alone.
  if (x == 0 && rowBytes == static_cast<size_t>(s->pitch) && fromPitch == rowBytes) {
    std::memcpy(GuiPixelAt(s, 0, y), from, rowBytes * static_cast<size_t>(h));
  } else {
    for (int row = 0; row < h; ++row) std::memcpy(GuiPixelAt(s, x, y + row), from + row * fromPitch, rowBytes);
  }
  if (lock > 0) SDL_UnlockSurface(s);
}

// The region checks of the rotate-region copies.
bool RegionFits(const char* function, SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  if (img == nullptr || s == nullptr) {
    GuiApiError("%s - %s\n", function, img == nullptr ? "Null image surfae" : "Null surface");
    return false;
  }
  if (!GuiRectFits(img, src.x, src.y, src.width, src.height)) {
    GuiApiError("%s - Source Rect error. x:%d,y:%d,w:%d,h:%d\n", function, src.x, src.y, src.width, src.height);
    return false;
  }
  if (!GuiRectFits(s, r.x, r.y, r.width, r.height)) {
    GuiApiError("%s - Dest Rect error. x:%d,y:%d,w:%d,h:%d\n", function, r.x, r.y, r.width, r.height);
    return false;
  }
  // Neither the row copy nor SDL 1.2's blit scales, so the two sizes must be equal.
  if (src.width != r.width || src.height != r.height) {
    GuiApiError("%s - Source/Dest Rect error. sw:%d,sh:%d,dw:%d,dh:%d\n", function, src.width, src.height, r.width,
                r.height);
    return false;
  }
  return true;
}

}  // namespace

// A null dst is left for PixelCopy to refuse. Of dr only the origin is used; the size comes from
// sr.
int GuiDirectBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int mode, int blend,
                         int rotation) {
  if (src == nullptr || sr == nullptr || dr == nullptr) {
    GuiApiError("GuiDirectBlitSurface - Null surface\n");
    return 0;
  }
  return PixelCopy("GuiDirectBlitSurface", src, sr->x, sr->y, sr->width, sr->height, dst, dr->x, dr->y, rotation,
                   BlendOp(mode, blend));
}

int GuiDirectTextBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int mode, int rotation) {
  if (src == nullptr || sr == nullptr || dr == nullptr) {
    GuiApiError("GuiDirectTextBlitSurface - Null surface\n");
    return 0;
  }
  return PixelCopy("GuiDirectTextBlitSurface", src, sr->x, sr->y, sr->width, sr->height, dst, dr->x, dr->y,
                   rotation, mode > 0 ? Op::kCopyAll : Op::kBlendKeep);
}

// The source rectangle is ignored and may be null.
int GuiTextOnlyBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int rotation,
                           uint32_t colour) {
  if (src == nullptr || dr == nullptr) {
    GuiApiError("GuiTextOnlyBlitSurface - Null surface\n");
    return 0;
  }
  return PixelCopy("GuiTextOnlyBlitSurface", src, 0, 0, src->w, src->h, dst, dr->x, dr->y, rotation,
                   Op::kCopyVisible);
}

int GuiBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr) {
  GuiDirectBlitSurface(src, sr, dst, dr, 0, 0, 0);
  return 1;
}

// Mode 0 here selects kBlendKeep, whereas the zeros GuiBlitSurface passes select a plain copy.
int GuiTextBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr) {
  return GuiDirectTextBlitSurface(src, sr, dst, dr, 0, 0);
}

int GuiDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img) {
  return WholeImage("GuiDrawImage", s, r, img, Op::kCopyVisible);
}
// Draws just as GuiDrawImage does; only the name in the error lines differs.
int GuiDirectDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img) {
  return WholeImage("GuiDirectDrawImage", s, r, img, Op::kCopyVisible);
}
int GuiIndirectDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img) {
  return WholeImage("GuiIndirectDrawImage", s, r, img, Op::kBlendKeep);
}
int GuiIndirectOverrapDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img) {
  return WholeImage("GuiIndirectOverrapDrawImage", s, r, img, Op::kBlendTake);
}
// A region that overhangs the image is cut to it by PixelCopy, unlike in the rotate-region copies,
// which refuse it.
int GuiDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  return DrawImage("GuiDrawRegionImage", s, r, img, src.x, src.y, src.width, src.height, Op::kCopyVisible);
}
int GuiDirectDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  return DrawImage("GuiDirectDrawRegionImage", s, r, img, src.x, src.y, src.width, src.height, Op::kCopyVisible);
}
int GuiIndirectDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  return DrawImage("GuiIndirectDrawRegionImage", s, r, img, src.x, src.y, src.width, src.height, Op::kBlendKeep);
}
int GuiIndirectOverrapDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  return DrawImage("GuiIndirectOverrapDrawRegionImage", s, r, img, src.x, src.y, src.width, src.height,
                   Op::kBlendTake);
}

// The pixels are copied as they lie, with no turning, colour key or alpha test, so transparent
// ones overwrite the target too. The lock argument concerns the target alone; the image is always
// locked.
int GuiDirectRotateDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, int lock) {
  if (img == nullptr) {
    GuiApiError("GuiDirectRotateDrawImage - Null image surfae\n");
    return 0;
  }
  if (!RawTarget("GuiDirectRotateDrawImage", s, r.x, r.y, img->w, img->h, img->format->BytesPerPixel)) return 0;
  SDL_LockSurface(img);
  RawRows(s, r.x, r.y, img->w, img->h, static_cast<const uint8_t*>(img->pixels), img->pitch, lock);
  SDL_UnlockSurface(img);
  return img->w;
}

int GuiIndirectRotateDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img) {
  if (img == nullptr) {
    GuiApiError("GuiIndirectRotateDrawImage - Null image surfae\n");
    return 0;
  }
  // Passing the target's own pixel size satisfies the depth test, since SDL_BlitSurface converts
  // between formats itself. The null test only guards the argument; RawTarget reports the null
  // surface.
  if (!RawTarget("GuiIndirectRotateDrawImage", s, r.x, r.y, img->w, img->h, s != nullptr ? s->format->BytesPerPixel : 0)) {
    return 0;
  }
  // SDL reads just the position of a target rectangle and writes the clipped area back into it,
  // hence the local copy.
  SDL_Rect to = {r.x, r.y, 0, 0};
  SDL_BlitSurface(img, nullptr, s, &to);
  return img->w;
}

// The buffer must hold r.height rows of r.width pixels in the target's format without padding,
// 614400 bytes for 480 x 320 at 4 bytes. Its length is not known here.
int GuiDirectRotateDrawDump(SDL_Surface* s, UI_RECT r, const char* pixels, int lock) {
  if (pixels == nullptr) {
    GuiApiError("GuiDirectRotateDrawDump - Null image surfae\n");
    return 0;
  }
  if (!RawTarget("GuiDirectRotateDrawDump", s, r.x, r.y, r.width, r.height, s != nullptr ? s->format->BytesPerPixel : 0)) {
    return 0;
  }
  RawRows(s, r.x, r.y, r.width, r.height, reinterpret_cast<const uint8_t*>(pixels),
          static_cast<size_t>(r.width) * s->format->BytesPerPixel, lock);
  return r.width;
}

int GuiDirectRotateDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  // RegionFits must come first: it rejects a null image before the second call reads the image's
  // format.
  if (!RegionFits("GuiDirectRotateDrawRegionImage", s, r, img, src) ||
      !RawTarget("GuiDirectRotateDrawRegionImage", s, r.x, r.y, r.width, r.height, img->format->BytesPerPixel)) {
    return 0;
  }
  SDL_LockSurface(img);
  // Steps through the region with the pitch of the whole image, because its rows lie that far
  // apart.
  RawRows(s, r.x, r.y, r.width, r.height, GuiPixelAt(img, src.x, src.y), img->pitch, 0);
  SDL_UnlockSurface(img);
  return img->w;
}

int GuiIndirectRotateDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src) {
  if (!RegionFits("GuiIndirectRotateDrawRegionImage", s, r, img, src)) return 0;
  SDL_Rect from = {src.x, src.y, src.width, src.height}, to = {r.x, r.y, 0, 0};
  SDL_BlitSurface(img, &from, s, &to);
  return img->w;
}
