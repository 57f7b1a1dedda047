// The facade's entries for the keys', lights', rear camera's, logs' and
// display's drivers and the prompt player's wait on the supply: each
// reaches its driver, and without it answers "absent".
#include "app/devices/app_devices.h"

#include <gtest/gtest.h>

#include <memory>

#include "drivers/audio.h"
#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/lcd.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/rear_cam.h"
#include "sim/rear_board.h"
#include "sim/temp_board.h"

namespace {

// The driver holders are global, so TearDown empties each of them, even after a failed assertion;
// otherwise a driver set by one case would still answer in the case that expects none. TearDown
// runs before the members are destroyed, so the holders let go of their drivers while the board
// still exists.
class Devices : public ::testing::Test {
 protected:
  void TearDown() override {
    ledDrv.Clear();
    rearCamDrv.Clear();
    logDrv.Clear();
    lcdDrv.Clear();
    audioDrv.Clear();
    batteryDrv.Clear();
  }
  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_;
};

TEST_F(Devices, WithoutTheDriversTheEntriesAnswerAbsent) {
  APP_DEVICES d = AppDefaultDevices();
  EXPECT_FALSE(d.ledSetStatusMode(5));
  EXPECT_FALSE(d.ledSetWifiStatus(1));
  EXPECT_FALSE(d.ledSetParkChange());
  EXPECT_FALSE(d.bootLogPush(0, 1, 0));
  EXPECT_EQ(d.bootLogReady(), 0);
  EXPECT_FALSE(d.logProtect(1));
  int boots = 0, offs = 0;
  EXPECT_EQ(d.bootLogEnable(1, 0, &boots, &offs), 0);
  // Here absence is -1, where the neighbouring entries answer false or 0.
  EXPECT_EQ(d.rearResolution(0), -1);
  EXPECT_FALSE(d.ledSetSecurityMode(2));
  EXPECT_FALSE(d.rearCamPower(false));
  EXPECT_FALSE(d.lcdTurnOff());
  EXPECT_FALSE(d.lcdInit());
  // Without a player the wait answers 1, the same value as when the supply is lost, so the result
  // alone does not tell the caller why it ended.
  EXPECT_EQ(d.audioWait(APP_AUDIO_WAIT_END_OR_SUPPLY_LOST), 1);
  APP_DEVICE_VALUES v;
  d.read(&v, true);
  EXPECT_FALSE(v.rearCam);
}

TEST_F(Devices, TheEntriesReachTheirDrivers) {
  auto led = std::make_shared<CLed>(5, "Led Driver");
  ledDrv.Set(led);
  // The camera is put on the board before the driver is stepped by hand, so that the step finds
  // it; the 1920 and the single connected camera below come from this setting.
  ASSERT_EQ(bb::sim::SetRearCamera(board_.board(), 0, "07"), 0);
  auto rear = std::make_shared<CRearCam>(15, "RearCam Driver");
  rear->Enable();
  rear->Begin(0);
  rear->Step(0);
  rearCamDrv.Set(rear);
  auto log = std::make_shared<CLog>(20, "Log Driver", LOG_SOURCES{});
  logDrv.Set(log);

  APP_DEVICES d = AppDefaultDevices();
  EXPECT_TRUE(d.ledSetStatusMode(8));
  EXPECT_EQ(led->GetStatusMode(), 8);
  EXPECT_TRUE(d.ledSetWifiStatus(1));
  EXPECT_EQ(led->GetWifiStatus(), 1);
  EXPECT_EQ(d.rearResolution(0), 1920);
  EXPECT_EQ(d.rearsConnected(), 1);
  EXPECT_TRUE(d.logProtect(1));
  EXPECT_TRUE(d.bootLogPush(0, 1, 0));

  ASSERT_EQ(bb::sim::SetRearCamera(board_.board(), 0, "none"), 0);
  rear->Step(0);  // the steady state's raw reading
  APP_DEVICE_VALUES v;
  d.read(&v, false);
  // This flag tells that the driver is present, not that a camera is: it is true although the
  // camera has just been taken off the board.
  EXPECT_TRUE(v.rearCam);
  EXPECT_EQ(v.rearRaw[0], 0) << "the raw inputs only in factory mode";
  rear->Enable();
  ASSERT_EQ(bb::sim::SetRearCamera(board_.board(), 0, "07"), 0);
  rear->Step(0);
  // With the second argument true the raw input is filled in as well, and it shows the camera that
  // was put back before the step.
  d.read(&v, true);
  EXPECT_EQ(v.rearRaw[0], 1);
  EXPECT_EQ(v.rearNum, 1);

  // The power road's switches.
  lcdDrv.Set(std::make_shared<CLcd>(12, "Lcd Driver"));
  EXPECT_TRUE(d.lcdTurnOff());
  EXPECT_TRUE(d.lcdInit());
  EXPECT_TRUE(d.ledSetSecurityMode(2));
  EXPECT_EQ(led->GetSecurityMode(), 2);
  EXPECT_TRUE(d.rearCamPower(false));
  EXPECT_EQ(rear->IsPower(), 0);
  // The power-off is checked twice, in the driver's own state above and here in the board's node.
  EXPECT_EQ(board_.board().Node(CRearCam::kPowerNode), "0");
}

TEST_F(Devices, ThePromptWaitOnTheSupplyEndsWhenTheSupplyGoes) {
  auto audio = std::make_shared<CAudio>(0, nullptr, "Audio Driver");
  audioDrv.Set(audio);
  auto battery = std::make_shared<CBattery>(1, "Battery Driver", nullptr, nullptr);
  batteryDrv.Set(battery);
  // A prompt has to be pending, or the wait could end simply because there is nothing to play.
  audio->Play({5, -1, -1, 3});  // never played: the player has no thread here
  // The supply goes before the wait begins, so the wait can return in this same thread with nobody
  // else to wake it.
  battery->SetDC(0);
  EXPECT_EQ(AppDefaultDevices().audioWait(APP_AUDIO_WAIT_END_OR_SUPPLY_LOST), 1);
  EXPECT_TRUE(audio->Busy()) << "the prompt is still queued: the wait ended on the supply";
}

}  // namespace
