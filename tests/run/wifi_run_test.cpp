// corvad and the real corlink on a simulated board with its Wi-Fi dongle,
// the recorder's stand-in in correx's place: the card's start of operation
// starts corlink once; with Wi-Fi on at the drive start the dongle is
// powered and corvad takes the dongle and the access point, kept on past
// the Wi-Fi time-out by the phone's login; pulling the dongle out is
// reported as its removal.
//
// corvad runs with BB_SIM_TIME_SCALE (its timers faster); corlink polls on
// the real clock, so its waits are generous windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "process/process.h"
#include "settings/settings.h"
#include "sim/temp_board.h"
#include "sim/wifi_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Count;
using bbtest::Has;
using bbtest::WaitFor;

// The Wi-Fi-on time-out (60 s) runs 30 s: the phone's login, sent as soon
// as Wi-Fi is on, has ample time to keep it on.
constexpr int kScale = 2;

class WifiRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.wifiConfig = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    namespace fs = std::filesystem;
    const char* bin = std::getenv("BB_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "BB_BIN_DIR names the program folder";
    fs::path tests = fs::path(bbtest::TestTool("x")).parent_path();
    std::string folder = board_->root() + "/mnt/blackbox/bin";
    fs::create_symlink(fs::path(bin) / "corvad", folder + "/corvad");
    fs::create_symlink(fs::path(bin) / "corlink", folder + "/corlink");
    fs::create_symlink(tests / "correx_standin", folder + "/correx");
    fs::create_symlink(tests / "corvad_test_peer", folder + "/cormira");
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
  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }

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
  pid_t pid_ = -1;
};

TEST_F(WifiRun, CorvadStartsCorlinkWhichBringsTheAccessPointUpAndReportsTheDongle) {
  // Wi-Fi on at every drive start.
  SettingSetDebeg(0, "KT-71A", "test");
  ASSERT_EQ(SetWifiOnOffValue(1), 0);
  ASSERT_EQ(SettingSave(0), 0);
  Start();

  // The card's start of operation starts corlink, which hands corvad the
  // stream defaults of the built-in file.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Network Info ip:224.1.1.1, port:9010, mount:/live"); }, 20000))
      << Out();
  EXPECT_TRUE(Has(Out(), "ssid:\"Cam_KT-71A\""));
  EXPECT_EQ(Count(Out(), "/corlink &\n"), 1u) << Out();
  EXPECT_GT(AppIsRunning("corlink"), 0);

  // The drive start switches Wi-Fi on; the phone logs in before its
  // time-out.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "[WIFI ON] ON."); }, 20000)) << Out();
  ASSERT_EQ(IPCMessageInit(0, "wifi-run-test"), 1);
  ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_NETWORK_SESSION_START, nullptr, 0)), 1);

  // The dongle is powered and found, the access point comes up.
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "app Ui msg : APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS"); }, 30000))
      << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "app ipc msg : IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_INSERT\n"));
  EXPECT_TRUE(Has(out, "app Ui msg : APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT"));
  EXPECT_TRUE(Has(out, "app ipc msg : IPC_MSG_ID_CORVAD_NETWORK_CONNECT_SUCCESS\n"));
  EXPECT_LT(out.find("APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT"), out.find("APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS"));
  EXPECT_EQ(B().Gpio(195), 1);
  bb::sim::AccessPoint ap = bb::sim::WifiAp(B());
  EXPECT_TRUE(ap.running);
  EXPECT_EQ(ap.name, "Cam_KT-71A_a1b2c3");
  EXPECT_EQ(bb::sim::Wifi(B()).address, "192.168.100.1");

  // Pulled out: corvad hears of the removal.
  ASSERT_EQ(bb::sim::UnplugWifi(B()), 0);
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "app Ui msg : APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE"); }, 20000))
      << Out();
  EXPECT_TRUE(Has(Out(), "app ipc msg : IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL\n"));
  EXPECT_EQ(B().Gpio(195), 0);
  EXPECT_EQ(Count(Out(), "/corlink &\n"), 1u) << "corlink is started once";
  EXPECT_FALSE(Has(Out(), "12345678")) << "the key never reaches the log";
  EXPECT_FALSE(Has(Out(), "APP_TIMER_ID_WIFI_ON_TIMEOUT")) << "the login kept Wi-Fi on";
}

}  // namespace
