// The registry with the keys, lights, rear camera and logs: the start-up's
// key table and closing light pattern, the log driver given to the
// G-sensor, and what a recording's start and stop do to the lights and the
// rear camera, and the logs' and sensor samples' readings of the supply
// and temperature monitors.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "corvad/drivers/posts.h"
#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "drivers/key.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/rear_cam.h"
#include "drivers/temp.h"
#include "drivers/user_data.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

bb::sim::BoardOptions MountedCard() {
  bb::sim::BoardOptions o;
  o.cardMounted = true;
  return o;
}

class RegistryDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::settings::testing::Reset();
    SystemMessageClear(0);
    DeviceDrvInit();
  }
  void TearDown() override {
    bb::drv::testing::Reset();
    bb::settings::testing::Reset();
    SystemMessageClear(0);
  }

  bb::sim::TempBoard board_{MountedCard()};
  bbtest::LogCapture log_;
};

TEST_F(RegistryDrivers, TheStartUpFitsTheBoardsKeysAndEndsWithAllLightsOn) {
  auto key = keyDrv.Get();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->KeyCount(), 3);
  EXPECT_EQ(key->GetIndexByKeyValue(2), 0);
  EXPECT_EQ(key->GetIndexByKeyValue(8), 1);
  EXPECT_EQ(key->GetIndexByKeyValue(16), 2);
  EXPECT_EQ(ledDrv->GetStatusMode(), 3);
  EXPECT_EQ(logDrv->IsEnable(), 0) << "the log driver starts disabled";
  EXPECT_EQ(rearCamDrv->IsEnable(), 1);

  ASSERT_EQ(board_->PressKey(200, 300), 0);
  EXPECT_TRUE(bbtest::Eventually([] {
    for (const drv_test::Post& p : drv_test::TakePosts()) {
      if (p.id == KEY_MSG_UP) return p.param == 0x1000002;
    }
    return false;
  }));
  EXPECT_TRUE(bbtest::Eventually([this] { return board_->Gpio(205) == 1 && board_->Gpio(203) == 1; }));
}

TEST_F(RegistryDrivers, TheGsensorWritesItsSamplesToTheLogDriver) {
  logDrv->GSensorEnable();
  gsensorDrv->SetLog(1);
  const std::string path = board_->CardPath("CONFIG/gsensorlog.txt");
  EXPECT_TRUE(bbtest::Eventually([&] { return bbtest::Count(bbtest::ReadFile(path), ",X:") >= 3; }, 10000));
}

TEST_F(RegistryDrivers, ADriveStartShowsDriveAndPowersTheRearCamera) {
  SaveSettingValue(97, 2);  // the security light while driving
  rearCamDrv->Disable();
  DeviceDrvStartWithRecord(0, 1);
  EXPECT_EQ(ledDrv->GetStatusMode(), 5);
  EXPECT_EQ(ledDrv->GetSecurityMode(), 2);
  EXPECT_EQ(rearCamDrv->IsPower(), 1);
  EXPECT_EQ(rearCamDrv->IsEnable(), 1);
  DeviceDrvStopWithRecord();
  EXPECT_EQ(rearCamDrv->IsEnable(), 0);
}

TEST_F(RegistryDrivers, AParkStartSwitchesTheRearCameraByItsSetting) {
  SaveSettingValue(6, 0);  // no rear camera while parked
  log_.Clear();
  DeviceDrvStartWithRecord(1, 0);
  EXPECT_EQ(ledDrv->GetStatusMode(), 6);
  EXPECT_EQ(rearCamDrv->IsEnable(), 0);
  EXPECT_EQ(rearCamDrv->IsPower(), 0);
  EXPECT_EQ(board_->Node(CRearCam::kPowerNode), "0");
  std::string text = log_.Text();
  EXPECT_LT(text.find("[RearCam Driver] thread disable"), text.find("<<<<< REAR CAMERA POWER OFF >>>>>")) << text;

  SaveSettingValue(6, 1);
  DeviceDrvStartWithRecord(1, 0);
  EXPECT_EQ(rearCamDrv->IsPower(), 1);
  EXPECT_EQ(rearCamDrv->IsEnable(), 1);
}

TEST_F(RegistryDrivers, TheLogsAndSamplesReadTheSupplyAndTemperatureMonitors) {
  // The supply's average holds the start's empty samples for a moment.
  ASSERT_TRUE(bbtest::Eventually([] { return tempDrv->IsTempValid() != 0 && batteryDrv->GetVoltage() > 11.9f; }));
  // The log driver made again, without its thread, so the test steps it.
  bb::drv::testing::StepThreadsByHand byHand;
  ASSERT_EQ(DeviceDrvCreateDriver(20), 1);
  auto log = logDrv.Get();
  std::ofstream(board_->CardPath("CONFIG/bootlog.txt"));
  ASSERT_EQ(log->BootEnable(0, 0, nullptr, nullptr), 1);
  // The board's 12.0 V (ADC 1549) and 45 degrees.
  EXPECT_TRUE(bbtest::Has(bbtest::ReadFile(board_->CardPath("CONFIG/boot.log")), "BOOT 12.0V 045`C 1CH"));

  log->VoltageEnable();
  log->TemperatureEnable();
  log->Enable();
  log->Step();
  log->LogClose();
  EXPECT_TRUE(bbtest::Has(bbtest::ReadFile(board_->CardPath("CONFIG/voltagelog.txt")), ",12.0 V, ADC:1549\r\n"));
  EXPECT_TRUE(bbtest::Has(bbtest::ReadFile(board_->CardPath("CONFIG/templog.txt")),
                          ",TEMP:045'C, CPU:000'C, ISP:000'C LCD OFF:0\r\n"));

  // And so do the sensor samples: ACC on, DC present, the default limit.
  userDataDrv->Enable();
  userDataDrv->Sample();
  USERDATA_RECORD r = userDataDrv->Record();
  userDataDrv->Disable();
  EXPECT_EQ(r.voltage, 120);
  EXPECT_EQ(r.lowVoltage, 119);
  EXPECT_EQ(r.temperature, 45);
  EXPECT_EQ(r.status & 0x03, 0x03);
}

}  // namespace
