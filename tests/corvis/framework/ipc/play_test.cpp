// The play request: cormira started without a shell with the request's
// options, or handed the request while it runs; paths that are not plain
// recordings on a card refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ipc/gui_play.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_request.h"
#include "process/process.h"
#include "shell/gui_shell.h"
#include "shell/shell_testing.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/log_capture.h"

namespace {

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IPCMessageInit(0, "play-test");
    SystemMessageClear(0);
    folder_ = board_.root() + "/progs";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(bbtest::TestTool("cormira_standin").c_str(), (folder_ + "/cormira").c_str()), 0);
    corvis::testing::SetProgramFolder(folder_.c_str());
  }
  void TearDown() override { KillApp("cormira", AppIsRunning("cormira")); }

  // Slots without a path stay zeroed, and a path is cut to 63 characters plus its end.
  static CORMIRA_INFO Request(std::vector<std::string> paths) {
    CORMIRA_INFO info{};
    for (size_t i = 0; i < paths.size(); ++i) std::snprintf(info.filePath[i], 64, "%s", paths[i].c_str());
    info.playSpeed = 1, info.pipType = 2, info.pipPos = 1;
    info.zoom = CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 0, 0};
    return info;
  }
  void Play(const CORMIRA_INFO& info) {
    GuiPlayCommand(368, info);
    SYSTEM_MESSAGE m;
    ASSERT_EQ(SystemMessageReceive(&m, GUI_MSG_TYPE_UI), 1);
    GuiRequestHandle(m);
  }
  // Gives an empty string while the journal does not exist, which is how a test sees that nothing
  // was started.
  std::string Journal() {
    std::ifstream f(board_.root() + "/cormira-standin.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  bb::sim::TempBoard board_;
  std::string folder_;
  bbtest::LogCapture log_;
};

TEST_F(PlayTest, TheFirstRequestStartsThePlayerAndLaterOnesGoToItsQueue) {
  // The empty middle slot is skipped, so two paths joined by one comma are expected.
  Play(Request({"/mnt/mmc/INF/20240101_101010_INF_F.avi", "", "/mnt/mmc1/EVENT/20240101_101010_EVT_R.avi"}));
  const std::string start =
      "start -f/mnt/mmc/INF/20240101_101010_INF_F.avi,/mnt/mmc1/EVENT/20240101_101010_EVT_R.avi -s1 -z0 -x0 -y0 "
      "-w480 -h320 -d480 -e320 -c2\n";
  ASSERT_TRUE(bbtest::Eventually([&] { return Journal().rfind(start, 0) == 0; }, 10000)) << Journal();
  // Cuts the 6 characters of "start " and the final newline, 7 in all, to leave the bare options.
  EXPECT_TRUE(log_.Has(folder_ + "/cormira " + start.substr(6, start.size() - 7) + " &\n")) << log_.Text();
  // The player must be seen running before the next request, or that one could start a second
  // player.
  ASSERT_TRUE(bbtest::Eventually([] { return AppIsRunning("cormira") > 0; }, 10000));

  Play(Request({"/mnt/mmc/INF/20240101_101111_INF_F.avi"}));
  ASSERT_TRUE(bbtest::Eventually([&] { return Journal().find("\nrecv 3005 380 ") != std::string::npos; }, 10000))
      << Journal();
  EXPECT_EQ(Journal().find(start), 0u) << "started once";
}

TEST_F(PlayTest, APathThatIsNoPlainRecordingOnACardRefusesThePlay) {
  // 13 characters of folder plus 51 make 64, one more than a slot can hold with its end.
  const std::string sixtyFour = "/mnt/mmc/INF/" + std::string(51, 'a');
  ASSERT_EQ(sixtyFour.size(), 64u);
  const std::vector<std::vector<std::string>> refused = {
      {"/mnt/mmc/INF/a b.avi"},     {"/mnt/mmc/INF/a;reboot.avi"}, {"/mnt/mmc/INF/a,b.avi"},
      {"/mnt/mmc/INF/$(x).avi"},    {"/tmp/x.avi"},                {"/mnt/mmc/../etc/passwd"},
      {""},                         {"/mnt/mmc/INF/ok.avi", "/mnt/mmc/INF/b\xc3\xa4.avi"},
      {"/mnt/mmcx/INF/a.avi"},
  };
  // The offending path is the last of each list; one bad path refuses the request even after a
  // good one.
  for (const auto& paths : refused) {
    log_.Clear();
    Play(Request(paths));
    EXPECT_TRUE(log_.Has("[ERROR] play refused: path")) << paths.back() << log_.Text();
  }
  // A path of 64 bytes fills its slot without an end; it is refused too.
  CORMIRA_INFO full = Request({});
  std::memcpy(full.filePath[0], sixtyFour.data(), 64);
  log_.Clear();
  Play(full);
  EXPECT_TRUE(log_.Has("[ERROR] play refused: path 0")) << log_.Text();
  // Refused even with room for the end, so the limit does not grow with the buffer.
  EXPECT_TRUE(GuiPlayPathUsable(sixtyFour.c_str(), 64 + 1) == false);
  EXPECT_TRUE(GuiPlayPathUsable(sixtyFour.substr(0, 63).c_str(), 64));
  ::usleep(200 * 1000);
  EXPECT_EQ(Journal(), "") << "nothing started";
}

TEST_F(PlayTest, AStartCommandThatDoesNotFitIsRefused) {
  const std::string deep = folder_ + "/" + std::string(100, 'd');
  ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  corvis::testing::SetProgramFolder(deep.c_str());
  // Each path is 63 characters and usable by itself; four with three commas make 255, before the
  // long folder name and the options.
  const std::string p = "/mnt/mmc/INF/" + std::string(50, 'p');
  Play(Request({p, p, p, p}));
  EXPECT_TRUE(log_.Has("[ERROR] play refused: start command of")) << log_.Text();
}

}  // namespace
