// The supply and temperature drivers on a simulated board: the board's
// files read as the rules expect (bad texts included), the supply type, and
// one real run each of ACC off and of the DC supply lost, posted by the
// driver's own thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/temp.h"
#include "ipc/ipc.h"
#include "sim/power_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

// Checks driver behaviour in two ways: some tests build a driver object and call its hardware
// reads directly, the others start driver 1 through DeviceDrvCreateDriver and let its thread run.
// Either way the test first changes the simulated board, then looks at return values, the captured
// log or the system message queue. The queue is shared by the whole process, so the fixture clears
// it around each case.
constexpr const char* kSupplyAdc = "/sys/devices/platform/gpadc_iio/gp1data";
constexpr const char* kAcc = "/sys/devices/platform/soc/gpiokey/acc_raw";

class SupplyDriver : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    // Reset runs before the clear, so whatever a driver posts until Reset returns is removed too.
    bb::drv::testing::Reset();
    SystemMessageClear(0);
  }

  // Waits up to ms for the driver's post of id.
  bool Posted(int id, int ms) {
    return bbtest::Eventually(
        [&] {
          // Each poll empties the queue up to the first match and drops messages with other ids,
          // so an id that was passed over cannot be waited for afterwards.
          SYSTEM_MESSAGE m;
          while (SystemMessageReceive(&m, 100) > 0) {
            if (m.id == id) return true;
          }
          return false;
        },
        ms);
  }

  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(SupplyDriver, BadAdcTextsAreNoReadingAndNoLostSupply) {
  CBattery b(1, "Battery Driver", nullptr, nullptr);
  struct Case {
    const char* text;  // nullptr: no file
  } cases[] = {{""}, {"abc"}, {"-5"}, {nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "missing");
    if (c.text != nullptr) {
      ASSERT_EQ(board_->SetNode(kSupplyAdc, std::string(c.text) + "\n"), 0);
    } else {
      ASSERT_EQ(::unlink(board_->Path(kSupplyAdc).c_str()), 0);
    }
    int adc = -1, mv = -1;
    EXPECT_EQ(b.GetHWBatteryLevel(&adc, &mv), 0);
    EXPECT_EQ(adc, 0);
    EXPECT_EQ(b.GetHWDCStatus(1, 0), 1);
    // The -5 text is left out of this check; only the empty, non-numeric and missing cases are
    // expected to give 0 here.
    if (c.text == nullptr || std::string(c.text) != "-5") {
      EXPECT_EQ(b.GetV5ADCValue(), 0);
    }
  }
  EXPECT_TRUE(log_.Has("Battery ADC error(ADC:0,VOLT:1800,DC:1)"));

  // ACC: below 1 is on, and so is an input that cannot be read.
  struct Acc {
    const char* text;
    int on;
  } accs[] = {{"0", 1}, {"1", 0}, {"-1", 1}, {"abc", 1}, {nullptr, 1}};
  for (const auto& a : accs) {
    if (a.text != nullptr) {
      ASSERT_EQ(board_->SetNode(kAcc, std::string(a.text) + "\n"), 0);
    } else {
      ::unlink(board_->Path(kAcc).c_str());
    }
    EXPECT_EQ(b.GetHWACCStatus(), a.on) << (a.text != nullptr ? a.text : "missing");
  }
}

TEST_F(SupplyDriver, TheSupplyTypeComesFromThreeReads) {
  CBattery b(1, "Battery Driver", nullptr, nullptr);
  struct Case {
    int adc;
    int type;
  } cases[] = {{2387, 12}, {2388, 24}, {bb::sim::SupplyAdcCount(12.0), 12}, {bb::sim::SupplyAdcCount(24.0), 24}};
  // The counts 2387 and 2388 pin the boundary from both sides: the first still gives 12, the next
  // one 24. The other two rows use the simulator's own counts for 12.0 and 24.0 volts.
  for (const auto& c : cases) {
    ASSERT_EQ(board_->SetAdc(1, c.adc), 0);
    EXPECT_EQ(b.SetHWBatteryType(), c.type) << c.adc;
    EXPECT_EQ(b.GetVoltageType(), c.type);
  }
}

TEST_F(SupplyDriver, AccOffIsPostedOnce) {
  ASSERT_EQ(DeviceDrvCreateDriver(1), 1);
  auto b = batteryDrv.Get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetReady(), 1) << "the creation waited for it";
  ASSERT_EQ(board_->SetAcc(false), 0);
  EXPECT_TRUE(Posted(237, 5000)) << log_.Text();
  EXPECT_EQ(b->GetACC(), 0);
  EXPECT_TRUE(log_.Has("[EVENT] ACC - OUT"));
  EXPECT_FALSE(Posted(237, 500)) << "ACC is no longer watched";
}

TEST_F(SupplyDriver, TheLostSupplyIsPostedInParkAndTheDriverDisablesItself) {
  ASSERT_EQ(DeviceDrvCreateDriver(1), 1);
  auto b = batteryDrv.Get();
  ASSERT_TRUE(b);
  DeviceDrvStartWithRecord(1, 0);  // park
  // The supply is cut only after the reported voltage has passed 11.9, so the driver has seen a
  // working supply before it goes away.
  ASSERT_TRUE(bbtest::Eventually([&] { return b->GetVoltage() > 11.9f; }, 10000)) << "the ring is full";
  ASSERT_EQ(bb::sim::SetSupplyVolts(board_.board(), 0.0), 0);
  EXPECT_TRUE(Posted(238, 5000)) << log_.Text();
  // The driver may disable itself a moment after posting, so this is waited for instead of checked
  // once.
  EXPECT_TRUE(bbtest::Eventually([&] { return b->IsEnable() == 0; }));
  EXPECT_TRUE(log_.Has("[EVENT] DC - OUT(PARK)"));
}

TEST(TempDriver, ThermalZoneReadsInWholeDegrees) {
  bb::sim::TempBoard board;
  CTemp t(8, "Temp Driver", nullptr, nullptr, nullptr);
  struct Case {
    int milli;
    int celsius;
  } cases[] = {{45123, 45}, {999, 0}, {-5000, 0}, {1000, 1}};
  // Parts of a degree are dropped, not rounded: 45123 gives 45 and 999 gives 0. A temperature
  // below zero also reads as 0.
  for (const auto& c : cases) {
    ASSERT_EQ(board->SetTemperatureMilliC(0, c.milli), 0);
    EXPECT_EQ(t.Get_V5_Internal_Thermal_Read(0), c.celsius) << c.milli;
  }
  ::unlink(board->Path("/sys/devices/virtual/thermal/thermal_zone0/temp").c_str());
  // A missing zone file reads as 0, while zone 1 still answers from its own file.
  EXPECT_EQ(t.Get_V5_Internal_Thermal_Read(0), 0);
  EXPECT_EQ(t.Get_V5_Internal_Thermal_Read(1), 45);
}

}  // namespace
