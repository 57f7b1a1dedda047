// The windows whose look is the point, as the display shows them, against
// their expected pictures in tests/corvis/golden (golden_picture.h): the
// generic popup with Yes pressed, the card choice, the power-on window, the
// play list's thumbnail view with its thumbnails, and the clock saver.
#include <cstring>

#include "builder_fixture.h"
#include "builders/gui_player.h"
#include "builders/live_windows.h"
#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "golden_picture.h"
#include "thumb/thumb_cache.h"
#include "thumb/thumb_testing.h"

namespace {

using namespace corvistest;

// Screen() reads the board's framebuffer, not the drawing surface, so a window has to be both
// drawn and updated before its picture can be compared.
void Show(CWindowBase* w) {
  w->DrawAll(0);
  w->Update();
}

TEST_F(BuilderTest, GoldenConfirmationWithYesPressed) {
  std::unique_ptr<CWindowBase> w(GuiComCreateSDFormatConfirmWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 400, 401));
  Show(w.get());
  // The point lies in the Yes button (x 14 to 238, y 224 to 300). No release and no second Show()
  // follow, so the press itself has to bring the pressed picture to the framebuffer.
  EXPECT_EQ(w->onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_DOWN, 100, 250)), 400);
  EXPECT_TRUE(MatchesGolden(Screen(), "sd_format_confirm.png"));
}

TEST_F(BuilderTest, GoldenCardChoice) {
  std::unique_ptr<CWindowBase> w(GuiComCreateSDSelectWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 406, 407, 408, 409));
  Show(w.get());
  EXPECT_TRUE(MatchesGolden(Screen(), "sd_select.png"));
}

TEST_F(BuilderTest, GoldenPowerOn) {
  std::unique_ptr<CWindowBase> w(GuiComCreateSystemPowerOnWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0));
  Show(w.get());
  EXPECT_TRUE(MatchesGolden(Screen(), "power_on.png"));
}

TEST_F(BuilderTest, GoldenPlayListThumbnails) {
  // Each recording's picture: stripes in a colour of its own.
  corvis::testing::SetThumbLibrary({[] { return reinterpret_cast<THUMB_FILE*>(1); },
                                    [](THUMB_FILE*, const char* path, THUMB_PICTURE* pic) {
                                      // The digit stands just before the ten characters of
                                      // "_INF_F.avi", so it is the eleventh from the end: a name
                                      // with 080503 gives n = 3.
                                      const int n = path[std::strlen(path) - 11] - '0';
                                      for (int y = 0; y < pic->height; ++y) {
                                        for (int x = 0; x < pic->width; ++x) {
                                          uint8_t* p = pic->pixels + 3 * (y * pic->width + x);
                                          // Diagonal bands 8 pixels wide: x + y from 0 to 7 gives
                                          // a middle byte of 200, 8 to 15 gives 60, 16 to 23 gives
                                          // 200 again.
                                          const bool stripe = (x + y) / 8 % 2 == 0;
                                          p[0] = static_cast<uint8_t>(40 * n), p[1] = stripe ? 200 : 60;
                                          p[2] = static_cast<uint8_t>(255 - 40 * n);
                                        }
                                      }
                                      return n == 4 ? 0 : 1;  // the fifth has none
                                    },
                                    [](THUMB_FILE*) {}});
  ThumbInit(6, 120, 64);
  GuiPlayerInit();
  GUI_PLAYER* p = GetGuiPlayer();
  p->listType = 1, p->pageMax = 6, p->totalNum = 11, p->currNum = 6, p->listSelectIndex = 1, p->fileListType = 1;
  for (int r = 0; r < 5; ++r) {
    std::snprintf(p->fileName[r], sizeof p->fileName[r], "20261202_08050%d_INF_F.avi", r);
    const std::string path = std::string("/mnt/mmc/INF/") + p->fileName[r];
    // Recordings 0 to 3 get status 1; r = 4 gets 2, because the picture function above returns 0
    // for it.
    p->thumbStatus[r] = GetThumbList(r, path.c_str()) == kThumbLoaded ? 1 : 2;
  }
  p->thumbStatus[5] = 0;  // still loading
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 1, 0, 1));
  Show(w.get());
  EXPECT_TRUE(MatchesGolden(Screen(), "play_list_thumbnails.png"));
  // The cache, the library functions and the player record outlive the test, so they are put back
  // here, the cache first while its functions are still installed.
  ThumbDeInit();
  corvis::testing::SetThumbLibrary({});
  GuiPlayerInit();
}

TEST_F(BuilderTest, GoldenClockSaver) {
  SCREENSAVER_INFO info{};
  info.type = 1, info.full = 1, info.w = 480, info.h = 320;
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean 2026 and December. The weekday
  // is set by hand (3 is Wednesday), as no mktime call works it out.
  info.now.tm_year = 126, info.now.tm_mon = 11, info.now.tm_mday = 2, info.now.tm_wday = 3;
  info.now.tm_hour = 8, info.now.tm_min = 5, info.now.tm_sec = 3;
  GuiComLiveScreenSaver(surface(), GuiGetFont(), info);
  EXPECT_TRUE(MatchesGolden(Screen(), "clock_saver.png"));
}

}  // namespace
