// corvis run on a simulated board: the IMG start mode draws every resource
// picture before the power-on screen, which the display then shows;
// boardsim fb show gives the same picture as a PNG.
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "board/sim_fb_state.h"
#include "corvis_program.h"
#include "resource_map.h"
#include "sim/fb_image.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

namespace st = bb::board::sim;

// The output of corvis -s IMG up to the power-on screen, which it shows
// when the test is done.
std::string RunImg(const std::string& root) {
  corvistest::CorvisProgram corvis(root, {"-s", "IMG"});
  EXPECT_TRUE(corvis.WaitFor("Img Test End\n", 90000)) << corvis.Out();
  EXPECT_TRUE(corvis.WaitFor("[Notification App] Reload. kind:1, param:0")) << corvis.Out();
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
  return corvis.Out();
}

TEST(CorvisRun, ImgDrawsEveryPictureThenThePowerOnScreen) {
  bb::sim::TempBoard board;
  const std::string out = RunImg(board.root());
  EXPECT_EQ(bbtest::Count(out, "Img path:"), 356u);
  EXPECT_FALSE(bbtest::Has(out, "IMG_Load:")) << out;
  EXPECT_TRUE(bbtest::Has(out, "Img path:/mnt/blackbox/upgrade/popup_ico_load08.png\nImg Test End"));
  EXPECT_GT(st::FbPans(board.root()), 712u) << "two pushes a picture, then the power-on screen";

  // The power-on screen: its background (picture 38) with the animation
  // (330 or 331) over it.
  const auto background = corvistest::Resource(38);
  bb::sim::FbPicture pic;
  std::string error;
  ASSERT_TRUE(bb::sim::ReadFbPicture(board.root(), &pic, &error)) << error;
  EXPECT_EQ(pic.At(1, 1), background.colour);
  EXPECT_EQ(pic.At(400, 300), background.colour);
  const uint32_t frame = pic.At(170, 68);
  EXPECT_TRUE(frame == corvistest::Resource(330).colour || frame == corvistest::Resource(331).colour);

  // What a person sees.
  const std::string png = board.root() + "/tmp/fb.png";
  auto shown = bbtest::Run({bbtest::Program("boardsim"), "--root", board.root(), "fb", "show", png});
  ASSERT_EQ(shown.code(), 0) << shown.err;
  ASSERT_EQ(SDL_Init(0), 0);
  SDL_Surface* img = IMG_Load(png.c_str());
  ASSERT_NE(img, nullptr) << SDL_GetError();
  ASSERT_EQ(img->w, 480);
  ASSERT_EQ(img->h, 320);
  ASSERT_EQ(img->format->BytesPerPixel, 3);
  const uint8_t* p = static_cast<const uint8_t*>(img->pixels) + img->pitch + 3;
  EXPECT_EQ(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]), background.colour);
  SDL_FreeSurface(img);
  SDL_Quit();
}

TEST(CorvisRun, AMissingPictureIsNamedAndTheTestGoesOn) {
  bb::sim::TempBoard board;
  ASSERT_EQ(::unlink(board->Path("/mnt/blackbox/res/tavenor_wifi_no_lcd/img/popup_bg.png").c_str()), 0);
  const std::string out = RunImg(board.root());
  EXPECT_EQ(bbtest::Count(out, "IMG_Load:"), 1u) << out;
  EXPECT_TRUE(bbtest::Has(out, "(/mnt/blackbox/res/tavenor_wifi_no_lcd/img/popup_bg.png)")) << out;
  EXPECT_EQ(bbtest::Count(out, "Img path:"), 356u);
}

}  // namespace
