// The display on a simulated board: SDL's set-up over the board's
// framebuffer, pushes that reach /dev/fb0 only in their rectangle, the
// fonts, and the set-up's failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include "board/sim_fb_state.h"
#include "corvis_test.h"
#include "display/display_testing.h"
#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "support/log_capture.h"

namespace {

using corvistest::DisplayTest;
namespace st = bb::board::sim;

constexpr uint32_t kMagenta = 0xFF00FF;  // a transparent pixel in the picture

TEST_F(DisplayTest, SetUpOverTheBoardsFramebuffer) {
  SDL_Surface* s = surface();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 480);
  EXPECT_EQ(s->h, 320);
  EXPECT_EQ(s->format->BitsPerPixel, 32);
  EXPECT_EQ(s->flags & SDL_SRCCOLORKEY, static_cast<Uint32>(SDL_SRCCOLORKEY));
  EXPECT_EQ(s->format->colorkey, GetGuiColorByIndex(s, kGuiKeyColor));
  EXPECT_EQ(s->format->alpha, 255);
  SDL_Surface* screen = SDL_GetVideoSurface();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->format->colorkey, GetGuiColorByIndex(s, kGuiKeyColor)) << "the screen surface too";
  EXPECT_EQ(screen->format->alpha, 255);
  for (int i = 0; i < kGuiFontCount; ++i) EXPECT_NE(GuiGetFont()[i], nullptr) << i;
  EXPECT_LT(TTF_FontHeight(GuiGetFont()[0]), TTF_FontHeight(GuiGetFont()[3]));
}

TEST_F(DisplayTest, APushChangesTheFramebufferOnlyInItsRectangle) {
  std::vector<UI_RECT> pushes;
  corvis::testing::SetPushObserver([&](UI_RECT r) { pushes.push_back(r); });
  const uint64_t pansBefore = st::FbPans(board_->root());
  GuiDrawFillRect(surface(), UI_RECT{0, 0, 480, 320}, GetGuiColorByIndex(surface(), 2));  // red, not pushed
  EXPECT_EQ(Screen().At(0, 0), kMagenta) << "nothing reaches the display before a push";

  GuiUpdateRect(surface(), UI_RECT{10, 20, 30, 40});
  auto pic = Screen();
  int red = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 480; ++x) {
      bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
      uint32_t px = pic.At(x, y);
      red += px == 0xFF0000;
      if (!inside) {
        ASSERT_EQ(px, kMagenta) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(red, 30 * 40);
  EXPECT_EQ(st::FbPans(board_->root()), pansBefore + 1);

  // A refresh shows what the screen surface holds: the drawing surface's
  // change stays off the display.
  GuiDrawFillRect(surface(), UI_RECT{0, 0, 480, 320}, GetGuiColorByIndex(surface(), 3));
  GuiRefreshRect(surface(), UI_RECT{0, 0, 480, 320});
  EXPECT_EQ(Screen().At(15, 25), 0xFF0000u);
  EXPECT_EQ(Screen().At(100, 100), kMagenta);
  // A push past the edge is refused and shows nothing.
  bbtest::LogCapture log;
  GuiUpdateRect(surface(), UI_RECT{470, 0, 20, 10});
  EXPECT_TRUE(log.Has("[GuiApi] __GuiUpdateRect - Rect error. x:470,y:0,w:20,h:10")) << log.Text();
  EXPECT_EQ(st::FbPans(board_->root()), pansBefore + 2);
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].x, 10);
  EXPECT_EQ(pushes[0].height, 40);
  corvis::testing::SetPushObserver(nullptr);
}

// A framebuffer at 16 bits a pixel with padded lines and the picture at an
// offset of the virtual area: SDL takes the framebuffer's mode, and a push
// lands in the visible picture.
class OddFramebuffer : public DisplayTest {
 protected:
  bb::sim::BoardOptions Options() const override {
    bb::sim::BoardOptions o;
    o.fb.bpp = 16;
    o.fb.lineBytes = 1024;
    o.fb.xoffset = 8;
    o.fb.yoffset = 16;
    return o;
  }
};

TEST_F(OddFramebuffer, TheModeIsTheFramebuffersAndPushesLandInTheVisiblePicture) {
  ASSERT_EQ(surface()->format->BitsPerPixel, 16);
  GuiDrawFillRect(surface(), UI_RECT{0, 0, 480, 320}, GetGuiColorByIndex(surface(), 4));  // blue
  GuiUpdateRect(surface(), UI_RECT{0, 0, 2, 2});
  auto pic = Screen();
  EXPECT_EQ(pic.At(0, 0), 0x0000FFu);
  EXPECT_EQ(pic.At(1, 1), 0x0000FFu);
  EXPECT_EQ(pic.At(2, 2), 0x000000u);
  // Nothing was written before the picture's place in the file.
  std::string raw;
  ASSERT_TRUE(st::ReadFile(st::FbPixelsFile(board_->root()), &raw));
  EXPECT_EQ(raw.find_first_not_of('\0'), 16u * 1024 + 8 * 2);
}

TEST(DisplaySetUp, WithoutAFramebufferItFailsAndLeavesNothing) {
  bb::sim::TempBoard board;
  ASSERT_EQ(::unlink(st::FbPixelsFile(board.root()).c_str()), 0);
  bbtest::LogCapture log;
  EXPECT_EQ(SDLInit(), 0);
  EXPECT_TRUE(log.Has("SDL_SetVideoMode() Error")) << log.Text();
  EXPECT_EQ(GuiGetSurface(), nullptr);
  // and a later set-up starts clean
  bb::sim::TempBoard other;
  EXPECT_EQ(SDLInit(), 1);
  EXPECT_NE(GuiGetSurface(), nullptr);
  SDLDestroy();
}

class NoFont : public DisplayTest {
 protected:
  bb::sim::BoardOptions Options() const override {
    bb::sim::BoardOptions o;
    o.font = false;
    return o;
  }
};

TEST_F(NoFont, TextDrawsNothingAndSaysNullFont) {
  for (int i = 0; i < kGuiFontCount; ++i) EXPECT_EQ(GuiGetFont()[i], nullptr);
  bbtest::LogCapture log;
  GuiDrawUnicodeStringAlign(surface(), UI_RECT{0, 0, 480, 40}, GuiGetFont()[1], GetGuiStringByIndex(0),
                            UI_COLOR{255, 255, 255, 0}, 1, 1);
  EXPECT_TRUE(log.Has("Null font")) << log.Text();
}

}  // namespace
