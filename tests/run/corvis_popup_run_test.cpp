// corvis's display test modes run on a simulated board: CAPTURE leaves one
// screenshot a popup on the card, each the expected picture; POPUP shows
// the same series and writes nothing; KS and EVENT leave their window on the
// display, as boardsim fb show gives it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "corvis_program.h"
#include "golden_picture.h"
#include "resource_map.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using corvistest::CorvisProgram;

bb::sim::BoardOptions WithCard() {
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  return options;
}

// The names in a folder of the board, sorted; empty when it is not there.
std::vector<std::string> Names(const std::string& devicePath) {
  std::vector<std::string> out;
  DIR* d = ::opendir(bb::board::Path(devicePath).c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs a test mode on a fast clock until it prints `done` (by default,
// until its receive loop runs, which it does once the test is over), then
// ends it.
std::string RunMode(const std::string& root, const char* mode, const std::string& done = "") {
  CorvisProgram corvis(root, {"-s", mode}, "", "", {{"BB_SIM_TIME_SCALE", "50"}});
  if (done.empty()) {
    EXPECT_TRUE(corvis.WaitFor("run IPC Gui Thread : ")) << corvis.Out();
    EXPECT_TRUE(corvistest::SendToCorvis(root, {"2084"}));
    EXPECT_TRUE(corvis.WaitFor("App ID is None. Skip msg - 2084")) << corvis.Out();
  } else {
    EXPECT_TRUE(corvis.WaitFor(done, 60000)) << corvis.Out();
  }
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
  return corvis.Out();
}

TEST(CorvisPopupRun, CaptureLeavesNineScreenshotsOfThePopups) {
  bb::sim::TempBoard board(WithCard());
  const std::string out = RunMode(board.root(), "CAPTURE", "Popup Display End\n");
  EXPECT_EQ(bbtest::Count(out, "[ScreenShot] Screenshot save ok."), 9u) << out;
  const std::vector<std::string> shots = Names("/mnt/mmc/SCREENSHOT");
  ASSERT_EQ(shots.size(), 9u) << ::testing::PrintToString(shots);
  // The drive/park change popups are placeholders and the park on/off
  // builders draw nothing: those four show the cleared screen.
  const char* const expected[9] = {"empty", "empty", "co2_warning", "front_camera_error", "rear_camera_error",
                                   "no_rear_camera", "sd_format_request", "empty", "empty"};
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i].size(), std::string("20261202-080503-123.bmp").size()) << shots[i];
    bb::sim::FbPicture pic;
    ASSERT_TRUE(corvistest::LoadPicture(bb::board::Path("/mnt/mmc/SCREENSHOT/" + shots[i]), &pic)) << shots[i];
    EXPECT_TRUE(corvistest::MatchesGolden(pic, std::string("capture_") + expected[i] + ".png")) << shots[i];
  }
  // A second run finds the folder there and adds nine more.
  RunMode(board.root(), "CAPTURE", "Popup Display End\n");
  EXPECT_EQ(Names("/mnt/mmc/SCREENSHOT").size(), 18u);
}

TEST(CorvisPopupRun, PopupShowsTheSeriesAndWritesNothing) {
  bb::sim::TempBoard board(WithCard());
  const std::string out = RunMode(board.root(), "POPUP", "Popup Display End\n");
  EXPECT_TRUE(bbtest::Has(out, "Popup Display Start\n")) << out;
  EXPECT_FALSE(bbtest::Has(out, "[ScreenShot]")) << out;
  EXPECT_TRUE(Names("/mnt/mmc/SCREENSHOT").empty());
  EXPECT_NE(::access(bb::board::Path("/mnt/mmc/SCREENSHOT").c_str(), F_OK), 0);
}

// boardsim fb show's picture of the board's display.
bb::sim::FbPicture Shown(const std::string& root) {
  const std::string png = root + "/tmp/fb.png";
  auto shown = bbtest::Run({bbtest::Program("boardsim"), "--root", root, "fb", "show", png});
  EXPECT_EQ(shown.code(), 0) << shown.err;
  bb::sim::FbPicture pic;
  EXPECT_TRUE(corvistest::LoadPicture(png, &pic)) << png;
  return pic;
}

TEST(CorvisPopupRun, KsLeavesTheIntegrityReportOnTheDisplay) {
  bb::sim::TempBoard board;
  RunMode(board.root(), "KS");
  const bb::sim::FbPicture pic = Shown(board.root());
  ASSERT_EQ(pic.width, 480);
  EXPECT_EQ(pic.At(100, 10), corvistest::Resource(312).colour);  // the popup's background
  EXPECT_EQ(pic.At(200, 75), corvistest::Resource(328).colour);  // its notice icon
  EXPECT_EQ(pic.At(20, 230), corvistest::Resource(317).colour);  // OK
}

TEST(CorvisPopupRun, EventDrawsTheParkEventNotice) {
  bb::sim::TempBoard board;
  RunMode(board.root(), "EVENT");
  const bb::sim::FbPicture pic = Shown(board.root());
  ASSERT_EQ(pic.width, 480);
  EXPECT_EQ(pic.At(10, 300), corvistest::Resource(312).colour);
  EXPECT_EQ(pic.At(40, 72), corvistest::Resource(340).colour);
}

}  // namespace
