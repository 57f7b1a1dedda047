// corvis's play request starts the real cormira from the board's program
// folder on a recording of the pipeline; its pictures reach the board's
// display under the GUI's transparent pixels, and corvis's controls on
// queue 3000 and cormira's reports on queue 2000 run the play.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "cormira_run.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_request.h"
#include "ipc/ids_corvis.h"
#include "process/process.h"
#include "recording_maker.h"
#include "shell/shell_testing.h"
#include "sim/fb_image.h"
#include "sim/temp_board.h"
#include "support/text.h"

namespace {

using cormira_test::Report;

bb::sim::BoardOptions Options() {
  bb::sim::BoardOptions o = cormira_test::RunBoardOptions();
  o.linkPrograms = true;  // the built programs in its program folder
  return o;
}

class CormiraFromCorvis : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::RecordingSpec spec;
    spec.seconds = 6;
    std::string error;
    files_ = mediatest::MakeRecording(spec, &error);
    ASSERT_EQ(files_.size(), 2u) << error;
    corvis::testing::SetProgramFolder((board_.root() + "/mnt/blackbox/bin").c_str());
    SystemMessageClear(0);
  }
  void TearDown() override { KillApp("cormira", AppIsRunning("cormira")); }

  // A request through corvis's request thread's code.
  void Request(int posted) {
    ASSERT_EQ(posted, 1);
    SYSTEM_MESSAGE m;
    ASSERT_EQ(SystemMessageReceive(&m, GUI_MSG_TYPE_UI), 1);
    GuiRequestHandle(m);
  }
  Report Expect(uint32_t id) {
    Report r;
    EXPECT_TRUE(corvis_.Wait(id, 15000, &r)) << "no report " << id;
    return r;
  }
  // The camera most of a rectangle of what the display shows comes from
  // (where the video layer holds no video the display's magenta would pass
  // for a front bar, so it counts as none).
  int Shown(int x, int y, int w, int h) {
    bb::sim::FbPicture pic;
    std::string error;
    if (!bb::sim::ReadFbPicture(board_.root(), &pic, &error)) return -1;
    auto video = mediatest::VideoLayerNow(board_.root());
    return mediatest::CameraOfRegion(
        [&](int xx, int yy) { return video(xx, yy) == mediatest::kNoVideo ? mediatest::kNoVideo : pic.At(xx, yy); }, x,
        y, w, h);
  }

  bb::sim::TempBoard board_{Options()};
  cormira_test::CorvisStandin corvis_;
  std::vector<std::string> files_;
};

TEST_F(CormiraFromCorvis, ThePlayRequestStartsThePlayerAndItsControlsRunIt) {
  CORMIRA_INFO request = cormira_test::PlayRequest(files_, 1, 0);
  Request(GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, request));
  Report start = Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START);
  EXPECT_EQ(start.info.chNum, 2);
  EXPECT_EQ(start.info.totalTime, 6000);
  ASSERT_GT(AppIsRunning("cormira"), 0);

  // The GUI's picture is all transparent: the display shows the video, the
  // front camera with the rear in the top-right inset.
  ASSERT_TRUE(bbtest::WaitFor([&] { return Shown(290, 20, 140, 110) == 2; }, 10000));
  EXPECT_EQ(Shown(20, 180, 200, 60), 1);

  Request(GuiCommand(GUI_MSG_ID_UI_PLAYER_PAUSE));
  EXPECT_EQ(Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED).info.playStatus, 2);
  Request(GuiParamCommand(GUI_MSG_ID_UI_PLAYER_SEEK, 4000));
  EXPECT_EQ(Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME).info.playStatus, 1);
  Report after;
  ASSERT_TRUE(bbtest::WaitFor(
      [&] { return corvis_.Wait(IPC_MSG_ID_CORVIS_PLAYER_UPDATE, 2000, &after) && after.info.playTime >= 4000; },
      10000));
  // Channel layout 3: the rear camera alone.
  Request(GuiParamCommand(GUI_MSG_ID_UI_PLAYER_PIP_TYPE, 3));
  EXPECT_TRUE(bbtest::WaitFor([&] { return Shown(20, 20, 440, 280) == 2; }, 5000));
  EXPECT_EQ(Expect(IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE).info.playStatus, 0);

  // The player stays: the next request goes to its queue.
  Request(GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, cormira_test::PlayRequest({files_[0]})));
  EXPECT_EQ(Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START).info.chNum, 1);
  Request(GuiCommand(GUI_MSG_ID_UI_PLAYER_STOP));
  EXPECT_EQ(Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP).info.playStatus, 0);
  bb::sim::FbPicture pic;
  ASSERT_TRUE(bb::sim::ReadFbPicture(board_.root(), &pic, nullptr));
  for (int x = 0; x < 480; x += 60) EXPECT_EQ(pic.At(x, 200), 0xff00ffu) << "no video after the stop, at " << x;
  EXPECT_EQ(KillApp("cormira", AppIsRunning("cormira")), 1);
}

}  // namespace
