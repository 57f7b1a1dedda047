// The real corvad on a simulated board whose card carries option files,
// the recorder's stand-in in correx's place: autoevent.txt's events reach
// the recorder at its period, alternating G-sensor and manual events, the
// record-change script goes to it, timeset.txt sets the board's clock, and
// the one-time files and the touch calibration are gone while the switch
// files stay.
//
// corvad runs with BB_SIM_TIME_SCALE (its timers faster); the events can
// only come later than their period of its clock, never earlier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Count;
using bbtest::Has;
using bbtest::ReadFile;
using bbtest::WaitFor;
using Clock = std::chrono::steady_clock;

constexpr int kScale = 10;
constexpr int kPeriodS = 20;

class OptionsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>();
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"))
        << "BB_BIN_DIR names the program folder";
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
  std::string Card(const std::string& name) { return B().CardPath(name); }
  void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  int Events() const { return static_cast<int>(Count(Recorder(), "recv 4026") + Count(Recorder(), "recv 4027")); }

  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    int fd = ::open((board_->root() + "/corvad.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program},
                         {{"BB_DEBUG_APP", "1"},
                          {"BB_SIM_TIME_SCALE", std::to_string(kScale)},
                          {"TZ", "UTC"},
                          {"TSLIB_CALIBFILE", "/mnt/userdata/pointercal"}},
                         fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(OptionsRun, TheCardsFilesDriveTheRecorder) {
  Put(Card("CONFIG/autoevent.txt"), std::to_string(kPeriodS) + "\n");
  Put(Card("CONFIG/autorecchange.txt"), "INF\n30\nEVT\n10\n");
  Put(Card("CONFIG/timeset.txt"), "2031-01-02 03:04:05\n");
  Put(Card("CONFIG/touch.txt"), "");
  Put(Card("CONFIG/format.txt"), "");
  Put(Card("CONFIG/lcdon.txt"), "");
  Put(B().Path("/mnt/userdata/pointercal"), "1 0 0 0 1 0 1\n");
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();

  // The one-time files went at the card's start, the switch files stay.
  EXPECT_TRUE(Has(Recorder(), "recv 4063")) << Recorder();
  for (const char* gone : {"CONFIG/timeset.txt", "CONFIG/touch.txt", "CONFIG/format.txt"}) {
    EXPECT_FALSE(std::ifstream(Card(gone)).good()) << gone;
  }
  EXPECT_FALSE(std::ifstream(B().Path("/mnt/userdata/pointercal")).good());
  EXPECT_TRUE(std::ifstream(Card("CONFIG/lcdon.txt")).good());
  std::vector<std::string> clock = B().Journal("clock");
  EXPECT_TRUE(!clock.empty() && Has(clock.back(), "2031-01-02T03:04:05")) << Out();

  // Three events, one a period apart, G-sensor first and then manual.
  ASSERT_TRUE(WaitFor([this] { return Events() >= 1; }, 30000)) << Out() << Recorder();
  Clock::time_point first = Clock::now();
  ASSERT_TRUE(WaitFor([this] { return Events() >= 3; }, 30000)) << Out() << Recorder();
  double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  EXPECT_GE(seconds, 0.9 * 2 * kPeriodS / kScale) << "two periods of corvad's clock at least";
  std::string rec = Recorder();
  size_t g = rec.find("recv 4026");
  size_t m = rec.find("recv 4027");
  EXPECT_LT(g, m) << rec;
  EXPECT_NE(rec.find("recv 4026", m), std::string::npos) << rec;
  EXPECT_GE(Count(Out(), " Auto Event(recordStatus:0, type:"), 3u) << Out();
}

}  // namespace
