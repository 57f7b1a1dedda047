// corvad on a simulated board with the recorder's stand-in in correx's
// place, its time scaled: ACC off parks and ACC on drives again, a low
// supply while parked, a lost DC supply and heat end the run with the
// board's power cut, and with the sleep setting on the board suspends,
// sleeps on after a quiet timed wake-up, and starts the application again
// in park on an impact and in drive on the ignition. The board carries the
// prompt files: the power road's prompts play out before the cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "process/process.h"
#include "settings/settings.h"
#include "sim/power_board.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Count;
using bbtest::Has;
using bbtest::WaitFor;

constexpr int kScale = 50;

class PowerRun : public ::testing::Test {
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
    board_.reset();
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return bbtest::ReadFile(board_->root() + "/correx-standin.log"); }

  void SleepSetting() {
    SettingSetDebeg(0, "KT-71A", "test");
    ASSERT_EQ(SetSleepMode(1), 0);
    ASSERT_EQ(SettingSave(0), 0);
  }

  // corvad recording in drive.
  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    std::string out = board_->root() + "/corvad.out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program}, {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}, {"TZ", "UTC"}},
                         fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=0"); }, 20000)) << Out() << Recorder();
    ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)"); }, 10000)) << Out();
  }

  // ACC off: the recording stops and starts again in park.
  void Park() {
    ASSERT_EQ(B().SetAcc(false), 0);
    ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4005 mode=1"); }, 10000)) << Out() << Recorder();
    ASSERT_TRUE(WaitFor([this] { return Count(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)") == 2; }, 10000));
  }

  bool PoweredOff(int ms) {
    return WaitFor(
        [this] {
          auto power = B().Journal("power");
          return !power.empty() && power.back() == "off (board supply released)";
        },
        ms);
  }

  std::string JournalText() const {
    std::string text;
    for (const auto& l : board_->board().Journal()) text += l + "\n";
    return text;
  }

  // The prompt file (its name in the default language's folder) played to
  // its end, and before the board's supply was released.
  bool PlayedBeforeTheCut(const std::string& file) {
    std::string path = std::string("/mnt/blackbox/res/tavenor_wifi_no_lcd/wav/kor/") + file;
    std::vector<std::string> journal = B().Journal();
    size_t played = journal.size();
    size_t cut = journal.size();
    for (size_t i = 0; i < journal.size(); ++i) {
      if (played == journal.size() && journal[i].rfind("sound " + path + " ", 0) == 0) played = i;
      if (journal[i] == "power off (board supply released)") cut = i;
    }
    bool stopped = false;
    for (const auto& s : bb::sim::SoundsPlayed(B())) stopped |= s.path == path && s.stopped;
    return played < cut && cut < journal.size() && !stopped;
  }

  bool Suspends(size_t nth, int ms) {
    return WaitFor([&] { return Count(Out(), "echo mem > /sys/power/state") >= nth && bb::sim::SuspendedPid(B()) != 0; },
                   ms);
  }

  // Parked with the sleep setting on, the park time-out (80 s of the
  // board's time) suspends the board.
  void ParkUntilSuspended() {
    Park();
    ASSERT_TRUE(Suspends(1, 20000)) << Out();
    EXPECT_TRUE(Has(Out(), "[Park Record] - Start Park Time Out. Value - 80000"));
    EXPECT_TRUE(Has(Out(), "AppSleepOffCheck type:9. sleep"));
    EXPECT_TRUE(Has(Recorder(), "recv 4068"));
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(PowerRun, AccOffParksAndAccOnDrivesAgain) {
  Start();
  Park();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] ACC - OUT"));
  std::string rec = Recorder();
  EXPECT_LT(rec.find("recv 4002"), rec.find("recv 4005 mode=1")) << "the drive recording stops first";

  ASSERT_EQ(B().SetAcc(true), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4004 mode=0"); }, 10000)) << Out() << Recorder();
  EXPECT_TRUE(Has(Out(), "[EVENT] ACC - IN"));
  EXPECT_EQ(Count(Recorder(), "recv 4002"), 2u);
}

TEST_F(PowerRun, ALowSupplyWhileParkedPowersOff) {
  Start();
  Park();
  ASSERT_EQ(bb::sim::SetSupplyVolts(B(), 11.5), 0);
  ASSERT_TRUE(PoweredOff(20000)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] Low Voltage : 11.5"));
  EXPECT_TRUE(Has(out, "AppSystemPowerOff - command:8, subtype:0"));
  EXPECT_TRUE(Has(out, "AppSystemPowerOff - power_mode : 1"));
  EXPECT_TRUE(PlayedBeforeTheCut("battary_cut.wav")) << JournalText();
}

TEST_F(PowerRun, ALostSupplyPowersOffWithinFiveSeconds) {
  Start();
  auto cut = std::chrono::steady_clock::now();
  ASSERT_EQ(bb::sim::SetSupplyVolts(B(), 0.0), 0);
  ASSERT_TRUE(PoweredOff(5000)) << Out();
  EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(5));
  std::string out = Out();
  EXPECT_TRUE(Has(out, "[EVENT] DC - OUT(DRIVE)"));
  EXPECT_TRUE(Has(out, "End Of Blackbox Application(Quick Off-20)"));
  EXPECT_TRUE(Has(out, "Bye-Bye"));
  EXPECT_TRUE(Has(Recorder(), "recv 4006")) << "the recorder stopped for a power-off";
  EXPECT_TRUE(PlayedBeforeTheCut("power_off_ring.wav")) << JournalText();
}

TEST_F(PowerRun, HeatWhileParkedPowersOff) {
  Start();
  Park();
  ASSERT_EQ(B().SetTemperatureMilliC(0, 96000), 0);
  ASSERT_TRUE(PoweredOff(20000)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "TEMP_STEP_POWER_OFF"));
  EXPECT_TRUE(Has(out, "AppSleepOffCheck type:10 - off"));
  EXPECT_TRUE(PlayedBeforeTheCut("high_temp.wav")) << JournalText();
}

TEST_F(PowerRun, SleepOnAQuietWakeUpRestartInParkOnAnImpactOffOnALowSupply) {
  SleepSetting();
  Start();
  ParkUntilSuspended();

  // The timer, a good supply: the board sleeps on without a restart.
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kTimer), 0);
  ASSERT_TRUE(Suspends(2, 10000)) << Out();
  EXPECT_TRUE(Has(Out(), "[V526 Exit Sleep] AHD RX wakeup skip"));
  EXPECT_EQ(Count(Recorder(), "recv 4001"), 1u) << Recorder();

  // An impact: the application starts in park and records the impact;
  // then the board sleeps again.
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kImpact), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=1"); }, 20000)) << Out() << Recorder();
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4026 mode=1"); }, 10000)) << Out() << Recorder();
  ASSERT_TRUE(Suspends(3, 20000)) << Out();

  // The timer with the supply below its cut-off: power off.
  ASSERT_EQ(bb::sim::SetSupplyVolts(B(), 11.0), 0);
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kTimer), 0);
  ASSERT_TRUE(PoweredOff(10000)) << Out();
  EXPECT_TRUE(Has(Out(), "End Check Voltage. ret:6"));
  EXPECT_TRUE(Has(Out(), "Exit Sleep Mode(Power Off)"));
}

TEST_F(PowerRun, TheIgnitionWakesTheBoardIntoDrive) {
  SleepSetting();
  Start();
  ParkUntilSuspended();
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kAcc), 0);
  ASSERT_TRUE(WaitFor([this] { return Count(Recorder(), "recv 4001 mode=0") == 2; }, 20000)) << Out() << Recorder();
  EXPECT_TRUE(Has(Out(), "ret:2"));
  EXPECT_EQ(bb::sim::SuspendedPid(B()), 0);
}

}  // namespace
