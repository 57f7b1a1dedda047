// The drawing layer on memory surfaces: fills and their rotations, the
// per-pixel copies (blend, colour key, alpha), rotation, clipping of
// anything that overhangs the target, and text placement.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvis_test.h"
#include "display/gui_draw.h"
#include "support/log_capture.h"

namespace {

using corvistest::MemorySurface;
using corvistest::PixelRef;

// Opaque on purpose of the checks: a skipped key pixel is then skipped for its colour and not for
// an alpha of 0.
constexpr uint32_t kKey = 0xFF010203;  // colour 14 on a 32-bit surface

// A width of 0 stands for no box at all.
struct Box {
  int x, y, w, h;
};

// The smallest box holding every pixel that differs from `background`.
Box Changed(SDL_Surface* s, uint32_t background) {
  // The bounds start inside out, so the first differing pixel sets all four, and x1 still at -1
  // afterwards means that nothing differed.
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (PixelRef(s, x, y) == background) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  // The bounds are inclusive, hence the + 1: columns 2 to 6 give a width of 5.
  return x1 < 0 ? Box{0, 0, 0, 0} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Compares the whole pixel, alpha included.
int CountOf(SDL_Surface* s, uint32_t pixel) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) n += PixelRef(s, x, y) == pixel;
  return n;
}

TEST(DrawFill, RotatedFillsLandOnTheTurnedRectangle) {
  // An asymmetric rectangle on an asymmetric surface, so each rotation
  // lands somewhere else.
  struct Case {
    // On the 40 x 30 surface, 90 puts the rectangle at x = 40 - 3 - 4 = 33, y = 2 with its sides
    // swapped. 180 gives x = 40 - 2 - 5 = 33, y = 30 - 3 - 4 = 23, and 270 gives x = 3, y = 30 - 2
    // - 5 = 23. An angle outside the four, such as 45, is drawn as 270.
    int rotation;
    Box expected;
  } cases[] = {{0, {2, 3, 5, 4}}, {90, {33, 2, 4, 5}}, {180, {33, 23, 5, 4}}, {270, {3, 23, 4, 5}}, {45, {3, 23, 4, 5}}};
  for (const Case& c : cases) {
    SDL_Surface* s = MemorySurface(40, 30);
    EXPECT_EQ(GuiDrawRotateFillRect(s, UI_RECT{2, 3, 5, 4}, 0xFFAA0000, c.rotation), 1);
    Box b = Changed(s, 0);
    EXPECT_EQ(b.x, c.expected.x) << c.rotation;
    EXPECT_EQ(b.y, c.expected.y) << c.rotation;
    EXPECT_EQ(b.w, c.expected.w) << c.rotation;
    EXPECT_EQ(b.h, c.expected.h) << c.rotation;
    // The box alone would also fit an outline; 5 x 4 = 20 pixels shows that the fill is solid.
    EXPECT_EQ(CountOf(s, 0xFFAA0000), 20) << c.rotation;
    SDL_FreeSurface(s);
  }
}

TEST(DrawFill, ARectanglePastTheEdgeIsRefused) {
  bbtest::LogCapture log;
  SDL_Surface* s = MemorySurface(480, 320);
  EXPECT_EQ(GuiDrawFillRect(s, UI_RECT{0, 0, 480, 320}, 0xFF00FF00), 1);
  EXPECT_EQ(CountOf(s, 0xFF00FF00), 480 * 320);
  // Empties the surface so that the count further down sees just what the refused fills might have
  // left.
  SDL_FillRect(s, nullptr, 0);
  EXPECT_EQ(GuiDrawFillRect(s, UI_RECT{1, 0, 480, 320}, 0xFF00FF00), 0);
  // The check applies to the turned rectangle: 330 x 10 turned is 330 high.
  EXPECT_EQ(GuiDrawRotateFillRect(s, UI_RECT{0, 0, 330, 10}, 0xFF00FF00, 90), 0);
  EXPECT_EQ(CountOf(s, 0xFF00FF00), 0);
  // The message names the rotating fill although the plain one was called, because GuiDrawFillRect
  // goes through it.
  EXPECT_TRUE(log.Has("[GuiApi] GuiDrawRotateFillRect - Rect error. x:1,y:0,w:480,h:320")) << log.Text();
  EXPECT_EQ(GuiDirectDrawFillRect(s, UI_RECT{-1, 0, 10, 10}, 0xFF00FF00, 0), 0) << "raw writes stay on the surface";
  SDL_FreeSurface(s);
}

TEST(DrawFill, ClearEmptiesRowsOfAnyWidth) {
  // Rows longer than one 480-pixel line of the screen.
  SDL_Surface* s = MemorySurface(1000, 6, 0xFFFFFFFF);
  // Clears rows 1 to 4, which is 4000 pixels, and must leave rows 0 and 5, the other 2000, as they
  // were.
  EXPECT_EQ(GuiDirectDrawClear(s, UI_RECT{0, 1, 1000, 4}, 1), 1);
  EXPECT_EQ(CountOf(s, 0), 4000);
  EXPECT_EQ(CountOf(s, 0xFFFFFFFF), 2000);
  // 990 + 10 is exactly the surface's width, so a rectangle that touches the edge is still
  // accepted.
  EXPECT_EQ(GuiDirectDrawFillRect(s, UI_RECT{990, 0, 10, 6}, 0xFF123456, 1), 1);
  EXPECT_EQ(CountOf(s, 0xFF123456), 60);
  SDL_FreeSurface(s);
}

// The blended values fit dst - ((dst - src) * alpha >> 8) for each channel, with the shift
// rounding down. White at 128 over black gives 0 - (-32640 >> 8) = 128, and black at 255 over
// white gives 255 - (65025 >> 8) = 1, so full alpha does not quite reach the source. Blend -1
// differs from 1 in the alpha that is stored.
TEST(DrawBlit, BlendKeyAndAlphaTable) {
  GuiSetColorKey(nullptr, kKey);
  struct Case {
    const char* what;
    uint32_t src, dst;
    int mode, blend;
    uint32_t expected;
  } cases[] = {
      {"white at 128 over black", 0x80FFFFFF, 0xFF000000, 0, 1, 0xFF808080},
      {"black at 255 over white", 0xFF000000, 0xFFFFFFFF, 0, 1, 0xFF010101},
      {"the shift rounds down", 0x800A0A0A, 0xFF646464, 0, 1, 0xFF373737},
      {"blend keeps the target's alpha", 0x80FFFFFF, 0x40000000, 0, 1, 0x40808080},
      {"blend takes the source's alpha", 0x80FFFFFF, 0x40000000, 0, -1, 0x80808080},
      {"copy writes the pixel", 0x80FFFFFF, 0xFF000000, 1, 0, 0x80FFFFFF},
      {"copy with blend 0", 0x80FFFFFF, 0xFF000000, 0, 0, 0x80FFFFFF},
      {"the key is never copied", kKey, 0xFF445566, 1, 0, 0xFF445566},
      {"nor blended", kKey, 0xFF445566, 0, 1, 0xFF445566},
      {"nor blended taking alpha", kKey, 0xFF445566, 0, -1, 0xFF445566},
      {"alpha 0 is never copied", 0x00FFFFFF, 0xFF445566, 1, 0, 0xFF445566},
      {"nor blended", 0x00FFFFFF, 0xFF445566, 0, 1, 0xFF445566},
      {"nor blended taking alpha", 0x00FFFFFF, 0xFF445566, 0, -1, 0xFF445566},
  };
  for (const Case& c : cases) {
    SDL_Surface* src = MemorySurface(1, 1, c.src);
    SDL_Surface* dst = MemorySurface(1, 1, c.dst);
    PixelRef(src, 0, 0) = c.src;
    PixelRef(dst, 0, 0) = c.dst;
    UI_RECT sr = {0, 0, 1, 1}, dr = {0, 0, 1, 1};
    // The call returns 1 for the skipped pixels too: a key or transparent pixel is no failure.
    EXPECT_EQ(GuiDirectBlitSurface(src, &sr, dst, &dr, c.mode, c.blend, 0), 1);
    EXPECT_EQ(PixelRef(dst, 0, 0), c.expected) << c.what;
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
  // Rendered text copied directly keeps even its transparent pixels.
  SDL_Surface* text = MemorySurface(1, 1, 0x00FFFFFF);
  SDL_Surface* dst = MemorySurface(1, 1, 0xFF000000);
  UI_RECT r = {0, 0, 1, 1};
  GuiDirectTextBlitSurface(text, &r, dst, &r, 1, 0);
  EXPECT_EQ(PixelRef(dst, 0, 0), 0x00FFFFFFu);
  SDL_FreeSurface(text);
  SDL_FreeSurface(dst);
}

TEST(DrawBlit, RotationsPlaceAnAsymmetricPicture) {
  GuiSetColorKey(nullptr, kKey);
  // Gives each source pixel its own value. The alpha of 255 keeps it from being skipped as
  // transparent, and none of the values equals the key.
  auto source = [](int col, int row) { return 0xFF000000u | static_cast<uint32_t>(row << 8 | (col + 1)); };
  struct Case {
    int rotation;
    int corner00[2];  // where source (0, 0) lands
    int corner21[2];  // where source (2, 1) lands
  } cases[] = {{0, {2, 1}, {4, 2}}, {90, {8, 2}, {7, 4}}, {180, {7, 6}, {5, 5}}, {270, {1, 5}, {2, 3}}};
  // The target rectangle is turned with its contents on the 10 x 8 surface. At 90, (x, y) goes to
  // (9 - y, x), so (2, 1) lands on (8, 2); at 180 it goes to (9 - x, 7 - y), or (7, 6); at 270 to
  // (y, 7 - x), or (1, 5).
  for (const Case& c : cases) {
    SDL_Surface* src = MemorySurface(3, 2);
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col) PixelRef(src, col, row) = source(col, row);
    SDL_Surface* dst = MemorySurface(10, 8);
    UI_RECT sr = {0, 0, 3, 2}, dr = {2, 1, 3, 2};
    GuiDirectBlitSurface(src, &sr, dst, &dr, 1, 0, c.rotation);
    EXPECT_EQ(PixelRef(dst, c.corner00[0], c.corner00[1]), source(0, 0)) << c.rotation;
    EXPECT_EQ(PixelRef(dst, c.corner21[0], c.corner21[1]), source(2, 1)) << c.rotation;
    // Exactly six pixels may be set, so none is doubled, lost or written elsewhere.
    EXPECT_EQ(CountOf(dst, 0), 80 - 6) << c.rotation;
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
}

// A 480 x 320 target with guard rows above and below inside one block, so
// a write past the picture shows in the guard (and ASan sees a write past
// the block).
class Guarded {
 public:
  static constexpr int kW = 480, kH = 320, kGuard = 4;
  static constexpr uint32_t kGuardValue = 0xDEADBEEF;
  Guarded() : mem_((kH + 2 * kGuard) * kW, kGuardValue) {
    // The picture starts four rows into the block and its lines have no padding. A write past the
    // right edge therefore lands in the next row, and the guards catch just what leaves by the top
    // or the bottom.
    s_ = SDL_CreateRGBSurfaceFrom(mem_.data() + kGuard * kW, kW, kH, 32, kW * 4, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_FillRect(s_, nullptr, 0);
  }
  // SDL does not own pixels handed to it this way, so this frees the surface alone; the vector
  // releases the block afterwards.
  ~Guarded() { SDL_FreeSurface(s_); }
  SDL_Surface* surface() { return s_; }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard * kW; ++i) {
      // Walks the top guard forwards and the bottom guard backwards from the end of the block.
      if (mem_[i] != kGuardValue || mem_[mem_.size() - 1 - i] != kGuardValue) return false;
    }
    return true;
  }

 private:
  // Must not be resized after construction, since the surface points into it.
  std::vector<uint32_t> mem_;
  SDL_Surface* s_;
};

TEST(DrawClip, NothingIsWrittenPastTheTarget) {
  GuiSetColorKey(nullptr, kKey);
  SDL_Surface* picture = MemorySurface(200, 100, 0xFF00AA00);
  // The expected boxes are what remains of the 200 x 100 picture: at (400, 300) it keeps 480 - 400
  // = 80 by 320 - 300 = 20, and at (-150, -80) it keeps 50 by 20. The region from (150, 50) finds
  // 50 by 50 pixels before its picture ends.
  struct Case {
    const char* what;
    std::function<void(SDL_Surface*)> draw;
    Box expected;  // w 0: only the guards are checked
  } cases[] = {
      {"a picture at (400, 300)", [&](SDL_Surface* s) { GuiDrawImage(s, UI_RECT{400, 300, 0, 0}, picture); },
       {400, 300, 80, 20}},
      {"a picture above and left of the surface",
       [&](SDL_Surface* s) { GuiIndirectDrawImage(s, UI_RECT{-150, -80, 0, 0}, picture); }, {0, 0, 50, 20}},
      {"a region past its picture",
       [&](SDL_Surface* s) { GuiDrawRegionImage(s, UI_RECT{10, 10, 0, 0}, picture, UI_RECT{150, 50, 100, 100}); },
       {10, 10, 50, 50}},
      {"turned 90", [&](SDL_Surface* s) {
         // Turned, this covers rows 400 to 599, wholly below the target.
         UI_RECT sr = {0, 0, 200, 100}, dr = {400, 300, 200, 100};
         GuiDirectBlitSurface(picture, &sr, s, &dr, 0, 1, 90);
       }, {0, 0, 0, 0}},
      {"turned 180", [&](SDL_Surface* s) {
         // Turned, the corner is at 480 - 400 - 200 = -120 and 320 - 300 - 100 = -80, so the
         // picture overhangs the top and the left.
         UI_RECT sr = {0, 0, 200, 100}, dr = {400, 300, 200, 100};
         GuiDirectBlitSurface(picture, &sr, s, &dr, 1, 0, 180);
       }, {0, 0, 0, 0}},
      {"turned 270", [&](SDL_Surface* s) {
         // Turned, this covers columns 400 to 499 and rows 170 to 369, past the right and the
         // bottom.
         UI_RECT sr = {0, 0, 200, 100}, dr = {-50, 400, 200, 100};
         GuiDirectBlitSurface(picture, &sr, s, &dr, 1, 0, 270);
       }, {0, 0, 0, 0}},
      {"pixels off every edge", [](SDL_Surface* s) {
         // Without a range check, x 480 would land at the start of row 1 and x -1 at the end of
         // row 4, where the guards see nothing; the one-pixel box is what catches them.
         GuiPutPixel(s, 480, 0, 0xFFFFFFFF);
         GuiPutPixel(s, -1, 5, 0xFFFFFFFF);
         GuiPutPixel(s, 0, 320, 0xFFFFFFFF);
         GuiPutPixel(s, 479, 319, 0xFFFFFFFF);
       }, {479, 319, 1, 1}},
      {"a line across and past the surface", [](SDL_Surface* s) { GuiLineTo(s, -10, -10, 500, 500, 0xFFFFFFFF); },
       {0, 0, 320, 320}},
      {"a circle over the corner", [](SDL_Surface* s) { GuiDrawCircle(s, 470, 310, 30, 0xFFFFFFFF, 0xFF0000FF, 1); },
       {440, 280, 40, 40}},
  };
  for (const Case& c : cases) {
    Guarded g;
    c.draw(g.surface());
    EXPECT_TRUE(g.GuardsIntact()) << c.what;
    if (c.expected.w == 0) continue;
    Box b = Changed(g.surface(), 0);
    EXPECT_EQ(b.x, c.expected.x) << c.what;
    EXPECT_EQ(b.y, c.expected.y) << c.what;
    EXPECT_EQ(b.w, c.expected.w) << c.what;
    EXPECT_EQ(b.h, c.expected.h) << c.what;
  }
  SDL_FreeSurface(picture);
}

// Text needs the board's font: a display on a board.
using DrawText = corvistest::DisplayTest;

TEST_F(DrawText, AlignmentOffsetsAndTheBottomClamp) {
  TTF_Font* font = GuiGetFont()[1];
  ASSERT_NE(font, nullptr);
  const char* text = "Wait a moment.";
  // The expected places are worked out from the measured size, so they do not depend on the font's
  // exact metrics.
  int tw = 0, th = 0;
  ASSERT_EQ(TTF_SizeText(font, text, &tw, &th), 0);
  // The case with a box 51 wide needs a text wider than that.
  ASSERT_GT(tw, 51);
  // Unlike both the white text and its transparent pixels, so the whole copied rectangle shows up
  // as changed.
  constexpr uint32_t kPaper = 0xFF123456;
  struct Case {
    const char* what;
    UI_RECT r;
    uint32_t valign, halign;
    int x, y;
  } cases[] = {
      {"top left", {10, 20, 300, 40}, 0, 0, 10, 20},
      {"centred, halves rounded down", {10, 20, static_cast<uint16_t>(tw + 7), static_cast<uint16_t>(th + 5)}, 1, 1,
       13, 22},
      {"bottom right", {10, 20, 300, 40}, 2, 2, 10 + 300 - tw, 20 + 40 - th},
      {"centred in a box narrower than the text", {100, 100, 51, 4}, 1, 1, 100, 100},
      {"past the bottom: moved up", {0, 310, 480, 20}, 0, 0, 0, 320 - th},
  };
  // Spare room is halved downwards: 7 / 2 = 3 gives x 13 and 5 / 2 = 2 gives y 22. When the text
  // is larger than its box there is no spare room, and it starts at the box's own corner instead
  // of before it.
  for (const Case& c : cases) {
    SDL_Surface* s = MemorySurface(480, 320, kPaper);
    // The direct copy writes the whole text rectangle, so its box is
    // exactly where the text was put.
    EXPECT_EQ(GuiDirectDrawStringAlign(s, c.r, font, text, UI_COLOR{255, 255, 255, 0}, c.valign, c.halign), tw);
    Box b = Changed(s, kPaper);
    EXPECT_EQ(b.x, c.x) << c.what;
    EXPECT_EQ(b.y, c.y) << c.what;
    EXPECT_EQ(b.w, tw) << c.what;
    EXPECT_EQ(b.h, th) << c.what;
    SDL_FreeSurface(s);
  }
}

TEST_F(DrawText, TextIsCutAtTheEdgesAndRefusedWhenTooWide) {
  bbtest::LogCapture log;
  TTF_Font* font = GuiGetFont()[3];
  ASSERT_NE(font, nullptr);
  Guarded g;
  // Runs past the right edge: cut there, nothing lands on the next row.
  EXPECT_GT(GuiDrawStringAlign(g.surface(), UI_RECT{470, 318, 100, 2}, font, "Caution! left lane departure",
                               UI_COLOR{255, 0, 0, 0}, 0, 0), 0);
  EXPECT_TRUE(g.GuardsIntact());
  // Text that wrapped into the next row would appear at a small x, which the guards would miss.
  EXPECT_GE(Changed(g.surface(), 0).x, 470);

  // Far wider than any surface: SDL refuses to render it (16384 pixels and
  // more) before the 65535-pixel check could.
  SDL_Surface* s = MemorySurface(480, 320);
  const std::string wide(6000, 'W');
  EXPECT_EQ(GuiDrawStringAlign(s, UI_RECT{0, 0, 480, 30}, font, wide.c_str(), UI_COLOR{255, 255, 255, 0}, 0, 0), 0);
  EXPECT_TRUE(log.Has("[GuiApi] GuiDrawStringAlign - Render error.")) << log.Text();
  EXPECT_EQ(CountOf(s, 0), 480 * 320);

  // The string is not empty, so the null font is what refuses it; the call after it has a font,
  // and there the empty string returns 0.
  EXPECT_EQ(GuiDrawUnicodeStringAlign(s, UI_RECT{0, 0, 480, 30}, nullptr, u"전방", UI_COLOR{}, 0, 0), 0);
  EXPECT_TRUE(log.Has("GuiDrawUnicodeStringAlign - Null font")) << log.Text();
  EXPECT_EQ(GuiDrawUnicodeStringAlign(s, UI_RECT{0, 0, 480, 30}, font, u"", UI_COLOR{}, 0, 0), 0);
  SDL_FreeSurface(s);
}

}  // namespace
