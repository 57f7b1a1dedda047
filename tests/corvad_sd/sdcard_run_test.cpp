// The real corvad on a simulated board, with the correx and corlink
// stand-ins in its program folder: a usable card starts the recording, a
// removal stops it, a card inserted while corvad runs takes a restart, and
// a card that needs formatting is reported and formatted.
//
// corvad runs with BB_SIM_TIME_SCALE, so its timers (the 30-s format wait)
// take a fraction of the real time; the stand-in follows the same scale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"
#include "program_folder.h"


namespace {

constexpr int kScale = 50;

using bbtest::Count;
using bbtest::Has;
using bbtest::ReadFile;
using bbtest::WaitFor;

class CardRun : public ::testing::Test {
 protected:
  void TearDown() override {
    Kill();
    for (const char* p : {"correx", "corlink", "cormira"}) KillApp(p, AppIsRunning(p));
    board_.reset();
  }

  // A board with the given card (none: an empty slot) and the stand-ins in
  // its program folder.
  void MakeBoard(bool card, const bb::sim::CardSetup& setup = {}) {
    bb::sim::BoardOptions options;
    options.card = card;
    options.cardSetup = setup;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(Folder())) << "BB_BIN_DIR names the program folder";
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string Folder() const { return board_->root() + "/mnt/blackbox/bin"; }
  std::string Out() const { return ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return ReadFile(board_->root() + "/correx-standin.log"); }
  std::string Corlink() const { return ReadFile(board_->root() + "/corlink-standin.log"); }
  int Reboots() {
    int n = 0;
    for (const std::string& line : B().Journal("tool")) n += line.rfind("reboot", 0) == 0 ? 1 : 0;
    return n;
  }

  void Start() {
    std::string program = Folder() + "/corvad";
    std::string out = board_->root() + "/corvad.out";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::setenv("BB_DEBUG_APP", "1", 1);
      ::setenv("BB_SIM_TIME_SCALE", std::to_string(kScale).c_str(), 1);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
  }

  // corvad ends with the board's reboot (a power cut of its programs).
  bool Ended(int ms) {
    int status = 0;
    bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (ended) pid_ = -1;
    return ended;
  }

  void Kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // The card in the slot at start gives a recording: the peers come from
  // the program folder and the first drive start is acknowledged.
  void ExpectRecording(int rebootsBefore = 0) {
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();
    ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)"); }, 10000))
        << Out();
    EXPECT_EQ(Count(Recorder(), "start\n"), 1u);
    EXPECT_TRUE(Has(Corlink(), "start")) << "corlink was not started";
    EXPECT_EQ(Reboots(), rebootsBefore);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(CardRun, ACardStartsTheRecordingAndItsRemovalStopsIt) {
  MakeBoard(true);
  Start();
  ExpectRecording();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] SD0 INSERT"));
  EXPECT_TRUE(Has(out, "app Ui msg : APP_MSG_ID_SYSTEM_SD0_INSERT"));
  ASSERT_EQ(B().Mounts().size(), 1u);
  EXPECT_EQ(B().Mounts()[0].target, "/mnt/mmc");

  // Pulled out: one removal, the recording is stopped, then the reboot.
  ASSERT_EQ(B().RemoveCard(), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4002"); }, 10000)) << Out() << Recorder();
  ASSERT_TRUE(WaitFor([this] { return Reboots() == 1; }, 20000)) << Out();
  EXPECT_TRUE(Ended(10000));
  out = Out();
  EXPECT_EQ(Count(out, "[EVENT] SD0 REMOVE"), 1u) << out;
  EXPECT_TRUE(Has(out, "SD[0] is already removed(NO DISK)"));
  EXPECT_TRUE(Has(out, "AppRecordStop end(type:9)"));
  EXPECT_TRUE(Has(out, "app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(9)"));
}

TEST_F(CardRun, ACardInsertedWhileRunningIsTakenUpByARestart) {
  MakeBoard(false);
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "app Ui msg : APP_MSG_ID_UI_SD0_EMPTY"); }, 20000)) << Out();
  EXPECT_TRUE(Has(Out(), "[EVENT] SD0 EMPTY"));
  EXPECT_TRUE(Recorder().empty()) << "no recording without a card";

  ASSERT_EQ(B().InsertCard({}), 0);
  ASSERT_TRUE(WaitFor([this] { return Reboots() == 1; }, 20000)) << Out();
  EXPECT_TRUE(Ended(10000));
  EXPECT_EQ(Count(Out(), "[EVENT] SD0 READY"), 1u);
  EXPECT_TRUE(Has(Out(), "app Ui msg : APP_MSG_ID_UI_SD_RE_INSERT"));

  // The board comes up again, now with its card.
  Start();
  ExpectRecording(1);
}

TEST_F(CardRun, ACardThatNeedsFormattingIsReportedAndFormatted) {
  bb::sim::CardSetup card;
  card.clusterKB = 16;
  MakeBoard(true, card);
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "app Ui msg : APP_MSG_ID_UI_SD0_NEED_FORMAT"); }, 20000)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] SD0 NEED FORMAT"));
  // The need-format prompt is asked of the player, which finds no file on
  // this board.
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "File is not exist. ID:11, volume:60,"); }, 10000)) << Out();
  EXPECT_TRUE(Recorder().empty()) << "no recording on a card that needs formatting";

  // Thirty seconds later the card is formatted and the device restarts.
  ASSERT_TRUE(WaitFor([this] { return Reboots() == 1; }, 20000)) << Out();
  EXPECT_TRUE(Ended(10000));
  out = Out();
  EXPECT_TRUE(Has(out, " Need Format Wait timer is expired. start SD0 Format. "));
  EXPECT_TRUE(Has(out, "Format OK"));
  EXPECT_EQ(B().Card().clusterKB, 32);
  EXPECT_EQ(B().Card().label, "KT-71A");
}

}  // namespace
