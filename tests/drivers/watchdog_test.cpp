// The PMIC watchdog: node values after each call, refresh period, stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "drivers/device_drv.h"
#include "drivers/watchdog.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// Runs the real watchdog driver with a 40 ms period and judges it by what it writes to the
// interval and refresh nodes. SetUp puts the driver into watchdogDrv, through which the
// DeviceDrvWatchdog functions reach it, and waits for two refreshes, so each test starts with a
// running thread. That thread writes on its own schedule, so the tests count refreshes over
// several periods and leave slack instead of expecting exact numbers. TearDown drops the driver
// while the simulated board still exists.
constexpr const char* kInterval = "/sys/devices/platform/pmic-watchdog/interval";
constexpr const char* kRefresh = "/sys/devices/platform/pmic-watchdog/refresh";
constexpr int kPeriodMs = 40;

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_WATCHDOG", "3", 1);
    // The device's driver with a short period, in the registry's pointer.
    watchdogDrv.Set(std::make_shared<CWatchdog>(11, "Watchdog Driver", kPeriodMs));
    ASSERT_TRUE(bbtest::Eventually([&] { return Refreshes() >= 2; }));
  }
  void TearDown() override { watchdogDrv.Clear(); }

  size_t Refreshes() { return board_->NodeWrites(kRefresh).size(); }
  // The refreshes during a few periods.
  size_t RefreshesDuring(int periods) {
    size_t before = Refreshes();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs * periods));
    return Refreshes() - before;
  }

  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(Watchdog, StartsWithTheNormalTimeOutAndRefreshesEveryPeriod) {
  EXPECT_EQ(board_->NodeWrites(kInterval), (std::vector<std::string>{"20"}));
  EXPECT_EQ(board_->Node(kRefresh), "1");
  // Six periods are 240 ms and ideally six refreshes; asking for three leaves room for a busy
  // machine.
  EXPECT_GE(RefreshesDuring(6), 3u);
  EXPECT_TRUE(log_.Has("[Watchdog Driver] Watchdog Driver, ID:11, Dbg:3, stop:0\n"));
  EXPECT_TRUE(log_.Has("[EXTERNAL WATCHDOG REFRESH START(20)]"));
  EXPECT_TRUE(log_.Has("Watchdog run time:"));
}

TEST_F(Watchdog, PowerOffSetArmsFiveSecondsAndStopsTheRefresh) {
  size_t before = Refreshes();
  EXPECT_EQ(DeviceDrvWatchdogPowerOffSet(), 1);
  EXPECT_EQ(board_->Node(kInterval), "5");
  // Its own refresh, and at most one that was in flight.
  EXPECT_LE(Refreshes() - before + RefreshesDuring(5), 2u);
  EXPECT_TRUE(log_.Has("[Watchdog PowerOffSet]"));
  EXPECT_TRUE(log_.Has("[EXTERNAL WATCHDOG REFRESH STOP]"));
  EXPECT_TRUE(log_.Has("Watchdog Stopped"));
}

TEST_F(Watchdog, CancelRestoresTheTimeOutAndRefreshesOnlyWhenRestarted) {
  DeviceDrvWatchdogPowerOffSet();
  std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs * 2));  // past one in flight
  size_t before = Refreshes();
  EXPECT_EQ(DeviceDrvWatchdogPowerOffCancel(0), 1);
  EXPECT_EQ(board_->Node(kInterval), "20");
  // An exact count works here because the periodic refresh has already stopped, so the one new
  // write is the cancel's own.
  EXPECT_EQ(Refreshes(), before + 1) << "one refresh at once";
  EXPECT_LE(RefreshesDuring(5), 1u) << "then none (before a suspend)";

  before = Refreshes();
  // With 1 the periodic refresh starts again; with 0 only the time-out was restored and a single
  // refresh written.
  EXPECT_EQ(DeviceDrvWatchdogPowerOffCancel(1), 1);
  EXPECT_EQ(board_->Node(kInterval), "20");
  EXPECT_GE(Refreshes(), before + 1) << "one refresh at once";
  EXPECT_GE(RefreshesDuring(6), 3u) << "refreshing again";
}

TEST_F(Watchdog, OffStopsTheRefreshAndLeavesTheTimeOut) {
  EXPECT_EQ(DeviceDrvWatchdogOff(), 1);
  EXPECT_LE(RefreshesDuring(5), 1u);
  // The single write is the 20 from the start, so switching off does not touch the time-out.
  EXPECT_EQ(board_->NodeWrites(kInterval).size(), 1u);
  EXPECT_TRUE(log_.Has("[Watchdog Stop]"));
}

TEST_F(Watchdog, ADisabledDriverKeepsFeedingTheWatchdog) {
  // The enable switch and the refresh are independent: disabling clears the flag but the thread
  // goes on writing.
  watchdogDrv->Disable();
  EXPECT_EQ(watchdogDrv->IsEnable(), 0);
  EXPECT_GE(RefreshesDuring(6), 3u);
}

TEST_F(Watchdog, TheOtherNodesAndMissingNodes) {
  DeviceDrvRunExtWDG();
  EXPECT_EQ(board_->Node("/sys/devices/platform/pmic-watchdog/force"), "2000");
  EXPECT_TRUE(log_.Has("[Watchdog Run Ext WDG]"));
  watchdogDrv->WatchdogReset();
  EXPECT_EQ(board_->Node("/sys/devices/platform/pmic-watchdog/enable"), "0");
  // Without its nodes the driver goes on, silently, and creates none.
  for (const char* n : {"interval", "refresh", "enable", "force", "status"}) {
    ::unlink(board_->Path(std::string("/sys/devices/platform/pmic-watchdog/") + n).c_str());
  }
  watchdogDrv->SetWatchdogRefreshTime(5);
  // Three periods let the thread meet the missing refresh node as well, not just the direct call
  // above.
  std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs * 3));
  EXPECT_FALSE(board_->HasNode(kInterval));
  EXPECT_FALSE(board_->HasNode(kRefresh));
  auto t0 = std::chrono::steady_clock::now();
  // TearDown clears the pointer again, so clearing an empty one has to be harmless.
  watchdogDrv.Clear();  // the last holder: the thread stops with the driver
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
}

}  // namespace
