// corvad on a simulated board with the recorder's stand-in and the prompt
// files, its time scaled: the settings from the user interface reach the
// board's devices, and the impacts and motion of a parked car are counted
// across sleeps and a power-off in the card's CONFIG/parkevent.txt and
// announced when the car is driven again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "corvad_sd/program_folder.h"
#include "ipc/ids_corvad.h"
#include "ipc/ipc.h"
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
constexpr const char* kWav = "/mnt/blackbox/res/tavenor_wifi_no_lcd/wav/kor/";

class SettingsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.prompts = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"))
        << "BB_BIN_DIR names the program folder";
    ASSERT_EQ(IPCMessageInit(0, "settings-run-test"), 1);
  }

  void TearDown() override {
    Stop();
    for (const char* p : {"correx", "corlink", "cormira", "aplay"}) KillApp(p, AppIsRunning(p));
    IPCMessageRemove();
    board_.reset();
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }
  std::string Recorder() const { return bbtest::ReadFile(board_->root() + "/correx-standin.log"); }
  std::string ParkFile() { return bbtest::ReadFile(B().CardPath("CONFIG/parkevent.txt")); }

  // Stored as the device stores a setting with its card in: both copies.
  void StoreSleepMode(int on) {
    SettingSetDebeg(0, "KT-71A", "test");
    SettingBackupLoad();
    ASSERT_EQ(SetSleepMode(on), 0);
    bool mountedHere = !bb::board::IsMounted("/mnt/mmc") && B().MountCard() == 0;
    ASSERT_EQ(SettingSave(1), 0);
    if (mountedHere) B().UnmountCard();
  }

  void Start() {
    std::string program = board_->root() + "/mnt/blackbox/bin/corvad";
    std::string out = board_->root() + "/corvad.out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({program}, {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}, {"TZ", "UTC"}},
                         fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  bool Suspends(size_t nth, int ms) {
    return WaitFor([&] { return Count(Out(), "echo mem > /sys/power/state") >= nth && bb::sim::SuspendedPid(B()) != 0; },
                   ms);
  }
  bool Played(const std::string& file) {
    for (const auto& s : bb::sim::SoundsPlayed(B())) {
      if (s.path == kWav + file) return true;
    }
    return false;
  }
  void Send(uint32_t id, int32_t param) {
    ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, id, &param, sizeof param)), 1);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(SettingsRun, TheUserInterfacesMicrophoneSwitchReachesTheMixer) {
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)"); }, 20000)) << Out();
  ASSERT_EQ(B().Mixer()["ADC volume"], "160");
  Send(IPC_MSG_ID_CORVAD_VOICE_SETTING_CHANGE, 0);
  ASSERT_TRUE(WaitFor([this] { return Played("voice_off.wav"); }, 10000)) << Out();
  EXPECT_EQ(B().Mixer()["ADC volume"], "0");
  EXPECT_EQ(B().Mixer()["LADC input Mixer LINEINL"], "off");
  EXPECT_TRUE(Has(Recorder(), "recv 4038")) << "the recorder's sound follows";
  // Stored: the next start keeps the microphone off.
  Send(IPC_MSG_ID_CORVAD_VOICE_SETTING_CHANGE, 1);
  ASSERT_TRUE(WaitFor([this] { return Played("voice_on.wav"); }, 10000)) << Out();
  EXPECT_EQ(B().Mixer()["ADC volume"], "160");
}

TEST_F(SettingsRun, ParkEventsAreCountedAcrossSleepAndPowerOffAndAnnouncedWhenDriving) {
  StoreSleepMode(1);
  ASSERT_EQ(B().SetAcc(false), 0);
  Start();
  // Parked from the start: the park time-out of the sleep mode suspends.
  ASSERT_TRUE(WaitFor([this] { return Has(Recorder(), "recv 4001 mode=1"); }, 20000)) << Out();
  ASSERT_TRUE(Suspends(1, 20000)) << Out();
  EXPECT_TRUE(Has(Out(), "[Park Record] - Start Park Time Out. Value - 80000"));
  EXPECT_TRUE(ParkFile().empty()) << "nothing happened: nothing saved";

  // An impact wakes the board: it is recorded and counted, and the count
  // is on the card when the board sleeps again.
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kImpact), 0);
  ASSERT_TRUE(Suspends(2, 20000)) << Out();
  std::string file = ParkFile();
  ASSERT_EQ(file.size(), 128u) << Out();
  EXPECT_EQ(file.compare(20, 4, "1\n0\n"), 0) << file;

  // A timed wake-up on a low supply powers off: the file stays.
  ASSERT_EQ(bb::sim::SetSupplyVolts(B(), 11.0), 0);
  ASSERT_EQ(bb::sim::Wake(B(), bb::sim::WakeCause::kTimer), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Exit Sleep Mode(Power Off)"); }, 20000)) << Out();
  Stop();
  EXPECT_EQ(ParkFile(), file);

  // The next start, still parked, continues the period; a motion event
  // adds to it; the car driven again hears of both.
  StoreSleepMode(0);
  ASSERT_EQ(bb::sim::SetSupplyVolts(B(), 12.6), 0);
  const size_t started = Count(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)");
  Start();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Park Event Start Number G:1, M:0"); }, 20000)) << Out();
  ASSERT_TRUE(WaitFor([&] { return Count(Out(), "APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)") > started; }, 20000))
      << Out();
  ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_MOTION, nullptr, 0)), 1);
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "[Park Event] gsensor:1, MOTION:1"); }, 10000)) << Out();
  ASSERT_EQ(B().SetAcc(true), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "app Ui msg : APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION"); }, 20000))
      << Out();
  EXPECT_TRUE(Has(Out(), "AppParkEventNotiWithoutGUI gsensor:1, motion:1"));
  EXPECT_TRUE(WaitFor([this] { return Played("park_event.wav"); }, 10000)) << Out();
  EXPECT_TRUE(ParkFile().empty()) << "the file goes when the car drives";
}

}  // namespace
