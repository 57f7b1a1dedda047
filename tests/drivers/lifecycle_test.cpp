// The registry's program end and wake-up: DeviceDrvDestroy stops the
// G-sensor's sampling, and DeviceDrvRestart checks the card again and
// reports it to the state machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "records/sdcard.h"
#include "sim/chip_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using bb::sim::TempBoard;
using bbtest::Eventually;

constexpr int kMsgStatus = 205;

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    bb::drv::testing::Reset();
    DeviceDrvSetWakeupModeSetter(nullptr);
    SystemMessageClear(0);
  }

  static float GsensorZ() {
    float z = 0.0f;
    gsensorDrv.Get()->GetGValueFloat(nullptr, nullptr, &z);
    return z;
  }

  // The next SD status report on the in-process queue within ms; other
  // posts (the card's removal) are passed over.
  static std::optional<SDCARD_MASSAGE> NextStatus(int ms = 20000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      SYSTEM_MESSAGE m;
      if (SystemMessageReceiveBlocked(&m, 100) <= 0) continue;
      std::optional<SDCARD_MASSAGE> status;
      if (m.id == kMsgStatus && m.payload != nullptr && m.param2 == static_cast<int>(sizeof(SDCARD_MASSAGE))) {
        SDCARD_MASSAGE s;
        std::memcpy(&s, m.payload, sizeof s);
        status = s;
      }
      bbMemFree(m.payload);
      if (status) return status;
    }
    return std::nullopt;
  }

  TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(Lifecycle, ProgramEndStopsTheGsensorSampling) {
  ::setenv("BB_DEBUG_GSENSOR", "2", 1);
  ASSERT_EQ(DeviceDrvCreateDriver(2), 1);
  ::unsetenv("BB_DEBUG_GSENSOR");
  ASSERT_TRUE(Eventually([] { return GsensorZ() > 0.9f; })) << "no sample from the resting board";

  DeviceDrvDestroy();
  EXPECT_TRUE(Eventually([&] { return log_.Has("[Gsensor Driver] end Thread\n"); }, 5000)) << log_.Text();
  ASSERT_NE(DeviceDrvGetDrv(2), nullptr) << "the driver stays in the registry";
  EXPECT_EQ(DeviceDrvGetDrv(2)->IsEnable(), 0);

  // The board turns over; the stopped driver no longer follows it.
  ASSERT_EQ(bb::sim::SetAccel(board_.board(), 0.0, 0.0, -1.0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(GsensorZ(), 0.9f);
  log_.Clear();
  DeviceDrvGetDrv(2)->Enable();
  EXPECT_TRUE(log_.Has("[Gsensor Driver] thread enable error - already destroy")) << log_.Text();
}

namespace {
int g_setMode = -1;
int g_setType = -1;
void NoteWakeupMode(int mode, int type) {
  g_setMode = mode;
  g_setType = type;
}
}  // namespace

TEST_F(Lifecycle, WakeUpChecksTheCardAgainAndReportsIt) {
  DeviceDrvSetWakeupModeSetter(&NoteWakeupMode);
  ASSERT_EQ(DeviceDrvCreateDriver(7), 1);
  std::optional<SDCARD_MASSAGE> s = NextStatus();
  ASSERT_TRUE(s) << "no start-up report";
  ASSERT_EQ(s->sd1Status, 1);

  // The card is still in: its status is reported as it stands.
  DeviceDrvRestart();
  s = NextStatus();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sd1Status, 1);
  EXPECT_EQ(g_setType, -1) << "the wake-up mode is left alone";

  // The card went while the board slept: no card, and the wake-up is
  // marked as one without a card.
  ASSERT_EQ(board_->RemoveCard(), 0);
  DeviceDrvRestart();
  s = NextStatus();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sd1Status, 0);
  EXPECT_EQ(g_setMode, 0);
  EXPECT_EQ(g_setType, 7);
}

}  // namespace
