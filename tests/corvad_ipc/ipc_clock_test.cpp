// The clock restore from the newest recording's time (1114): the clock is
// set only when its chip lost the time, only to a real time inside the
// accepted years, a minute later, and the four-hourly adjustment restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_ipc_clock.h"
#include "drivers/device_drv.h"
#include "ipc_fixture.h"
#include "records/wire_time.h"
#include "sim/chip_board.h"
#include "sim/sim_board.h"
#include "test_root.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace ipc_test {
namespace {

// The tests watch expiries through IsTimerStart and the manual clock, so the callback that
// TimerInit is given has nothing to do.
void NoCallback(int) {}

class IpcClock : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    // The manual clock is made before TimerInit and deleted after TimerDestroy, so that the timers
    // do not outlive the clock they run on.
    clock_ = new bb::timer::testing::ManualClock;
    ASSERT_EQ(TimerInit("App", 41, NoCallback), 1);
  }
  void TearDown() override {
    TimerDestroy();
    delete clock_;
    IpcTest::TearDown();
  }
  bb::timer::testing::ManualClock* clock_ = nullptr;
};

// year as a calendar year, month 1-12.
WIRE_TM Time(int year, int month, int day, int hour, int minute, int second) {
  // Stores years from 1900 and months from 0, so 2025-05 becomes 125 and 4. Nothing is
  // range-checked, which lets the cases build dates that do not exist, such as month 13 or minute
  // -1.
  WIRE_TM w{};
  w.tm_year = year - 1900;
  w.tm_mon = month - 1;
  w.tm_mday = day;
  w.tm_hour = hour;
  w.tm_min = minute;
  w.tm_sec = second;
  return w;
}

// Undoes the two offsets, so a time is compared as text and a failed case prints a readable date.
std::string Show(const std::tm& t) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

TEST_F(IpcClock, NewestRecordingSetsALostClockAMinuteLater) {
  struct Case {
    const char* name;
    bool rtc;
    int reset;
    Bytes data;
    std::string set;  // the time set, "" for none
    std::string log;
  };
  // Adding 1900 to this year word does not fit in 32 bits, so its case looks for the end of the
  // range line and not for a printed year.
  WIRE_TM huge = Time(2025, 1, 1, 0, 0, 0);
  huge.tm_year = INT32_MAX;
  // The window applies to the recording's own year, before the minute is added: 2099-12-31
  // 23:59:00 is accepted although the clock is then set to 2100-01-01 00:00:00. The case without a
  // driver still gives the fake a reset value of 1, yet expects the log to say 0.
  const std::vector<Case> cases = {
      {"first accepted year", true, 1, BytesOf(Time(2020, 1, 1, 0, 0, 0)), "2020-01-01 00:01:00",
       "New Adjust Time : 2020/01/01 - 00:01:00"},
      {"a minute carries into the next year", true, 1, BytesOf(Time(2030, 12, 31, 23, 59, 30)),
       "2031-01-01 00:00:30", "Last File Time : 2030/12/31 - 23:59:30"},
      {"years after 2030 are accepted", true, 1, BytesOf(Time(2045, 2, 28, 12, 0, 0)), "2045-02-28 12:01:00", ""},
      {"last accepted year", true, 1, BytesOf(Time(2099, 12, 31, 23, 59, 0)), "2100-01-01 00:00:00", ""},
      {"leap day", true, 1, BytesOf(Time(2024, 2, 29, 23, 59, 59)), "2024-03-01 00:00:59", ""},
      {"year before the window", true, 1, BytesOf(Time(2019, 12, 31, 23, 0, 0)), "",
       "Year(2019) is out of range(2020~2099)"},
      {"year after the window", true, 1, BytesOf(Time(2100, 1, 1, 0, 0, 0)), "",
       "Year(2100) is out of range(2020~2099)"},
      {"empty card", true, 1, Bytes(44), "", "Last File Time : NONE. Empty SD"},
      {"month out of range", true, 1, BytesOf(Time(2025, 13, 1, 0, 0, 0)), "", "corvad skip it"},
      {"day the month does not have", true, 1, BytesOf(Time(2025, 2, 29, 0, 0, 0)), "", "corvad skip it"},
      {"hour out of range", true, 1, BytesOf(Time(2025, 5, 1, 24, 0, 0)), "", "corvad skip it"},
      {"negative minute", true, 1, BytesOf(Time(2025, 5, 1, 0, -1, 0)), "", "corvad skip it"},
      {"clock kept its time", true, 0, BytesOf(Time(2025, 5, 1, 0, 0, 0)), "", "(RTC reset:0)"},
      {"no clock driver", false, 1, BytesOf(Time(2025, 5, 1, 0, 0, 0)), "", "(RTC reset:0)"},
      {"time record too short", true, 1, Bytes(40), "", "40 bytes, not a 44-byte time; ignored"},
      {"largest year word", true, 1, BytesOf(huge), "", "is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dev().rtc = c.rtc;
    Dev().rtcReset = c.reset;
    // SetUp runs once for the whole table, so what the previous case recorded has to be dropped
    // here.
    Dev().rtcSets.clear();
    Dev().rtcClears = 0;
    // Timer 23 is left running by a case that set the clock; without this the next refused case
    // would still find it started.
    KillAllTimer();
    ClearLog();
    Handle(1114, c.data);
    if (c.set.empty()) {
      // A refused time must leave all three alone: the clock, the chip's reset mark and the
      // adjustment timer.
      EXPECT_TRUE(Dev().rtcSets.empty());
      EXPECT_EQ(Dev().rtcClears, 0);
      EXPECT_EQ(IsTimerStart(23), 0);
    } else {
      // ASSERT rather than EXPECT, because the next line reads the first element.
      ASSERT_EQ(Dev().rtcSets.size(), 1u);
      EXPECT_EQ(Show(Dev().rtcSets[0]), c.set);
      EXPECT_EQ(Dev().rtcClears, 1);
      EXPECT_EQ(IsTimerStart(23), 1);
    }
    if (!c.log.empty()) {
      EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
    EXPECT_TRUE(TakePosts().empty());
  }
}

TEST_F(IpcClock, TheAdjustmentTimerRunsEveryFourHours) {
  Dev().rtc = true;
  Dev().rtcReset = 1;
  Handle(1114, BytesOf(Time(2024, 6, 1, 8, 0, 0)));
  ASSERT_EQ(IsTimerStart(23), 1);
  // Its first expiry is four hours from the restore.
  EXPECT_TRUE(clock_->AdvanceToNextExpiry());
  // The manual clock stands at 1000 ms during the restore and four hours are 14,400,000 ms, so the
  // expiry falls at 14,401,000. An earlier expiry of another timer would stop the clock short of
  // that.
  EXPECT_EQ(clock_->NowMs(), 1000u + 4 * 3600 * 1000);
}

// With the board's clock chip and the real clock driver: a chip that lost
// its supply is set, with the board's clock, from the newest recording.
TEST_F(IpcClock, ClockDriverIsSetFromTheNewestRecording) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  bb::sim::Board board(corvad_test::Root());
  ASSERT_EQ(bb::sim::LoseRtcPower(board), 0);
  ASSERT_EQ(DeviceDrvCreateDriver(10), 1);
  // Replaces the fake table that SetUp installed, so that the handler reaches the driver just
  // created; TearDown puts the saved table back.
  AppSetDevices(AppDefaultDevices());
  ASSERT_GT(AppDevices().rtcCheckReset(), 0);

  Handle(1114, BytesOf(Time(2024, 6, 1, 8, 0, 0)));
  std::tm want = {};
  want.tm_year = 2024 - 1900;
  want.tm_mon = 5;
  want.tm_mday = 1;
  want.tm_hour = 8;
  want.tm_min = 1;
  // timegm reads the fields as UTC, which matches the zone set at the top of the test. The
  // recording's 08:00 is expected as 08:01.
  const int64_t at = static_cast<int64_t>(timegm(&want));
  // Both clocks run on while the test executes, hence the two seconds of tolerance.
  EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(at), 2);
  EXPECT_NEAR(static_cast<double>(bb::sim::RtcTime(board)), static_cast<double>(at), 2);
  // The reset mark must be gone after the restore, or a later 1114 would set the clock again.
  EXPECT_EQ(AppDevices().rtcCheckReset(), 0);
  EXPECT_EQ(IsTimerStart(23), 1);
  DeviceDrvDestroyDriver(10);
}

}  // namespace
}  // namespace ipc_test
