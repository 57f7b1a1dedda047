// corvad on a simulated board with its prompt files, the recorder's
// stand-in in correx's place: the card's start of operation speaks the
// start-up and drive prompts of the default language (Korean) at the
// speaker driver's start volume, one after the other, through the board's
// WAV player and mixer.
//
// corvad and the player run with BB_SIM_TIME_SCALE, so the prompts take a
// fraction of their length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::WaitFor;

constexpr int kScale = 50;
constexpr const char* kWav = "/mnt/blackbox/res/tavenor_wifi_no_lcd/wav/kor/";

class SoundRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.prompts = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"));
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const char* p : {"correx", "corlink", "cormira", "aplay"}) KillApp(p, AppIsRunning(p));
    board_.reset();
  }

  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }
  std::vector<bb::sim::SoundPlayed> Sounds() { return bb::sim::SoundsPlayed(board_->board()); }

  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    std::string out = board_->root() + "/corvad.out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program}, {{"BB_DEBUG_APP", "1"}, {"BB_DEBUG_AUDIO", "1"},
                                     {"BB_SIM_TIME_SCALE", std::to_string(kScale)}},
                         fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(SoundRun, TheCardsStartSpeaksTheStartAndDrivePromptsAtTheSpeakersLevel) {
  Start();
  // The Wi-Fi that comes on with the drive start may speak between the two.
  auto startPrompts = [this] {
    std::vector<bb::sim::SoundPlayed> found;
    for (const auto& s : Sounds()) {
      if (s.path == std::string(kWav) + "start_system.wav" || s.path == std::string(kWav) + "start_drive.wav") {
        found.push_back(s);
      }
    }
    return found;
  };
  ASSERT_TRUE(WaitFor([&] { return startPrompts().size() >= 2; }, 30000)) << Out();
  auto sounds = startPrompts();
  EXPECT_EQ(sounds[0].path, std::string(kWav) + "start_system.wav");
  EXPECT_EQ(sounds[1].path, std::string(kWav) + "start_drive.wav");
  for (const auto& s : sounds) {
    EXPECT_EQ(s.lineout, "37") << s.path;  // the stored speaker level (normal: 60 of 100, 37 of 63)
    EXPECT_GT(s.seconds, 0.3) << s.path;
    EXPECT_FALSE(s.stopped) << s.path;
  }
  EXPECT_GE(sounds[1].at, sounds[0].at + sounds[0].seconds / kScale - 1e-3) << "one at a time";
  std::string out = Out();
  EXPECT_TRUE(Has(out, "Play : aplay -v -t wav " + std::string(kWav) + "start_system.wav")) << out;
  // The microphone's capture path is on, as the driver starts it.
  auto mixer = board_->board().Mixer();
  EXPECT_EQ(mixer["LADC input Mixer LINEINL"], "on");
  EXPECT_EQ(mixer["ADC volume"], "160");
}

}  // namespace
