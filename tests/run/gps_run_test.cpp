// corvad on a simulated board with its prompt files, the recorder's
// stand-in in correx's place, a speed-camera database installed and the
// board's GPS receiver driving a route past its camera: the receiver is
// powered, connects, fixes and asks for the time sync; the camera is
// announced by voice and passed; the recorder gets the samples with the
// speed while it records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "sim/gps_board.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "speedcam_test_util.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::WaitFor;
using namespace spdcamgen;

constexpr int kScale = 50;
constexpr const char* kSafecam = "/mnt/blackbox/res/tavenor_wifi_no_lcd/safecam_qlm/wav/";
const LatLon kHome{36.0, 127.0};

class GpsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.prompts = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"));
    Database db = Build(spdcamtest::GridAround(kHome), {FixedCamera(Offset(kHome, 0, 1000), 0, 60, 9)});
    ASSERT_TRUE(WriteFile(board_->board().Path("/mnt/userdata/safetycam.dat"), Wrap(db.bytes)));
    line_ = std::make_unique<bb::sim::GpsLine>(board_->board());
    ASSERT_TRUE(line_->ok());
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

  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return bbtest::ReadFile(board_->root() + "/correx-standin.log"); }
  bool Played(const std::string& file) {
    for (const auto& s : bb::sim::SoundsPlayed(board_->board())) {
      if (s.path == kSafecam + file) return true;
    }
    return false;
  }

  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    std::string out = board_->root() + "/corvad.out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program}, {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}}, fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  std::unique_ptr<bb::sim::GpsLine> line_;
  pid_t pid_ = -1;
};

TEST_F(GpsRun, APlayedRouteConnectsFixesSyncsAnnouncesTheCameraAndReachesTheRecordings) {
  Start();
  // The drive start switches the alerts on, with the receiver powered.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Enable Init:1, Set:1"); }, 30000)) << Out();
  ASSERT_TRUE(bb::sim::GpsSupplyOn(board_->board()));
  std::vector<std::string> route = NmeaTrack(Drive({kHome, Offset(kHome, 0, 1200)}, 60));
  for (const std::string& l : route) {
    line_->Send(l);
    std::this_thread::sleep_for(std::chrono::milliseconds(l.compare(3, 3, "RMC") == 0 ? 1000 / kScale : 2));
  }
  ASSERT_TRUE(WaitFor([this] { return Played("pass.wav"); }, 20000)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] GPS Connect.")) << out;
  EXPECT_TRUE(Has(out, "[EVENT] GPS Receive OK.")) << out;
  EXPECT_TRUE(Has(out, "[EVENT] Time Sync.")) << out;
  EXPECT_TRUE(Played("on.wav"));
  EXPECT_TRUE(Played("distance_unit/meters/Fixed_Camera_300_meters_Ahead.wav"));
  EXPECT_TRUE(Played("speed_unit/kmh/Speed_limit_is_60kilometer_per_hour.wav"));
  // The samples carry the fix's speed and GPS bit beside the supply's ACC on
  // and DC present (bits 0 and 1).
  EXPECT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4043 speed=59 status=7"); }, 5000)) << Recorder();
}

}  // namespace
