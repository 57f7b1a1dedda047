// The log switch files at the first recording start: bootlog.txt opens the
// boot log once per run of the state machine.
#include "app/options/app_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "drivers/device_drv.h"
#include "drivers/log.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

// The tests write their switch files through CardPath and read boot.log back from the card, so the
// board has to start with its card mounted.
bb::sim::BoardOptions MountedCard() {
  bb::sim::BoardOptions o;
  o.cardMounted = true;
  return o;
}

class LogOptions : public ::testing::Test {
 protected:
  // AppStateResetRun makes the next AppLogOptionCheck count as the first of a run; without it, a
  // check made by an earlier test would turn this one into a skip.
  void SetUp() override {
    AppDebugInit();
    AppStateResetRun();
    log_ = std::make_shared<CLog>(20, "Log Driver", LOG_SOURCES{});
    logDrv.Set(log_);
  }
  // Runs while the board still exists, since members are destroyed only after TearDown.
  void TearDown() override {
    logDrv.Clear();
    log_.reset();
  }
  // The temporary stream creates an empty file, or empties one already there, and closes it at the
  // end of the statement.
  void Touch(const char* name) { std::ofstream(board_->CardPath(std::string("CONFIG/") + name)); }

  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_{MountedCard()};
  bbtest::LogCapture capture_;
  std::shared_ptr<CLog> log_;
};

TEST_F(LogOptions, BootlogTxtOpensTheBootLogAtTheFirstCheckOnly) {
  Touch("bootlog.txt");
  // With counting on, bootCount tells the two runs apart: 0 after the first opening, 1 after the
  // second.
  GetBlackBoxAppInfo()->bootCountOn = 1;
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(AppGetState()->bootLogOn, 1);
  EXPECT_EQ(AppDevices().bootLogReady(), 1);
  EXPECT_EQ(GetBlackBoxAppInfo()->bootCount, 0) << "counted before the power-on record";
  // The front of the file reads 0001 after one BOOT, and the record's name stands at offset 72.
  std::string image = bbtest::ReadFile(board_->CardPath("CONFIG/boot.log"));
  EXPECT_EQ(image.substr(0, 4), "0001");
  EXPECT_EQ(image.substr(72, 4), "BOOT");

  EXPECT_EQ(AppLogOptionCheck(), 1);
  EXPECT_TRUE(capture_.Has("AppLogOptionCheck skip. already checked.\n"));
  EXPECT_EQ(bbtest::ReadFile(board_->CardPath("CONFIG/boot.log")).substr(0, 4), "0001") << "one BOOT per run";

  AppStateResetRun();  // the next run reads the files again
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(GetBlackBoxAppInfo()->bootCount, 1);
}

TEST_F(LogOptions, WithoutBootlogTxtNoBootLogIsKept) {
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(AppGetState()->bootLogOn, 0);
  EXPECT_EQ(AppDevices().bootLogReady(), 0);
  EXPECT_FALSE(board_->HasNode("/mnt/mmc/CONFIG/boot.log"));
}

}  // namespace
