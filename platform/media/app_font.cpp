/*
 * Draws text with a one-pixel shadow straight into a YUV frame. A process-wide registry rasterises
 * the printable ASCII characters of a font once per file and pixel size with FreeType and keeps
 * the bitmaps, so drawing a line needs only lookups and blending. The AppFontDraw functions choose
 * a size, fetch the face from the registry and pass it to Draw, which places the text inside the
 * frame and blends it glyph by glyph.
 */
#include <cstddef>
#include "media/app_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace bb::font {

namespace {

// The built-in font: Debian's DejaVu monospace faces (fonts-dejavu-core).
const char* const kBuiltIn[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;

struct Glyph {
  int left = 0;     // from the pen position to the bitmap's left edge
  int top = 0;      // from the line top to the bitmap's top edge
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<uint8_t> alpha;  // width x height coverage
};

struct YuvColour {
  int y, u, v;
};

// Widens each channel to 0..255, then converts in integer arithmetic to limited-range YUV. White
// (0xFFFF) gives y = 16 + (56228 >> 8) = 235 and u = v = 128.
YuvColour FromRgb565(uint16_t c) {
  int r = ((c >> 11) & 31) * 255 / 31;
  int g = ((c >> 5) & 63) * 255 / 63;
  int b = (c & 31) * 255 / 31;
  YuvColour out;
  out.y = 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
  out.u = 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8);
  out.v = 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8);
  return out;
}

}  // namespace

class Face {
 public:
  Glyph glyphs[kLastChar - kFirstChar + 1];
  int lineHeight = 0;

  // Glyphs are stored from the space onwards, so 'A' (65) is at index 33. A character outside
  // 32..126 is shown as '?', which keeps the index inside the array.
  const Glyph& Of(unsigned char c) const {
    if (c < kFirstChar || c > kLastChar) c = '?';
    return glyphs[c - kFirstChar];
  }
};

namespace {

class Registry {
 public:
  ~Registry() {
    faces_.clear();
    if (lib_ != nullptr) FT_Done_FreeType(lib_);
  }

  const Face* Get(const std::string& file, int px) {
    // Held through Build as well, so one thread at a time uses lib_ and a face is built once. The
    // returned pointer stays valid after unlocking, since entries are not removed before the
    // registry is destroyed.
    std::lock_guard<std::mutex> lock(mu_);
    auto key = std::make_pair(file, px);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    std::unique_ptr<Face> face;
    if (file.empty()) {
      for (const char* f : kBuiltIn) {
        face = Build(f, px);
        if (face) break;
      }
    } else {
      face = Build(file, px);
    }
    // A file that is no font is remembered as such, so it is not read again
    // for every frame.
    const Face* out = face.get();
    faces_[key] = std::move(face);
    return out;
  }

 private:
  std::unique_ptr<Face> Build(const std::string& file, int px) {
    if (lib_ == nullptr && FT_Init_FreeType(&lib_) != 0) {
      lib_ = nullptr;
      return nullptr;
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(lib_, file.c_str(), 0, &ft) != 0) return nullptr;
    std::unique_ptr<Face> face;
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(px)) == 0) {
      face = std::make_unique<Face>();
      // FreeType gives these metrics in 1/64 pixel, so the shift yields whole pixels: 1216 >> 6 =
      // 19.
      int ascender = static_cast<int>(ft->size->metrics.ascender >> 6);
      face->lineHeight = static_cast<int>(ft->size->metrics.height >> 6);
      if (face->lineHeight <= 0) face->lineHeight = px + px / 4;
      for (int c = kFirstChar; c <= kLastChar; c++) {
        Glyph& g = face->glyphs[c - kFirstChar];
        // A character that fails to load keeps its empty glyph: it draws nothing and takes no
        // width.
        if (FT_Load_Char(ft, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = ft->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        // bitmap_top counts up from the baseline, while top counts down from the line top: with an
        // ascender of 22 and a bitmap_top of 17, the glyph starts 5 rows down.
        g.top = ascender - slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.alpha.resize(static_cast<size_t>(g.width) * g.height);
        for (int r = 0; r < g.height; r++) {
          // Rows are pitch bytes apart, which can differ from the width because of padding.
          const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
          // Monochrome bitmaps pack eight pixels to a byte, leftmost in the high bit: x = 10 is
          // byte 1, mask 0x20.
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < g.width; x++)
              g.alpha[static_cast<size_t>(r) * g.width + x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          } else {
            std::copy(src, src + g.width, g.alpha.begin() + static_cast<ptrdiff_t>(r) * g.width);
          }
        }
      }
    }
    // The bitmaps have been copied into the Face, so the FreeType face is no longer needed.
    FT_Done_Face(ft);
    return face;
  }

  std::mutex mu_;
  FT_Library lib_ = nullptr;
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
};

Registry& Faces() {
  static Registry r;
  return r;
}

// Blends one glyph bitmap at (x0, y0) into the frame.
void Blend(YUV_FRAME* f, const Glyph& g, int x0, int y0, const YuvColour& c, bool chroma) {
  for (int r = 0; r < g.height; r++) {
    int py = y0 + r;
    if (py < 0 || py >= f->height) continue;
    uint8_t* yrow = f->y + static_cast<ptrdiff_t>(py) * f->yStride;
    uint8_t* vurow = f->vu + static_cast<ptrdiff_t>(py / 2) * f->vuStride;
    const uint8_t* a = g.alpha.data() + static_cast<ptrdiff_t>(r) * g.width;
    for (int x = 0; x < g.width; x++) {
      int px = x0 + x;
      if (px < 0 || px >= f->width || a[x] == 0) continue;
      int al = a[x];
      // Moves the luma towards the colour in proportion to coverage: 255 lands exactly on c.y, 0
      // was skipped above.
      yrow[px] = static_cast<uint8_t>(yrow[px] + (c.y - yrow[px]) * al / 255);
      if (chroma) {
        // Four luma pixels share one chroma pair: each moves it a quarter.
        uint8_t* vu = vurow + (px & ~1);
        // The pair is stored V first, and 1020 is 4 * 255. At full coverage, a V of 128 heading
        // for 228 moves by 25 to 153.
        vu[0] = static_cast<uint8_t>(vu[0] + (c.v - vu[0]) * al / 1020);
        vu[1] = static_cast<uint8_t>(vu[1] + (c.u - vu[1]) * al / 1020);
      }
    }
  }
}

}  // namespace

const Face* GetFace(const std::string& file, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 6, 256);
  return Faces().Get(file, pixelSize);
}

int TextWidth(const Face* face, const char* text) {
  if (face == nullptr || text == nullptr) return 0;
  int w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    // Skipping the continuation bytes, here and in Draw, gives one '?' for each multi-byte
    // character, so the measured width matches what is drawn.
    if ((*p & 0xC0) == 0x80) continue;  // inside a multi-byte character
    w += face->Of(*p).advance;
  }
  return w;
}

int LineHeight(const Face* face) { return face == nullptr ? 0 : face->lineHeight; }

int Draw(const Face* face, YUV_FRAME* frame, const char* text, int x, int y, uint16_t colour) {
  if (face == nullptr || frame == nullptr || frame->y == nullptr || frame->vu == nullptr || text == nullptr)
    return -1;
  int w = TextWidth(face, text);
  int h = face->lineHeight;
  // Text that would run off the right edge is shifted left: 300 pixels at x = 1800 in a 1920 frame
  // start at 1620. Text wider than the frame starts at 0 and is cut off.
  x = std::max(0, std::min(x, frame->width - w));
  y = std::max(0, std::min(y, frame->height - h));
  const YuvColour fg = FromRgb565(colour);
  const YuvColour shadow{16, 128, 128};
  int drawn = 0;
  int pen = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if ((*p & 0xC0) == 0x80) continue;
    unsigned char c = *p >= 0x80 ? '?' : *p;
    const Glyph& g = face->Of(c);
    if (pen >= frame->width) break;
    // The shadow goes first so that the glyph covers it. It changes luma only, leaving the chroma
    // to the text colour.
    Blend(frame, g, pen + g.left + 1, y + g.top + 1, shadow, false);
    Blend(frame, g, pen + g.left, y + g.top, fg, true);
    pen += g.advance;
    drawn++;
  }
  return drawn;
}

}  // namespace bb::font

int AppFontDraw_YUV_Ratio(YUV_FRAME* frame, const char* text, APP_FONT_POS pos, double factor) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) return -1;
  const bb::font::Face* face =
      bb::font::GetFace("", static_cast<int>(std::lround(bb::font::kBasePixelSize * factor)));
  if (face == nullptr) return -1;
  return bb::font::Draw(face, frame, text, pos.x, pos.y, pos.colour);
}

int AppFontDraw_YUV(YUV_FRAME* frame, const char* text, APP_FONT_POS pos) {
  return AppFontDraw_YUV_Ratio(frame, text, pos, 1.0);
}

int AppFontDraw_YUV_Double(YUV_FRAME* frame, const char* text, APP_FONT_POS pos) {
  return AppFontDraw_YUV_Ratio(frame, text, pos, 2.0);
}
