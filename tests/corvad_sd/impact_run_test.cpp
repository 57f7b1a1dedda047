// The real corvad on a simulated board with its accelerometer and clock
// chip, and the correx and corlink stand-ins in its program folder: the
// clock chip sets the board's time at start, and a shake of the board while
// corvad records makes corvad ask the recorder for a G-sensor event, once
// per event.
//
// corvad runs with TZ=UTC, so the chip's calendar time reads as the same
// instant on the board's wall clock, and without BB_SIM_TIME_SCALE: the
// G-sensor driver samples every 10 ms of real time, so only unscaled does
// its one-second window hold one second of the board's time. Scaled 50
// times, the window held 5 to 25 board seconds (as the machine's load
// allowed) and a short shake outlasted the event it started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/board.h"
#include "process/process.h"
#include "sim/chip_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"
#include "program_folder.h"


namespace {

// 2024-05-06 12:00:00 of the chip's calendar.
constexpr int64_t kChipTime = 1714996800;

using bbtest::Count;
using bbtest::Has;
using bbtest::ReadFile;
using bbtest::WaitFor;

class ImpactRun : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>();
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(Folder())) << "BB_BIN_DIR names the program folder";
    ASSERT_EQ(bb::sim::RtcModel(B()), "s35390a") << "the board's own clock chip";
    ASSERT_EQ(bb::sim::SetRtcTime(B(), kChipTime), 0);
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const char* p : {"correx", "corlink", "cormira"}) KillApp(p, AppIsRunning(p));
    board_.reset();
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string Folder() const { return board_->root() + "/mnt/blackbox/bin"; }
  std::string Out() const { return ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return ReadFile(board_->root() + "/correx-standin.log"); }
  void Control(const std::string& line) {
    std::ofstream(board_->root() + "/correx-standin.ctl", std::ios::app) << line << "\n";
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
      ::setenv("TZ", "UTC", 1);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
  }

  // Started, with the first drive start acknowledged by the stand-in and the
  // G-sensor armed for it.
  void StartRecording() {
    Start();
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();
    ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)"); }, 10000))
        << Out();
    // The start's handler arms the G-sensor after it logs the start.
    ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Gsensor Record Mode Set - record:DRIVE, sense:2, sensitivity:1"); },
                        10000))
        << Out();
  }

  // The stand-in's G-sensor event commands so far.
  size_t GsensorCommands() { return Count(Recorder(), "recv 4026 mode=0 mute=0"); }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(ImpactRun, TheClockChipSetsTheTimeAndAnImpactAsksForAGsensorEvent) {
  StartRecording();

  // The board's wall clock was set from the chip, before the recording.
  bool fromChip = false;
  for (const std::string& line : B().Journal("clock")) fromChip |= line.rfind("set 2024-05-06T12:0", 0) == 0;
  EXPECT_TRUE(fromChip) << Out();
  EXPECT_NEAR(static_cast<double>(bb::board::WallClockUs() / 1000000), static_cast<double>(kChipTime), 300.0);

  // Resting, the recording runs without an event.
  EXPECT_EQ(GsensorCommands(), 0u) << Recorder();

  // 2 g on x for 400 ms: a swing of 4 g against the default trigger of 1.5 g.
  ASSERT_EQ(bb::sim::Shake(B(), 0, 2.0, 400), 0);
  ASSERT_TRUE(WaitFor([this] { return GsensorCommands() >= 1; }, 10000)) << Out() << Recorder();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED(/mnt/mmc/EVENT/"); }, 10000))
      << Out() << Recorder();
  EXPECT_TRUE(Has(Out(), "app Ui msg : APP_MSG_ID_UI_GSENSOR"));
  EXPECT_TRUE(Has(Recorder(), "sent 1104"));
  EXPECT_EQ(GsensorCommands(), 1u) << "one shake, one event: " << Recorder();
}

TEST_F(ImpactRun, AnImpactDuringARunningEventIsNotASecondStart) {
  // The recorder takes the event command and never reports its end, so the
  // first event stays running.
  Control("refuse 4026");
  StartRecording();
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "control refuse 4026"); }, 10000)) << Recorder();

  // A shake of 4 s: the impact at its start, and the repeated impact three
  // seconds on, which corvad takes and refuses while the first event runs.
  ASSERT_EQ(bb::sim::Shake(B(), 1, 2.0, 4000), 0);
  ASSERT_TRUE(WaitFor([this] { return GsensorCommands() == 1; }, 10000)) << Out() << Recorder();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Already event(1) record is started. gsensor event record"); },
                      15000))
      << Out();
  EXPECT_EQ(GsensorCommands(), 1u) << Recorder();
}

}  // namespace
