// Text drawing into NV21 pictures: where the text lands and what it leaves
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/app_font.h"

namespace {

struct Picture {
  int w, h;
  std::vector<uint8_t> data;
  Picture(int w_, int h_) : w(w_), h(h_), data(size_t(w_) * h_ * 3 / 2, 0) {
    std::fill(data.begin(), data.begin() + w * h, 60);
    std::fill(data.begin() + w * h, data.end(), 128);
  }
  YUV_FRAME Frame() { return YUV_FRAME{data.data(), data.data() + w * h, w, h, w, w}; }
  // The box of luma pixels brightened by the text (the shadow only darkens).
  bool Box(int* x0, int* y0, int* x1, int* y1) const {
    *x0 = w, *y0 = h, *x1 = -1, *y1 = -1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (data[size_t(y) * w + x] > 100) {
          *x0 = std::min(*x0, x), *y0 = std::min(*y0, y), *x1 = std::max(*x1, x), *y1 = std::max(*y1, y);
        }
    return *x1 >= 0;
  }
};

TEST(AppFont, PlacesTheLineInsideThePicture) {
  const bb::font::Face* face = bb::font::GetFace("", bb::font::kBasePixelSize);
  ASSERT_NE(face, nullptr) << "no built-in font (fonts-dejavu-core)";
  const char* text = "12:34 KM/H";
  const int tw = bb::font::TextWidth(face, text), lh = bb::font::LineHeight(face);
  ASSERT_GT(tw, 40);
  struct Case {
    const char* name;
    int x, y;
    int wantLeft, wantTop;  // where the line box must start
  } cases[] = {
      {"as asked", 20, 30, 20, 30},
      {"left of the picture", -300, 30, 0, 30},
      {"above the picture", 20, -40, 20, 0},
      {"off the right edge", 600, 30, 320 - tw, 30},
      {"below the picture", 20, 500, 20, 180 - lh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(320, 180);
    YUV_FRAME f = p.Frame();
    EXPECT_EQ(AppFontDraw_YUV(&f, text, APP_FONT_POS{c.x, c.y, 0xffff}), 10);
    int x0, y0, x1, y1;
    ASSERT_TRUE(p.Box(&x0, &y0, &x1, &y1));
    EXPECT_GE(x0, c.wantLeft);
    EXPECT_LE(x0, c.wantLeft + 3);
    EXPECT_LE(x1, c.wantLeft + tw);
    EXPECT_GE(y0, c.wantTop);
    EXPECT_LE(y1, c.wantTop + lh);
    // White text turns its chroma neutral; the rest keeps its colour.
    EXPECT_EQ(p.data[size_t(p.w) * p.h], 128);
  }
}

TEST(AppFont, SizesAndBadInput) {
  const bb::font::Face* one = bb::font::GetFace("", 20);
  const bb::font::Face* two = bb::font::GetFace("", 40);
  ASSERT_TRUE(one && two);
  EXPECT_NEAR(bb::font::TextWidth(two, "ABCDEF"), 2 * bb::font::TextWidth(one, "ABCDEF"), 3);
  Picture p(64, 64);
  YUV_FRAME f = p.Frame();
  // A line longer than the picture starts at its left edge and is cut.
  EXPECT_GT(AppFontDraw_YUV_Double(&f, "A LINE FAR TOO LONG", APP_FONT_POS{10, 10, 0xffff}), 0);
  int x0, y0, x1, y1;
  ASSERT_TRUE(p.Box(&x0, &y0, &x1, &y1));
  EXPECT_LE(x0, 3);
  EXPECT_EQ(AppFontDraw_YUV(nullptr, "x", APP_FONT_POS{0, 0, 0}), -1);
  EXPECT_EQ(AppFontDraw_YUV(&f, nullptr, APP_FONT_POS{0, 0, 0}), -1);
  EXPECT_EQ(AppFontDraw_YUV_Ratio(&f, "x", APP_FONT_POS{0, 0, 0}, 0.0), -1);
  // A file that is no font gives no face (and is not read again).
  EXPECT_EQ(bb::font::GetFace("/nonexistent/osd.ttf", 20), nullptr);
}

}  // namespace
