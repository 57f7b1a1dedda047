// corvis -s PLAY on a board with recordings on its card, driven with
// boardsim gui. Beside corvad's and cormira's stand-ins: the play list
// pages, a row starts cormira from corvis's program folder with the file on
// its command line, the end of the file plays the next one, back returns to
// the list and the list's back to the live screen. With the real cormira on
// recordings of the pipeline: the files play one after the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "corvis_program.h"
#include "process/process.h"
#include "recording_maker.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using bbtest::Has;
using bbtest::WaitFor;

bb::sim::BoardOptions Mounted() {
  bb::sim::BoardOptions o;
  o.cardMounted = true;
  return o;
}

class PlayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten drive recordings a minute apart.
    for (int i = 0; i < 10; ++i) {
      const std::string host = board_->board().Path("/mnt/mmc/INF/" + Name(i));
      fs::create_directories(fs::path(host).parent_path());
      std::ofstream{host};
    }
    // corvis runs from a folder of its own, where it finds cormira.
    const char* bin = std::getenv("BB_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    folder_ = Root() + "/progs";
    fs::create_directories(folder_);
    std::error_code linked;
    fs::create_hard_link(fs::path(bin) / "corvis", folder_ + "/corvis", linked);
    if (linked) fs::copy_file(fs::path(bin) / "corvis", folder_ + "/corvis");
    fs::create_symlink(bbtest::TestTool("cormira_standin"), folder_ + "/cormira");
    std::ofstream(Root() + "/cormira-standin.ctl") << "length 3000\n";
    corvad_ = bbtest::Start({bbtest::TestTool("corvad_standin")}, {{"BB_SIM_ROOT", Root()}});
    ASSERT_GT(corvad_, 0);
    ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "start"); }, 10000));
  }
  void TearDown() override {
    // cormira holds corvis's output open: it goes first.
    KillApp("cormira", AppIsRunning("cormira"));
    corvis_.reset();
    if (corvad_ > 0) {
      ::kill(corvad_, SIGTERM);
      ::waitpid(corvad_, nullptr, 0);
    }
  }
  static std::string Name(int i) { return "20240501_100" + std::to_string(i) + "00_INF_1.avi"; }
  const std::string& Root() const { return board_->root(); }
  std::string Corvad() const { return bbtest::ReadFile(Root() + "/corvad-standin.log"); }
  std::string Cormira() const { return bbtest::ReadFile(Root() + "/cormira-standin.log"); }
  void Click(int x, int y) {
    auto r = bbtest::Run({bbtest::Program("boardsim"), "--root", Root(), "gui", "click", std::to_string(x),
                          std::to_string(y)});
    ASSERT_EQ(r.code(), 0) << r.err;
  }

  std::unique_ptr<bb::sim::TempBoard> board_ = std::make_unique<bb::sim::TempBoard>(Mounted());
  std::string folder_;
  pid_t corvad_ = -1;
  std::unique_ptr<corvistest::CorvisProgram> corvis_;
};

TEST_F(PlayRun, AFileChosenInTheListPlaysThroughCormiraAndTheWayBackLeadsToTheLiveScreen) {
  corvis_ = std::make_unique<corvistest::CorvisProgram>(
      Root(), std::vector<std::string>{"-s", "PLAY"}, "", "",
      std::map<std::string, std::string>{{"BB_DEBUG_PLAYLIST", "1"}, {"BB_DEBUG_PLAYVIDEO", "1"}},
      folder_ + "/corvis");
  auto& corvis = *corvis_;
  ASSERT_TRUE(corvis.WaitFor("CPlayList - PlayListOn - fileListType:0, totalNum:10, currNum:7, listSelectIndex:3"))
      << corvis.Out();
  EXPECT_TRUE(WaitFor([this] { return Has(Corvad(), "recv 1043 0\nrecv 1052 0\n"); }, 10000)) << Corvad();
  Click(447, 122);  // page up
  ASSERT_TRUE(corvis.WaitFor("ListMove [3/10] - 0, 4")) << corvis.Out();
  Click(447, 174);  // page down
  ASSERT_TRUE(corvis.WaitFor("ListMove [7/10] - 0, 4")) << corvis.Out();
  Click(204, 65);  // the first row: file 7
  ASSERT_TRUE(WaitFor([this] { return Has(Cormira(), "start -f/mnt/mmc/INF/" + Name(6)); }, 10000)) << Cormira();
  EXPECT_TRUE(Has(Cormira(), "start -f/mnt/mmc/INF/" + Name(6) + " -s1 -z0 -x0 -y0 -w480 -h320 -d480 -e320 -c2\n"))
      << Cormira();
  ASSERT_TRUE(corvis.WaitFor("Player Response is play. status:1,speed:1,ch:2")) << corvis.Out();
  // The end of file 7 (3 s) plays file 8 on the running player.
  ASSERT_TRUE(corvis.WaitFor("Player EOS. Num:7/10", 15000)) << corvis.Out();
  ASSERT_TRUE(WaitFor([this] { return Has(Cormira(), "recv 3005 380"); }, 10000)) << Cormira();
  ASSERT_TRUE(corvis.WaitFor("Num:8/10")) << corvis.Out();
  Click(397, 288);  // back
  ASSERT_TRUE(corvis.WaitFor("Active App ID Changed. 5 -> 4")) << corvis.Out();
  EXPECT_TRUE(Has(Cormira(), "recv 3008 0")) << Cormira();
  EXPECT_TRUE(corvis.WaitFor("CPlayList - PlayListOn - fileListType:0, totalNum:10, currNum:5, listSelectIndex:3"))
      << corvis.Out();
  Click(447, 21);  // the list's back: to the live screen
  ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "recv 1053 0\nrecv 1044 4 0\n"); }, 10000)) << Corvad();
  // corvad of this edition does not answer with the drive start: the wait
  // for it ends and the live screen comes.
  EXPECT_TRUE(corvis.WaitFor("Active App ID Changed. 4 -> 1", 20000)) << corvis.Out();
}

// corvis run from the build's program folder finds the real cormira there.
TEST(PlayRealPlayerRun, TheListsFilesPlayOneAfterTheOtherAndTheListComesBack) {
  bb::sim::TempBoard board(Mounted());
  for (const char* stem : {"20240501_100000_INF", "20240501_100100_INF"}) {
    mediatest::RecordingSpec spec;
    spec.seconds = 3;
    spec.channels = 1;
    spec.stem = stem;
    std::string error;
    ASSERT_EQ(mediatest::MakeRecording(spec, &error).size(), 1u) << error;
  }
  const pid_t corvad = bbtest::Start({bbtest::TestTool("corvad_standin")}, {{"BB_SIM_ROOT", board.root()}});
  ASSERT_GT(corvad, 0);
  {
    corvistest::CorvisProgram corvis(board.root(), {"-s", "PLAY"}, "", "",
                                     {{"BB_DEBUG_PLAYLIST", "1"}, {"BB_DEBUG_PLAYVIDEO", "1"}});
    ASSERT_TRUE(corvis.WaitFor("PlayListOn - fileListType:0, totalNum:2, currNum:1, listSelectIndex:1"))
        << corvis.Out();
    ASSERT_EQ(bbtest::Run({bbtest::Program("boardsim"), "--root", board.root(), "gui", "click", "204", "65"}).code(),
              0);
    EXPECT_TRUE(corvis.WaitFor("Player Response is play. status:1,speed:1,ch:1")) << corvis.Out();
    EXPECT_TRUE(corvis.Has(bbtest::Program("cormira") + " -f/mnt/mmc/INF/20240501_100000_INF_1.avi -s1 "))
        << corvis.Out();
    EXPECT_TRUE(corvis.WaitFor("Player EOS. Num:1/2", 15000)) << corvis.Out();
    // The second file's start answer; the player may be a few ms into it.
    EXPECT_TRUE(corvis.WaitFor("/3000,Num:2/2")) << corvis.Out();
    EXPECT_TRUE(corvis.WaitFor("Player EOS. Num:2/2", 15000)) << corvis.Out();
    EXPECT_TRUE(corvis.WaitFor("Active App ID Changed. 5 -> 4")) << corvis.Out();
    // cormira holds corvis's output open: it goes first.
    KillApp("cormira", AppIsRunning("cormira"));
  }
  ::kill(corvad, SIGTERM);
  ::waitpid(corvad, nullptr, 0);
}

}  // namespace
