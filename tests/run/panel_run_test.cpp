// The real corvad on a simulated board whose card carries
// CONFIG/bootlog.txt, the recorder's stand-in in correx's place: the boot
// log records the power-on and the drive start, the event key's short
// press is reported, the recording light is on while driving and blinks
// through an impact event, and a rear camera plugged in is reported.
//
// corvad runs with BB_SIM_TIME_SCALE (its timers faster); its drivers
// sample on the real clock, so their waits are generous windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "sim/chip_board.h"
#include "sim/rear_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::ReadFile;
using bbtest::WaitFor;

constexpr int kScale = 50;
constexpr const char* kRecordingLight = "/sys/class/gpio/gpio205/value";

class PanelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>();
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"))
        << "BB_BIN_DIR names the program folder";
    std::ofstream(B().CardPath("CONFIG/bootlog.txt"));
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
  std::string Out() const { return ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return ReadFile(board_->root() + "/correx-standin.log"); }
  void Control(const std::string& line) {
    std::ofstream(board_->root() + "/correx-standin.ctl", std::ios::app) << line << "\n";
  }

  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    int fd = ::open((board_->root() + "/corvad.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program},
                         {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}, {"TZ", "UTC"}}, fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  // Whether the recording light went both on and off in the writes from
  // index from on.
  bool Blinked(size_t from) {
    std::vector<std::string> w = B().NodeWrites(kRecordingLight);
    bool on = false, off = false;
    for (size_t i = from; i < w.size(); ++i) {
      on |= w[i] == "1";
      off |= w[i] == "0";
    }
    return on && off;
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(PanelRun, KeysLightsRearCameraAndTheBootLogOfADrive) {
  Control("refuse 4026");  // an impact event stays running
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED"); }, 10000)) << Out();

  // boot.log: the power-on and the drive start.
  const std::string bootLog = B().CardPath("CONFIG/boot.log");
  ASSERT_TRUE(WaitFor([&] { return Has(ReadFile(bootLog), "DRIVE ON"); }, 10000)) << Out();
  std::string image = ReadFile(bootLog);
  EXPECT_EQ(image.size(), 49152u);
  EXPECT_EQ(image.substr(0, 4), "0002");
  EXPECT_EQ(image.substr(72, 5), "BOOT ");
  EXPECT_EQ(image.substr(122, 8), "DRIVE ON");

  // Driving: the recording light is on and stays on.
  ASSERT_TRUE(WaitFor([this] { return B().Gpio(205) == 1; }, 5000)) << Out();
  size_t writes = B().NodeWrites(kRecordingLight).size();
  ::usleep(1200 * 1000);
  EXPECT_FALSE(Blinked(writes));

  // The event key.
  ASSERT_EQ(B().PressKey(200, 300), 0);
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "[EVENT] Short Key(2, Up)"); }, 5000)) << Out();

  // A rear camera plugged in once the receiver is watched.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Rearcam[0] Ready."); }, 15000)) << Out();
  ASSERT_EQ(bb::sim::SetRearCamera(B(), 0, "07"), 0);
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "[EVENT] REAR[0] - IN"); }, 5000)) << Out();

  // An impact: the light blinks while the event runs.
  writes = B().NodeWrites(kRecordingLight).size();
  ASSERT_EQ(bb::sim::Shake(B(), 0, 2.0, 400), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4026"); }, 10000)) << Out() << Recorder();
  EXPECT_TRUE(WaitFor([&] { return Blinked(writes); }, 5000)) << Out();
}

}  // namespace
