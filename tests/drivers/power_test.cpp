// The power switches: the board-power line and the Wi-Fi dongle's supply.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "drivers/power_ctrl.h"
#include "drivers/wifi.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

const std::string kWifiValue = "/sys/class/gpio/gpio195/value";

class Power : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BB_DEBUG_WIFI", "0", 1); }
  size_t WifiWrites() { return board_->NodeWrites(kWifiValue).size(); }
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(Power, WifiPowerDrivesTheLineOnlyWhenItChanges) {
  CWifi wifi(17, "Wifi Driver");
  EXPECT_TRUE(log_.Has("[Wifi Driver] Wifi Driver, ID:17, Dbg:0\n"));
  EXPECT_TRUE(log_.Has("<<<<< WIFI POWER ON >>>>>"));
  EXPECT_EQ(wifi.IsPower(), 1);
  EXPECT_EQ(board_->Gpio(195), 1);
  EXPECT_EQ(board_->GpioDirection(195), "out");
  // Counted after creation, because the constructor already switches the supply on and writes the
  // node.
  size_t writes = WifiWrites();
  wifi.Power(true);
  EXPECT_EQ(WifiWrites(), writes) << "already on: the line is not touched";
  EXPECT_TRUE(log_.Has(">>>>> WIFI POWER is already ON <<<<<"));
  wifi.Power(false);
  EXPECT_EQ(board_->Gpio(195), 0);
  writes = WifiWrites();
  wifi.Power(false);
  EXPECT_GT(WifiWrites(), writes) << "off always drives the line";
  EXPECT_EQ(board_->Gpio(195), 0);
  EXPECT_EQ(log_.Count("<<<<< WIFI POWER OFF >>>>>"), 2u);
  EXPECT_EQ(wifi.IsPower(), 0);
}

TEST_F(Power, FakePowerSetsTheFlagWithoutTheLine) {
  CWifi wifi(17, "Wifi Driver");
  wifi.Power(false);
  size_t writes = WifiWrites();
  // From here the flag says on while the line stays at 0.
  wifi.FakePower(true);
  EXPECT_EQ(wifi.IsPower(), 1);
  wifi.FakePower(true);
  wifi.FakePower(false);
  EXPECT_EQ(wifi.IsPower(), 0);
  EXPECT_EQ(WifiWrites(), writes);
  EXPECT_EQ(board_->Gpio(195), 0);
  EXPECT_TRUE(log_.Has("<<<<< [fake] WIFI POWER ON >>>>>"));
  EXPECT_TRUE(log_.Has(">>>>> [fake] wifi already power on <<<<<"));
  EXPECT_TRUE(log_.Has("<<<<< [fake] WIFI POWER OFF >>>>>"));
  // Without a thread both switches are refused.
  wifi.Enable();
  wifi.Disable();
  EXPECT_EQ(wifi.IsEnable(), 0);
  EXPECT_TRUE(log_.Has("thread enable error - already destroy"));
  EXPECT_TRUE(log_.Has("thread disable error - already destroy"));
}

TEST_F(Power, AMissingSupplyLineIsRetriedAtEachCall) {
  const std::string dir = board_->Path("/sys/class/gpio/gpio195");
  ASSERT_EQ(std::system(("mv " + dir + " " + dir + ".away").c_str()), 0);
  CWifi wifi(17, "Wifi Driver");
  wifi.Power(true);
  // One failure comes from the constructor and one from Power(true). The flag stays 0, so the
  // later call is not turned away as already on.
  EXPECT_EQ(log_.Count("<<<<< WIFI POWER bbGpioInit(195) returns NULL! >>>>>"), 2u);
  EXPECT_EQ(wifi.IsPower(), 0);
  ASSERT_EQ(std::system(("mv " + dir + ".away " + dir).c_str()), 0);
  wifi.Power(true);
  EXPECT_EQ(wifi.IsPower(), 1);
  EXPECT_EQ(board_->Gpio(195), 1);
}

// The over-current monitor that nothing starts on this board.
class MonitoredWifi : public CWifi {
 public:
  // The monitor gives this driver a thread, so Enable takes effect here while a plain CWifi
  // refuses it.
  MonitoredWifi() : CWifi(17, "Wifi Driver") { StartOverCurrentMonitor(10); }
};

TEST_F(Power, OverCurrentSwitchesTheDongleOff) {
  MonitoredWifi wifi;
  wifi.Enable();
  ASSERT_EQ(wifi.IsEnable(), 1);
  board_->SetGpioInput(0, 0);
  ASSERT_TRUE(bbtest::Eventually([&] { return wifi.IsPower() == 0; }));
  EXPECT_EQ(board_->Gpio(195), 0);
  EXPECT_TRUE(log_.Has("[EVENT] WIFI Over Current"));
}

TEST_F(Power, TheBoardPowerLineIsHeldFromCreation) {
  {
    CPowerCtrl power(18, "PowerCtrl Driver");
    // Writing "out" to a sysfs direction node starts the line low, which would drop the board's
    // power for a moment; "high" sets direction and level in one write.
    EXPECT_EQ(board_->Node("/sys/class/gpio/gpio363/direction"), "high") << "high as it becomes an output";
    EXPECT_EQ(board_->Gpio(363), 1);
    power.TurnOff();
    EXPECT_EQ(board_->Gpio(363), 0);
    power.TurnOn();
    EXPECT_EQ(board_->Gpio(363), 1);
    power.Disable();
    EXPECT_EQ(power.IsEnable(), 0);
    power.Enable();
    EXPECT_EQ(power.IsEnable(), 1);
  }
  EXPECT_TRUE(log_.Has(" Turn Off "));
  EXPECT_TRUE(log_.Has(" Turn On "));
  EXPECT_TRUE(log_.Has("[PowerCtrl Driver] disable\n"));
  // Without the line the driver only logs.
  const std::string dir = board_->Path("/sys/class/gpio/gpio363");
  ASSERT_EQ(std::system(("rm -r " + dir).c_str()), 0);
  CPowerCtrl none(18, "PowerCtrl Driver");
  none.TurnOff();
  none.TurnOn();
  // One line is from the first driver and one from this driver without its GPIO, since the log is
  // not cleared between them.
  EXPECT_EQ(log_.Count(" Turn Off "), 2u);
}

}  // namespace
