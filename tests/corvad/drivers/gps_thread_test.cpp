// The GPS driver's thread over the board's receiver line (a pseudo-
// terminal at /dev/ttyS4): the connection timeline, silence, the supply
// switched off and on, the cold start the receiver gets, and the replay of
// the card's gps.log in the receiver's place.
#include "drivers/gps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad/drivers/gps_test_support.h"
#include "corvad/drivers/posts.h"
#include "drivers/device_drv.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "sim/gps_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

using gps_test::Gsa;
using gps_test::Rmc;

class GpsThread : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    gps_.reset();
    SystemMessageClear(0);
  }

  void Start() {
    gps_ = std::make_unique<CGps>(3, "GPS Driver");
    gps_->Enable();
  }
  // Takes the posts off the queue until id has come (or ms have passed).
  bool WaitPost(int id, int ms = 10000) {
    return bbtest::WaitFor(
        [&] {
          SYSTEM_MESSAGE m;
          while (SystemMessageReceive(&m, 100) == 1) {
            ids_.push_back(m.id);
            if (m.id == 244) syncLength_ = m.param2;
            bbMemFree(m.payload);
          }
          return std::count(ids_.begin(), ids_.end(), id) > 0;
        },
        ms);
  }
  void Send(const std::string& chunk) { ASSERT_TRUE(line_.SendRaw(chunk)) << "the receiver has no supply"; }
  // Sentences without a fix until the fourth one the thread takes (those
  // it drains before it is enabled do not count).
  void Connect() {
    for (int i = 0; i < 40 && !WaitPost(240, 0); ++i) {
      Send(Rmc('V'));
      WaitPost(240, 100);
    }
    ASSERT_TRUE(WaitPost(240, 0));
  }

  bb::sim::TempBoard board_;
  bb::sim::GpsLine line_{board_.board()};
  bbtest::LogCapture log_;
  std::unique_ptr<CGps> gps_;
  std::vector<int> ids_;
  int syncLength_ = 0;
};

TEST_F(GpsThread, AFixThenSilence) {
  ASSERT_TRUE(line_.ok());
  EXPECT_FALSE(bb::sim::GpsSupplyOn(board_.board())) << "the receiver is off until the driver powers it";
  Start();
  EXPECT_TRUE(bb::sim::GpsSupplyOn(board_.board()));
  EXPECT_EQ(board_->Node("/sys/devices/platform/kx_gpspwr/mode"), "1");
  Connect();
  // Two sentences in one write are two chunks on this line.
  Send(Gsa(3) + Rmc('A'));
  ASSERT_TRUE(WaitPost(244));
  EXPECT_EQ(syncLength_, 65);
  EXPECT_EQ(gps_->GpsStatus(), 2);
  float lat, lon, speed;
  gps_->GetGPSInfoFloat(&lat, &lon, &speed);
  EXPECT_NEAR(lat, 3731.1234f, 1e-3);
  EXPECT_EQ(speed, 55.0f);
  ASSERT_TRUE(WaitPost(241, 15000)) << "about 4 s of silence";
  EXPECT_EQ(ids_, (std::vector<int>{240, 243, 244, 241}));
  EXPECT_TRUE(log_.Has("[EVENT] GPS Disconnect."));
}

TEST_F(GpsThread, TheSupplyOffLosesTheReceiverOnceAndTheNextPowerOnSyncsAgain) {
  Start();
  Connect();
  Send(Gsa(3));
  Send(Rmc('A'));
  ASSERT_TRUE(WaitPost(244));
  gps_->Power(false, 0, 0);
  ASSERT_TRUE(WaitPost(242));
  EXPECT_FALSE(line_.Send("$GPGSA,A,3,01,,,,,,,,,,,,1.8,0.9,1.5")) << "nothing reaches the line without supply";
  EXPECT_EQ(board_->Gpio(196), 0);
  EXPECT_EQ(board_->Node("/sys/devices/platform/kx_gpspwr/mode"), "0");
  EXPECT_EQ(gps_->GetRunningDistance(), 0);
  EXPECT_EQ(gps_->GetMaxSpeed(), 0);
  gps_->Power(false, 0, 0);
  gps_->Power(true, 1, 0);
  // The thread drains the line until it sees the power on: fixes until
  // one is taken.
  auto syncs = [&] { return std::count(ids_.begin(), ids_.end(), 244); };
  for (int i = 0; i < 20 && syncs() < 2; ++i) {
    Send(Gsa(3));
    Send(Rmc('A'));
    WaitPost(-1, 300);
  }
  EXPECT_EQ(syncs(), 2);
  EXPECT_EQ(std::count(ids_.begin(), ids_.end(), 242), 1);
}

TEST_F(GpsThread, AColdStartGoesToAConnectedReceiverOnly) {
  Start();
  gps_->SetColdStart();
  ASSERT_TRUE(bbtest::WaitFor([&] { return log_.Has("Cold Start CMD Error. GPS is not connected"); }, 5000));
  Connect();
  gps_->SetColdStart();
  const std::string kCold("\xB5\x62\x06\x04\x04\x00\xFF\x87\x02\x00\x96\xF9", 12);
  ASSERT_TRUE(bbtest::WaitFor([&] { return bbtest::Has(line_.Received(), kCold); }, 5000));
  EXPECT_TRUE(log_.Has("Cold Start CMD send OK:12"));
  EXPECT_EQ(bbtest::Count(line_.Received(), kCold), 1u);
}

TEST_F(GpsThread, TheCardsGpsLogReplaysInTheReceiversPlace) {
  ASSERT_EQ(board_->MountCard(), 0);
  std::string text;
  for (int i = 0; i < 4; ++i) text += Rmc('V');
  text += "x\n" + Gsa(3) + Rmc('A');
  text.resize(text.size() - 2);  // the last line without its end
  std::ofstream(board_->CardPath("CONFIG/gps.log"), std::ios::binary) << text;
  Start();
  EXPECT_EQ(gps_->OpenGpsSimulationLog(), 1);
  ASSERT_TRUE(WaitPost(244, 15000));
  EXPECT_EQ(gps_->IsEnable(), 0) << "the receiver's own data is drained";
  ASSERT_TRUE(bbtest::WaitFor([&] { return log_.Has("Re-Open. Simulation Start."); }, 10000));
  EXPECT_EQ(gps_->CloseGpsSimulationLog(), 1);
  EXPECT_EQ(ids_, (std::vector<int>{240, 243, 244}));
}

TEST_F(GpsThread, TheDriveStartPowersTheReceiverAndEnablesTheAlertsTheParkStartNot) {
  Start();
  gpsDrv.Set(std::shared_ptr<CGps>(gps_.get(), [](CGps*) {}));
  gps_->Power(false, 0, 0);
  DeviceDrvStartWithRecord(1, 0);
  EXPECT_EQ(gps_->IsPower(), 0) << "the park start leaves the supply";
  EXPECT_TRUE(log_.Has("Enable Init:0, Set:0"));
  DeviceDrvStartWithRecord(0, 1);
  EXPECT_EQ(gps_->IsPower(), 1);
  EXPECT_TRUE(log_.Has("Enable Init:0, Set:1"));
  gps_->Power(false, 0, 0);
  DeviceDrvRestart();
  EXPECT_EQ(gps_->IsPower(), 1) << "a wake-up powers it again";
  gpsDrv.Clear();
}

}  // namespace
