// corvis's screens beside the real corvad on a simulated board (the
// recorder's stand-in in correx's place), driven as a person drives them
// with boardsim gui: the live screen on the display, a manual event, the
// way to the settings through a record stop corvad does not answer, a
// setting saved for corvad to reload, a card format answered Yes, and the
// debug-mode editor's switches written by corvad.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "corvad_sd/program_folder.h"
#include "corvis_program.h"
#include "process/process.h"
#include "resource_map.h"
#include "settings/settings.h"
#include "sim/fb_image.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::WaitFor;

// corvis's clock runs this much faster: its 15-s wait for the record stop
// and its 10-s menu time-out become seconds.
constexpr const char* kCorvisScale = "4";

class ScreensRun : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>();
    for (const auto& [name, text] : cardFiles_) std::ofstream(board_->board().CardPath(name)) << text;
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"))
        << "BB_BIN_DIR names the program folder";
    const std::string out = board_->root() + "/corvad.out";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    corvad_ = bbtest::Start({board_->root() + "/mnt/blackbox/bin/corvad"}, {{"BB_DEBUG_APP", "2"}, {"TZ", "UTC"}},
                            fd, fd);
    ::close(fd);
    ASSERT_GT(corvad_, 0);
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 30000)) << Corvad() << Recorder();
  }
  void TearDown() override {
    corvis_.reset();
    if (corvad_ > 0) {
      ::kill(corvad_, SIGKILL);
      ::waitpid(corvad_, nullptr, 0);
    }
    for (const char* p : {"correx", "corlink", "cormira"}) KillApp(p, AppIsRunning(p));
    board_.reset();
  }

  std::string Corvad() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return bbtest::ReadFile(board_->root() + "/correx-standin.log"); }
  const std::string& Root() const { return board_->root(); }
  void Corvis(const char* mode) {
    corvis_ = std::make_unique<corvistest::CorvisProgram>(
        Root(), std::vector<std::string>{"-s", mode}, "", "",
        std::map<std::string, std::string>{{"BB_SIM_TIME_SCALE", kCorvisScale}});
    ASSERT_TRUE(corvis_->WaitFor("run IPC Gui Thread")) << corvis_->Out();
  }
  void Touch(int x, int y) {
    auto r = bbtest::Run({bbtest::Program("boardsim"), "--root", Root(), "gui", "touch", std::to_string(x),
                          std::to_string(y)});
    ASSERT_EQ(r.code(), 0) << r.err;
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  // Put on the card before corvad starts: name in the card, text.
  std::vector<std::pair<std::string, std::string>> cardFiles_;
  pid_t corvad_ = -1;
  std::unique_ptr<corvistest::CorvisProgram> corvis_;
};

TEST_F(ScreensRun, TheLiveScreenShowsAndItsManualButtonRecordsAnEvent) {
  Corvis("DRIVE");
  ASSERT_TRUE(corvis_->WaitFor("[Recording App] Start - DRIVE(")) << corvis_->Out();
  ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "IPC_MSG_ID_CORVAD_LCD_ON"); }, 10000)) << Corvad();
  // What a person sees: the live menu's Manual button.
  const std::string png = Root() + "/tmp/fb.png";
  auto shown = bbtest::Run({bbtest::Program("boardsim"), "--root", Root(), "fb", "show", png});
  ASSERT_EQ(shown.code(), 0) << shown.err;
  bb::sim::FbPicture pic;
  std::string error;
  ASSERT_TRUE(bb::sim::ReadFbPicture(Root(), &pic, &error)) << error;
  EXPECT_EQ(pic.At(30, 200), corvistest::Resource(28).colour);

  Touch(60, 230);
  EXPECT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4027"); }, 10000)) << Corvad() << Recorder();
  EXPECT_TRUE(Has(Corvad(), "app Ui msg : APP_MSG_ID_UI_MANUAL\n"));
}

TEST_F(ScreensRun, TheSettingsOpenAfterTheRecordStopWithoutAnAnswer) {
  Corvis("DRIVE");
  ASSERT_TRUE(corvis_->WaitFor("[Recording App] Start - DRIVE(")) << corvis_->Out();
  Touch(290, 230);  // Menu
  Touch(100, 230);  // Setting
  EXPECT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4002"); }, 10000)) << Corvad() << Recorder();
  EXPECT_TRUE(corvis_->WaitFor("TIMER event : GUI_TIMER_ID_RECORD_STOP_WAIT. no DRIVE stop answer, going on"))
      << corvis_->Out();
  EXPECT_TRUE(corvis_->WaitFor("Active App ID Changed. 1 -> 6")) << corvis_->Out();
  EXPECT_TRUE(WaitFor([this] { return Has(Corvad(), "IPC_MSG_ID_CORVAD_ENTER_SETTING"); }, 10000)) << Corvad();
}

TEST_F(ScreensRun, ASettingChangedIsSavedAndCorvadReloadsIt) {
  Corvis("SETTING");
  ASSERT_TRUE(corvis_->WaitFor("[CWindowBase] Setting Main")) << corvis_->Out();
  Touch(120, 260);  // Recording
  Touch(200, 233);  // Winter mode
  Touch(200, 123);  // on
  Touch(447, 21);   // live
  ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "IPC_MSG_ID_CORVAD_LOADSETTING"); }, 10000)) << Corvad();
  EXPECT_TRUE(WaitFor([this] { return Has(Corvad(), "IPC_MSG_ID_CORVAD_EXIT_SETTING"); }, 10000)) << Corvad();
  SettingSetDebeg(0, "KT-71A", "test");
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetSettingValue(4), 1) << "in the board's config.bin";
}

TEST_F(ScreensRun, TheFormatQuestionAnsweredYesFormatsTheCard) {
  Corvis("SDFORMAT");
  ASSERT_TRUE(corvis_->WaitFor("[Notification App] Reload. kind:8, param:0")) << corvis_->Out();
  Touch(120, 260);  // Yes
  EXPECT_TRUE(WaitFor(
      [this] {
        for (const std::string& l : board_->board().Journal("tool")) {
          if (l.find("mkfs.fat") != std::string::npos) return true;
        }
        return false;
      },
      30000))
      << Corvad();
}

// debug.txt on the card: corvad tells corvis its switches (2118).
class DebugScreensRun : public ScreensRun {
 protected:
  DebugScreensRun() { cardFiles_ = {{"CONFIG/debug.txt", ""}}; }
};

TEST_F(DebugScreensRun, TheEditorsSaveReachesCorvadWhichWritesTheSwitches) {
  Corvis("DRIVE");
  ASSERT_TRUE(corvis_->WaitFor("[Recording App] Start - DRIVE(")) << corvis_->Out();
  ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "SD option file: /mnt/mmc/CONFIG/debug.txt"); }, 20000))
      << Corvad();
  Touch(412, 236);  // the live menu's debug button, after the record stop
  ASSERT_TRUE(corvis_->WaitFor("Active App ID Changed. 1 -> 14", 15000)) << corvis_->Out();
  Touch(420, 120);  // LCD ON
  Touch(120, 40);   // SAVE
  ASSERT_TRUE(WaitFor([this] { return Has(Corvad(), "IPC_MSG_ID_CORVAD_SYSTEM_RESET_DEBUG_MODE"); }, 10000))
      << Corvad();
  const std::string card = board_->board().CardPath("CONFIG/");
  EXPECT_TRUE(WaitFor([&] { return ::access((card + "lcdon.txt").c_str(), F_OK) == 0; }, 10000)) << Corvad();
  EXPECT_EQ(::access((card + "debug.txt").c_str(), F_OK), 0) << "debug mode stays on";
}

// corvad's stand-in sends what corvad of this edition does not: the status
// record with two usable cards, and the answer to the record stop.
TEST(ScreensStandInRun, TheStandInsRecordAndAnswerReachTheLiveScreen) {
  bb::sim::TempBoard board;
  const pid_t corvad = bbtest::Start({bbtest::TestTool("corvad_standin")}, {{"BB_SIM_ROOT", board.root()}});
  ASSERT_GT(corvad, 0);
  const std::string journal = board.root() + "/corvad-standin.log";
  const std::string control = board.root() + "/corvad-standin.ctl";
  ASSERT_TRUE(WaitFor([&] { return Has(bbtest::ReadFile(journal), "start"); }, 10000));
  corvistest::CorvisProgram corvis(board.root(), {"-s", "DRIVE"}, "", "", {{"BB_DEBUG_RECORDING", "1"}});
  ASSERT_TRUE(corvis.WaitFor("[Recording App] Start - DRIVE(")) << corvis.Out();
  std::ofstream(control, std::ios::app) << "info 111:1=3\nanswer on\n";
  ASSERT_TRUE(WaitFor([&] { return Has(bbtest::ReadFile(journal), "sent 2000 2114"); }, 10000));
  auto touch = [&](int x, int y) {
    ASSERT_EQ(bbtest::Run({bbtest::Program("boardsim"), "--root", board.root(), "gui", "touch", std::to_string(x),
                           std::to_string(y)}).code(), 0);
  };
  touch(290, 230);  // Menu
  touch(240, 230);  // Format: two cards, so the card choice
  EXPECT_TRUE(corvis.WaitFor("Event : MAINMENU_ID_FORMAT. sdNum:3")) << corvis.Out();
  touch(408, 260);  // Cancel
  touch(290, 230);
  touch(100, 230);  // Setting
  EXPECT_TRUE(corvis.WaitFor("Active App ID Changed. 1 -> 6", 10000)) << corvis.Out();
  EXPECT_TRUE(Has(bbtest::ReadFile(journal), "recv 1020 0\nsent 2000 2031")) << bbtest::ReadFile(journal);
  EXPECT_FALSE(corvis.Has("GUI_TIMER_ID_RECORD_STOP_WAIT")) << "answered, not waited out";
  ::kill(corvad, SIGTERM);
  ::waitpid(corvad, nullptr, 0);
}

}  // namespace
