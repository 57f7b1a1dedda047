// The driver registry: ids, creation order, the drivers it does not have
// yet, teardown, named pointers across destruction, supply and reboot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "drivers/power_ctrl.h"
#include "drivers/watchdog.h"
#include "drivers/wifi.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using bb::sim::TempBoard;

// Tests the driver registry, which keeps drivers in slots by id and offers named pointers such as
// wifiDrv to some of them. Fakes installed through SetCreator note their id in g_order when made
// and add to g_destroyed when freed, which makes start-up order and teardown visible. Other tests
// run the build's own drivers on a simulated board and read its nodes, journals and log. The
// globals outlive a test, so InstallFakes clears them, and the fixture resets the registry after
// each test.
std::mutex g_orderMutex;
std::vector<int> g_order;
std::atomic<int> g_destroyed{0};

class FakeDriver : public CPlainDriver {
 public:
  explicit FakeDriver(int id) : CPlainDriver(id, "Fake Driver", "BB_DEBUG_FAKE", 0) {}
  // Counts the real end of the object, so a handle held elsewhere delays the count beyond the
  // slot's clearing.
  ~FakeDriver() override { ++g_destroyed; }
  void Init() override {}
};

// The id is a template parameter because a creator takes no arguments; each slot therefore needs
// its own instantiation.
template <int Id>
std::shared_ptr<CDriverBase> CreateFake() {
  std::lock_guard<std::mutex> lock(g_orderMutex);
  g_order.push_back(Id);
  auto d = std::make_shared<FakeDriver>(Id);
  // Enabled from the start, so that a test can see the teardown disable it.
  d->Enable();
  return d;
}

// Every slot the start-up fills gets a fake, except those the build's own
// drivers take when keepReal is set.
void InstallFakes(bool keepReal) {
  using bb::drv::testing::SetCreator;
  SetCreator(0, &CreateFake<0>);
  SetCreator(1, &CreateFake<1>);
  SetCreator(2, &CreateFake<2>);
  SetCreator(3, &CreateFake<3>);
  SetCreator(4, &CreateFake<4>);
  SetCreator(5, &CreateFake<5>);
  SetCreator(7, &CreateFake<7>);
  SetCreator(8, &CreateFake<8>);
  SetCreator(10, &CreateFake<10>);
  SetCreator(12, &CreateFake<12>);
  SetCreator(13, &CreateFake<13>);
  SetCreator(14, &CreateFake<14>);
  SetCreator(15, &CreateFake<15>);
  SetCreator(19, &CreateFake<19>);
  SetCreator(20, &CreateFake<20>);
  // Slots 11 and 17 are the watchdog and the Wi-Fi supply, whose named pointers the upgrade test
  // needs to be real.
  if (!keepReal) {
    SetCreator(11, &CreateFake<11>);
    SetCreator(17, &CreateFake<17>);
  }
  g_order.clear();
  g_destroyed = 0;
}

class Registry : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the reset still has the simulated board
  // under it.
  void TearDown() override { bb::drv::testing::Reset(); }
  TempBoard board_;
};

TEST_F(Registry, CreatesTheDriversInTheirFixedOrder) {
  InstallFakes(false);
  DeviceDrvInit();
  // The order is not by id: 10 comes first, 0 only after 14, and 17 last. Moving a driver in the
  // start-up breaks this line.
  EXPECT_EQ(g_order, (std::vector<int>{10, 1, 2, 8, 20, 3, 4, 5, 7, 11, 12, 13, 14, 0, 15, 19, 17}));
  struct Case {
    int id;
    bool present;
  };
  // Slots 6, 9 and 16 get no driver, and 18 is made only on the first power call, so all four are
  // empty after a full start-up.
  const Case cases[] = {{-1, false}, {6, false}, {9, false}, {16, false}, {18, false},
                        {21, false}, {15, true}, {0, true},  {20, true}};
  for (const auto& c : cases) {
    auto d = DeviceDrvGetDrv(c.id);
    EXPECT_EQ(d != nullptr, c.present) << c.id;
    if (d) {
      EXPECT_EQ(d->GetId(), c.id);
    }
  }
  // The smallest int, written as a subtraction because 2147483648 does not fit an int. Negating it
  // overflows, so a range check must not rely on the absolute value.
  EXPECT_EQ(DeviceDrvGetDrv(-2147483647 - 1), nullptr);
}

TEST_F(Registry, EverythingToleratesTheDriversNotYetBuilt) {
  bbtest::LogCapture log;
  DeviceDrvInit();  // only this build's own drivers
  for (int id = 0; id < kDriverSlots; ++id) {
    bool built = id == 0 || id == 1 || id == 2 || id == 3 || id == 4 || id == 5 || id == 7 || id == 8 ||
                 id == 10 || id == 11 || id == 12 || id == 13 || id == 14 || id == 15 || id == 17 || id == 19 ||
                 id == 20;
    EXPECT_EQ(DeviceDrvGetDrv(id) != nullptr, built) << id;
  }
  EXPECT_TRUE(watchdogDrv);
  EXPECT_TRUE(wifiDrv);
  EXPECT_TRUE(gpsDrv);
  EXPECT_EQ(DeviceDrvGetDrv(19)->IsEnable(), 0) << "the user-data sampler waits for a recording";
  EXPECT_TRUE(batteryDrv);
  EXPECT_TRUE(tempDrv);
  EXPECT_FALSE(micomDrv);
  EXPECT_FALSE(powerDrv) << "made on first use only";
  EXPECT_EQ(DeviceDrvGetDrv(11)->IsEnable(), 1);
  EXPECT_EQ(DeviceDrvGetDrv(17)->IsEnable(), 0) << "the Wi-Fi supply has no thread to enable";
  EXPECT_TRUE(log.Has("[Wifi Driver] thread enable error - already destroy"));

  EXPECT_EQ(DeviceDrvAccStatus(), 1) << "the board's ACC is on";
  EXPECT_EQ(DeviceDrvRearConnect(0), 0);
  EXPECT_EQ(DeviceDrvRearsConnect(), 0);
  EXPECT_EQ(DeviceDrvBatteryWaitInit(), 1);
  EXPECT_EQ(DeviceDrvTempWaitInit(), 45) << "the board's 45 degrees";
  // With no driver behind micomDrv, the wait for its start reports 1 at once and the wait for its
  // end 0.
  EXPECT_EQ(DeviceDrvMicomWaitInit(), 1);
  EXPECT_EQ(DeviceDrvMicomWaitEnd(), 0);
  DeviceDrvStartWithRecord(1, 0);
  DeviceDrvStartWithRecord(0, 1);
  DeviceDrvStopWithRecord();
  DeviceDrvRestart();
  DeviceDrvMicomDestroy();
  EXPECT_TRUE(log.Has("[Device Drv] recordMode:PARK, parkMode:PARK\n"));
  EXPECT_TRUE(log.Has("[Device Drv] recordMode:DRIVE, parkMode:DRIVE\n"));

  // Program end: everything disabled, nothing deleted.
  DeviceDrvDestroy();
  ASSERT_NE(DeviceDrvGetDrv(11), nullptr);
  EXPECT_EQ(DeviceDrvGetDrv(11)->IsEnable(), 0);
  EXPECT_TRUE(watchdogDrv);
}

// A recording start arms the G-sensor with its mode's triggers when event
// recording is on, and leaves it disabled when it is off.
TEST_F(Registry, ARecordingStartArmsTheGsensorWhenEventsAreOn) {
  bbtest::LogCapture log;
  DeviceDrvInit();
  ASSERT_TRUE(gsensorDrv);
  // Static because the hook is a lambda without captures, which cannot reach an ordinary local.
  static int eventsOn = 0;
  DeviceDrvSetEventEnableTest([] { return eventsOn; });
  DeviceDrvStartWithRecord(1, 0);
  // The mode is set and logged even with events off; only the enabling depends on the hook's
  // answer.
  EXPECT_EQ(gsensorDrv.Get()->IsEnable(), 0);
  EXPECT_TRUE(log.Has("Gsensor Record Mode Set - record:PARK"));
  eventsOn = 1;
  DeviceDrvStartWithRecord(0, 1);
  EXPECT_EQ(gsensorDrv.Get()->IsEnable(), 1);
  EXPECT_TRUE(log.Has("Gsensor Record Mode Set - record:DRIVE, sense:2, sensitivity:1, triggerX:384"));
  // The hook would otherwise stay in place for later tests.
  DeviceDrvSetEventEnableTest(nullptr);
  DeviceDrvDestroy();
}

TEST_F(Registry, FirmwareUpgradeTeardownKeepsFourSlots) {
  InstallFakes(true);
  DeviceDrvInit();
  // This handle keeps the fake GPS driver alive after its slot is emptied.
  std::shared_ptr<CDriverBase> gps = DeviceDrvGetDrv(3);
  DeviceDrvDestroyForFirmwareUpgrade();
  for (int id = 0; id < kDriverSlots; ++id) {
    bool kept = id == 0 || id == 5 || id == 11 || id == 12;
    EXPECT_EQ(DeviceDrvGetDrv(id) != nullptr, kept) << id;
  }
  EXPECT_TRUE(watchdogDrv) << "the upgrade still feeds the watchdog";
  EXPECT_FALSE(wifiDrv) << "a deleted driver's pointer is cleared";
  EXPECT_EQ(gps->IsEnable(), 0) << "disabled before its deletion";
  // InstallFakes(true) sets 15 fakes. Slots 0, 5 and 12 are kept, which leaves 12 to delete; the
  // held GPS driver makes it 11 until gps is reset. The real Wi-Fi driver is not counted.
  EXPECT_EQ(g_destroyed.load(), 11) << "the fake GPS driver lives while it is held";
  gps.reset();
  EXPECT_EQ(g_destroyed.load(), 12);
  // The power functions stay usable for the upgrade's end.
  DeviceDrvPowerOn();
  EXPECT_TRUE(powerDrv);
}

TEST_F(Registry, NamedPointersAreSafeWhileTheirDriverIsReplaced) {
  DeviceDrvInit();
  std::atomic<bool> stop{false};
  std::atomic<long> seen{0}, empty{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        // Fetched once and tested through the same handle; a second Get could come back empty if
        // the writer cleared the pointer in between.
        if (auto w = wifiDrv.Get()) {
          // Reads both the flag and the name, so the object itself is touched while it is being
          // replaced.
          seen += w->IsPower() + (w->GetName()[0] == 'W');
        } else {
          ++empty;
        }
        if (auto d = DeviceDrvGetDrv(17)) seen += d->GetId() == 17;
      }
    });
  }
  for (int i = 0; i < 30; ++i) {
    DeviceDrvDestroyDriver(17);
    // Leaves the slot empty long enough for a reader to see it; the test requires at least one
    // empty read.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(DeviceDrvCreateDriver(17), 1);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(seen.load(), 0);
  EXPECT_GT(empty.load(), 0);
  EXPECT_EQ(DeviceDrvGetDrv(17)->GetId(), 17);
  EXPECT_EQ(DeviceDrvCreateDriver(9), 0) << "slot 9 has no driver";
  EXPECT_EQ(DeviceDrvCreateDriver(21), 0);
}

// A thread driver whose thread holds a handle of itself while it runs, as
// a driver's thread does while it works with its own registry entry.
std::atomic<int> g_threadDestroyed{0};
// Not atomic: the destructor writes it, and the test reads it only after DeviceDrvDestroyDriver
// has returned.
std::thread::id g_destroyedOn;
std::atomic<bool> g_holding{false};

class SelfHoldingDriver : public CThreadDriver {
 public:
  explicit SelfHoldingDriver(int id) : CThreadDriver(id, "Self Holding Driver", "BB_DEBUG_FAKE") {}
  ~SelfHoldingDriver() override {
    g_destroyedOn = std::this_thread::get_id();
    ++g_threadDestroyed;
    Destroying();
  }
  void Init() override { StartThread(); }

 protected:
  void Thread() override {
    // The thread starts before the registry has stored the driver.
    std::shared_ptr<CDriverBase> self;
    while (m_run.load() != 0 && !(self = DeviceDrvGetDrv(GetId()))) Sleep(1);
    // False when the stop came before the registry had stored the driver, since the loop then ends
    // without a handle.
    g_holding = self != nullptr;
    while (m_run.load() != 0) Sleep(5);
    // self is released only as Thread() returns. If the registry dropped its handle before that,
    // this thread would be the last holder and run the destructor, and a thread cannot join
    // itself.
    g_holding = false;
  }
};

// Init runs after make_shared, so the thread starts on a complete object that a shared pointer
// already owns.
std::shared_ptr<CDriverBase> CreateSelfHolding() {
  auto d = std::make_shared<SelfHoldingDriver>(20);
  d->Init();
  return d;
}

TEST_F(Registry, ADriverIsStoppedAndDestroyedByTheThreadThatDestroysIt) {
  g_threadDestroyed = 0;
  g_holding = false;
  bb::drv::testing::SetCreator(20, &CreateSelfHolding);
  ASSERT_EQ(DeviceDrvCreateDriver(20), 1);
  // Waits up to about two seconds for the thread to find itself in the registry.
  for (int i = 0; i < 2000 && !g_holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_holding) << "the driver's thread holds its own handle";
  DeviceDrvDestroyDriver(20);
  EXPECT_FALSE(g_holding) << "the driver's thread has ended";
  EXPECT_EQ(g_threadDestroyed.load(), 1) << "destroyed before the call returns";
  EXPECT_EQ(g_destroyedOn, std::this_thread::get_id()) << "destroyed on the destroying thread, not its own";
}

TEST_F(Registry, TheFirstPowerCallMakesThePowerDriver) {
  DeviceDrvPowerOff();
  ASSERT_TRUE(powerDrv);
  const std::string value = "/sys/class/gpio/gpio363/value";
  // Driven high as it was claimed, then released.
  EXPECT_EQ(board_->NodeWrites(value), (std::vector<std::string>{"1", "1", "0"}));
  EXPECT_EQ(board_->GpioDirection(363), "out");
  // Holding the first handle keeps its address in use, so a second driver could not pass for the
  // first in the comparison.
  auto first = powerDrv.Get();
  DeviceDrvPowerOn();
  DeviceDrvSensorOff();
  EXPECT_EQ(powerDrv.Get(), first) << "made once";
  EXPECT_EQ(board_->Gpio(363), 1);
  EXPECT_EQ(board_->Journal("power"), (std::vector<std::string>{"off (board supply released)"}));
}

TEST_F(Registry, RebootSwitchesTheWatchdogOffFirst) {
  bbtest::LogCapture log;
  EXPECT_EQ(DeviceDrvSystemReboot(0), 1);
  EXPECT_EQ(board_->Node("/sys/devices/platform/pmic-watchdog/enable"), "0");
  EXPECT_TRUE(log.Has("[System Reboot] /sys/devices/platform/pmic-watchdog/enable > 0\n"));
  EXPECT_TRUE(log.Has("[System Reboot] reboot -nf"));
  // Polled, because the reboot may reach the board's journal after the call has returned.
  ASSERT_TRUE(bbtest::Eventually([&] { return board_->Journal("power").size() == 1; }));
  EXPECT_EQ(board_->Journal("tool"), (std::vector<std::string>{"reboot -nf"}));
}

TEST_F(Registry, WithoutTheWatchdogItsFunctionsDoNothing) {
  bbtest::LogCapture log;
  // This test never runs DeviceDrvInit, so watchdogDrv is empty; each function still returns 1,
  // and writes and logs nothing.
  EXPECT_EQ(DeviceDrvWatchdogOff(), 1);
  EXPECT_EQ(DeviceDrvWatchdogPowerOffSet(), 1);
  EXPECT_EQ(DeviceDrvWatchdogPowerOffCancel(1), 1);
  EXPECT_EQ(DeviceDrvRunExtWDG(), 1);
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(board_->NodeWrites("/sys/devices/platform/pmic-watchdog/force").empty());
  // A board without the node: the reboot goes on without the pause.
  ::unlink(board_->Path("/sys/devices/platform/pmic-watchdog/enable").c_str());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(DeviceDrvSystemReboot(0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  // The write to the missing node must not create a file in its place.
  EXPECT_FALSE(board_->HasNode("/sys/devices/platform/pmic-watchdog/enable"));
}

}  // namespace
