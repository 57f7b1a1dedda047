// The rear camera: the receiver's codes, the boot wait, readiness, the
// events while recording, the check after a power-on and the wake-up
// recheck, on the board's receiver nodes with the detection thread stepped
// by hand.
#include "drivers/rear_cam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "corvad/drivers/posts.h"
#include "drivers/device_drv.h"
#include "sim/rear_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using drv_test::Post;
using drv_test::TakePosts;

// The tests set the code the simulated receiver shows, take detection passes with Step, and
// compare the driver's answers, its log and the posts it left on the message queue. No thread runs
// behind the fixture, so a number of passes stands for a length of time. Make brings the driver
// through its start, and MakeReady carries on until the boot wait is over and drops what was
// posted so far. The queue outlives a single test, so the fixture empties it on both sides. The
// last test leaves the fixture and goes through the driver registry instead, without stepping by
// hand.
constexpr int kIn = 262;
constexpr int kOut = 263;
constexpr const char* kStatus0 = "/sys/devices/platform/n5/status0";

class RearCam : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    // The driver goes first, while the board is still there, and the queue is cleared after it so
    // that no late post reaches the next test.
    rear_.reset();
    SystemMessageClear(0);
  }

  CRearCam& Make() {
    rear_ = std::make_unique<CRearCam>(15, "RearCam Driver");
    rear_->Enable();
    // Begin does what the detection thread does at its start, including a first look at the
    // receiver, so a test that wants a camera present from the start must set it before calling
    // Make.
    rear_->Begin(0);
    return *rear_;
  }
  // Ready with the camera the receiver shows now.
  CRearCam& MakeReady() {
    CRearCam& r = Make();
    // The longest boot wait, the one without a camera, takes 51 passes. The limit of 60 lets it
    // finish and still ends the loop for a driver that never gets ready.
    for (int i = 0; i < 60 && r.GetReady(0) == 0; ++i) r.Step(0);
    EXPECT_EQ(r.GetReady(0), 1);
    TakePosts();
    return r;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) rear_->Step(0);
  }
  // A failed ASSERT leaves only this helper, and the calling test runs on.
  void Camera(const std::string& code) { ASSERT_EQ(bb::sim::SetRearCamera(board_.board(), 0, code), 0); }

  // Declared before the other members so that it is in force before a driver is made and until all
  // of them are gone.
  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  std::unique_ptr<CRearCam> rear_;
};

TEST_F(RearCam, TheReceiversCodesGiveConnectionAndWidth) {
  CRearCam& r = Make();
  struct Case {
    const char* before;  // the code read first ("" none)
    const char* text;
    int connected;
    int status;
    int width;
  };
  // One driver serves all rows, so a row without an earlier code starts from what the row above
  // left behind. An unreadable text reports 0xFF and no connection but keeps the width, as 07 then
  // zz still gives 1920. Code 41 depends on the past: after 07 it stays connected at 1920, after
  // 00 it counts as unreadable. Only the low byte is used, so 0x107 reads as 0x07.
  const Case cases[] = {
      {"", "07\n", 1, 0x07, 1920},   {"", "40\n", 1, 0x40, 1920},   {"", "00\n", 0, 0x00, -1},
      {"", "10\n", 0, 0xFF, -1},     {"07", "zz\n", 0, 0xFF, 1920}, {"07", "", 0, 0xFF, 1920},
      {"07", "41\n", 1, 0x41, 1920}, {"00", "41\n", 0, 0xFF, -1},   {"", "0x107\n", 1, 0x07, 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then " + c.text);
    uint8_t status = 0;
    if (*c.before != '\0') {
      ASSERT_EQ(board_->SetNode(kStatus0, std::string(c.before) + "\n"), 0);
      r.GetHWStatus(0, &status);
    }
    ASSERT_EQ(board_->SetNode(kStatus0, c.text), 0);
    EXPECT_EQ(r.GetHWStatus(0, &status), c.connected);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.GetRearResolution(0), c.width);
  }
  // 65 is the code 0x41 in decimal.
  EXPECT_TRUE(log_.Has("SetRearResolution[0] Error. resolution value is not defined. 65\n"));
}

TEST_F(RearCam, AChannelPastTheTablesIsRefused) {
  CRearCam& r = Make();
  // The node for channel 3 exists and holds a good code, so the refusals below come from the
  // channel number and not from a failed read.
  ASSERT_EQ(board_->SetNode("/sys/devices/platform/n5/status3", "07\n"), 0);
  uint8_t status = 0;
  EXPECT_EQ(r.GetHWStatus(3, &status), 0);
  EXPECT_EQ(status, CRearCam::kUnreadable);
  EXPECT_EQ(r.IsConnect(3), 0);
  EXPECT_EQ(r.GetDetectRearResolution(-1), -1);
  r.SetConnect(3, 1);
  r.Begin(3);
  r.Step(3);
  EXPECT_EQ(r.IsConnect(3), 0);
}

TEST_F(RearCam, WithoutACameraTheBootWaitRunsItsFiveSeconds) {
  CRearCam& r = Make();
  EXPECT_EQ(board_->Node("/sys/devices/platform/n5/sensor_power_en"), "1") << "powered at start";
  // The wait ends on pass 51, not 50. Fifty passes for five seconds make 100 ms each, and the
  // period changes to 300 ms once the driver is ready.
  Steps(50);
  EXPECT_EQ(r.GetReady(0), 0);
  Steps(1);
  EXPECT_EQ(r.GetReady(0), 1);
  EXPECT_EQ(r.IsConnect(0), 0);
  EXPECT_EQ(r.PollPeriod(), 300);
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(RearCam, ACameraEndsTheBootWaitAtItsFirstCode) {
  Camera("07");
  CRearCam& r = Make();
  EXPECT_EQ(r.IsConnect(0), 1) << "seen at the thread's start";
  r.Step(0);
  EXPECT_EQ(r.GetReady(0), 1);
  EXPECT_EQ(r.GetDetectRearResolution(0), 1920);
  EXPECT_TRUE(TakePosts().empty()) << "the camera at start is no event";
  EXPECT_TRUE(log_.Has("Rearcam[0] Ready. reg:0x7, decision:1, resolution:1920, ready:1\n"));
}

TEST_F(RearCam, AnUnreadableReceiverNeverBecomesReady) {
  CRearCam& r = Make();
  ASSERT_EQ(board_->SetNode(kStatus0, "garbage\n"), 0);
  // Nearly twice the 51 passes that end the wait when the receiver can be read, so time alone does
  // not make the driver ready.
  Steps(100);
  EXPECT_EQ(r.GetReady(0), 0);
}

TEST_F(RearCam, ACameraPulledOutWhileRecordingIsReportedOnceUntilEnabledAgain) {
  Camera("07");
  CRearCam& r = MakeReady();
  Camera("none");
  Steps(1);
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{kOut, 0}}));
  // Reporting the loss also disables the driver, which is why the camera's return below stays
  // unreported until Enable is called.
  EXPECT_EQ(r.IsEnable(), 0);
  EXPECT_EQ(r.IsConnect(0), 0);
  EXPECT_TRUE(log_.Has("\033[1m\033[31m[EVENT] REAR[0] - OUT\n\033[0m"));
  Camera("07");
  Steps(5);
  EXPECT_TRUE(TakePosts().empty()) << "disabled";
  r.Enable();
  Steps(1);
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{kIn, 0}}));
  EXPECT_EQ(r.GetRearStatusRaw(0), 1);
}

TEST_F(RearCam, PoweredOffNoEventIsReported) {
  CRearCam& r = MakeReady();
  r.Power(false);
  EXPECT_EQ(board_->Node(kStatus0), "00");
  Camera("07");
  EXPECT_EQ(board_->Node(kStatus0), "00") << "the receiver shows nothing without the camera's supply";
  Steps(10);
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(RearCam, ASecondPowerOnOnlyLogs) {
  CRearCam& r = MakeReady();
  r.Power(true);
  EXPECT_TRUE(log_.Has(">>>>> rear camera already power on <<<<<\n"));
  Camera("07");
  // A single pass is enough to tell: a power-on wait would have hidden the new camera for 27
  // passes.
  Steps(1);
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{kIn, 0}})) << "no power-on wait was started";
}

TEST_F(RearCam, AfterAPowerOnTheWaitPassesWithoutACheckUnlessAWakeUpAskedForOne) {
  Camera("07");
  CRearCam& r = MakeReady();
  // Unplugged while switched off: the wait after switching on hides it,
  // and only a wake-up's recheck reports it.
  r.Power(false);
  Camera("none");
  r.Power(true);
  // 26 passes make 7.8 s and 27 make 8.1 s, so pass 27 is the first beyond the 8 s wait.
  Steps(27);
  EXPECT_TRUE(TakePosts().empty()) << "8 s at 300 ms";
  r.Enable();
  r.Power(false);
  r.Power(true);
  r.WakeupRecheck();
  Steps(26);
  EXPECT_TRUE(TakePosts().empty());
  Steps(1);
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{kOut, 0}}));
  EXPECT_TRUE(log_.Has("Rearcam[0] first check is fail. re-config rearcam. value:0, resolution:-1\n"));
  EXPECT_EQ(r.IsEnable(), 1) << "the check leaves the driver enabled";
}

TEST_F(RearCam, WithoutThePowerNodeGpio131SwitchesTheCamera) {
  // The node has to be gone before Make, because the driver already powers the camera during its
  // start.
  ASSERT_EQ(::unlink(board_->Path(CRearCam::kPowerNode).c_str()), 0);
  Camera("07");
  CRearCam& r = Make();
  EXPECT_TRUE(log_.Has("There is no Rearcam power control path:/sys/devices/platform/n5/sensor_power_en\n"));
  EXPECT_EQ(board_->Gpio(131), 1);
  EXPECT_EQ(board_->Node(kStatus0), "07");
  r.Power(false);
  EXPECT_EQ(board_->Gpio(131), 0);
  EXPECT_EQ(board_->Node(kStatus0), "00");
}

TEST(RearCamRegistry, TheWaitForReadyAndTheConnectionQueries) {
  bb::sim::TempBoard board;
  ASSERT_EQ(bb::sim::SetRearCamera(board.board(), 0, "07"), 0);
  ASSERT_EQ(DeviceDrvCreateDriver(15), 1);
  EXPECT_EQ(DeviceDrvRearCamWaitInit(), 1);
  EXPECT_EQ(DeviceDrvRearConnect(0), 1);
  EXPECT_EQ(DeviceDrvRearConnect(3), 0);
  EXPECT_EQ(DeviceDrvRearsConnect(), 1);
  // Reset removes the driver; the query then answers 0 although the board still has its camera.
  bb::drv::testing::Reset();
  EXPECT_EQ(DeviceDrvRearsConnect(), 0);
  EXPECT_EQ(board->Node(CRearCam::kPowerNode), "0") << "switched off with the driver";
}

}  // namespace
