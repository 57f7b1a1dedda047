// corvad on a simulated board with its prompt files and the recorder's
// stand-in in correx's place: the device events reach their decisions. The
// event key records a manual event, a driver-assistance warning of the
// recorder gives its alarm and ends it, a rear camera plugged in restarts
// the recording with it, and the first GPS fix sets the board's clock and
// is announced.
//
// corvad runs with BB_SIM_TIME_SCALE (its timers faster); its drivers
// sample on the real clock, so their waits are generous windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "sim/gps_board.h"
#include "sim/rear_board.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::ReadFile;
using bbtest::WaitFor;

constexpr int kScale = 50;
constexpr int kEventKeyLine = 200;

class EventsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.prompts = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"))
        << "BB_BIN_DIR names the program folder";
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const char* p : {"correx", "corlink", "cormira", "aplay"}) KillApp(p, AppIsRunning(p));
    line_.reset();
    board_.reset();
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string Out() const { return ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return ReadFile(board_->root() + "/correx-standin.log"); }
  void Control(const std::string& line) {
    std::ofstream(board_->root() + "/correx-standin.ctl", std::ios::app) << line << "\n";
  }
  bool Played(const std::string& file) {
    for (const auto& s : bb::sim::SoundsPlayed(B())) {
      if (s.path.size() >= file.size() && s.path.compare(s.path.size() - file.size(), file.size(), file) == 0) {
        return true;
      }
    }
    return false;
  }

  // Starts corvad and waits for the first drive recording.
  void StartDriving() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    int fd = ::open((board_->root() + "/corvad.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program},
                         {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}, {"TZ", "UTC"}}, fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();
    ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED"); }, 10000)) << Out();
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  std::unique_ptr<bb::sim::GpsLine> line_;
  pid_t pid_ = -1;
};

TEST_F(EventsRun, TheEventKeyAWarningAndARearCameraReachTheirDecisions) {
  StartDriving();

  // The event key: a manual event recording.
  ASSERT_EQ(B().PressKey(kEventKeyLine, 300), 0);
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "input manual key"); }, 5000)) << Out();
  EXPECT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4027"); }, 5000)) << Recorder();

  // A forward-collision warning: its prompt, its light, and its end.
  Control("send 1146");
  EXPECT_TRUE(WaitFor([this] { return Played("/fcws.wav"); }, 10000)) << Out();
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_FCWS_END"); }, 10000)) << Out();
  std::string out = Out();
  size_t start = out.find("app Ui msg : APP_MSG_ID_UI_FCWS. audio:1");
  ASSERT_NE(start, std::string::npos) << out;
  size_t light = out.find("SetStatusMode - 15", start);
  size_t end = out.find("APP_MSG_ID_UI_FCWS_END", start);
  EXPECT_LT(light, end) << out;

  // A rear camera plugged in while recording: the recorder stops and
  // starts again, silently, with the camera.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Rearcam[0] Ready."); }, 15000)) << Out();
  ASSERT_EQ(bb::sim::SetRearCamera(B(), 0, "07"), 0);
  EXPECT_TRUE(WaitFor([this] { return Has(Out(), "Rear IN. Record Restart!!!"); }, 10000)) << Out();
  EXPECT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4004 mode=0 mute=1"); }, 10000)) << Recorder();
  std::string rec = Recorder();
  EXPECT_LT(rec.find("recv 4002"), rec.find("recv 4004 mode=0 mute=1")) << rec;
  // The prompt player plays on its own thread.
  EXPECT_TRUE(WaitFor([this] { return Played("/rear_connect.wav"); }, 10000)) << Out();
  EXPECT_TRUE(Has(Out(), "Total:1,rearConnect[0]:1")) << Out();
}

TEST_F(EventsRun, TheFirstFixSetsTheBoardsClockAndIsAnnounced) {
  line_ = std::make_unique<bb::sim::GpsLine>(B());
  ASSERT_TRUE(line_->ok());
  StartDriving();
  ASSERT_TRUE(WaitFor([this] { return bb::sim::GpsSupplyOn(B()); }, 10000)) << Out();
  // 2031-05-05 12:34:56 UTC; the settings' zone is +09:00.
  for (int i = 0; i < 5; ++i) {
    line_->Send("$GPGSA,A,3,01,02,12,14,,,,,,,,,1.8,0.9,1.5");
    line_->Send("$GPRMC,123456.00,A,3600.0000,N,12701.5000,E,0.0,90.0,050531,,,A");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "GPS Time Update."); }, 10000)) << Out();
  bool set = false;
  for (const std::string& l : B().Journal("clock")) set |= Has(l, "set 2031-05-05T21:34:56");
  EXPECT_TRUE(set) << Out();
  EXPECT_TRUE(WaitFor([this] { return Played("/gps_connect.wav"); }, 10000)) << Out();
}

}  // namespace
