// The scheduler on the manual clock (each pass of its thread taken by
// hand), and the gear driver's frame.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/gear.h"
#include "drivers/scheduler.h"
#include "ipc/ipc.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

// Each test stores an item, moves the manual clock, takes one pass of the scheduler and compares
// the event ids that pass posted. PassAfter joins these steps, so the times in a test add up from
// one call to the next. Nothing happens between passes, which makes both the exact millisecond of
// a target and a late pass testable. The gear test at the end stands apart and follows a driver
// from its creation past its Exit.
constexpr int kEvent = 329;

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(100); }

  // Advances the clock and takes a pass: the events it posted.
  std::vector<int> PassAfter(uint64_t ms) {
    // The clock moves before the pass, so an item whose target is reached exactly by this step
    // already fires in it.
    clock_.Advance(ms);
    scheduler_.PollOnce();
    std::vector<int> ids;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100) == 1) ids.push_back(m.id);
    return ids;
  }
  static SCHEDULER_ITEM Item(int64_t interval, bool repeat, bool whileDisabled = false) {
    SCHEDULER_ITEM item = {};
    item.interval = interval;
    item.start = 1;
    item.repeat = repeat ? 1 : 0;
    item.runWhileDisabled = whileDisabled ? 1 : 0;
    item.eventId = kEvent;
    return item;
  }

  // Members are initialised in the order they are declared. This one exists for its side effect
  // and must stay above scheduler_, as must the clock and the log capture.
  const int debug_ = ::setenv("BB_DEBUG_SCHEDULER", "1", 1);  // before the driver reads it
  bb::timer::testing::ManualClock clock_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  CScheduler scheduler_{22, "Scheduler Driver"};
  const std::vector<int> none_;
  // Exactly one event, so a pass that posts the same item twice fails the comparison too.
  const std::vector<int> fired_{kEvent};
};

TEST_F(Scheduler, ARepeatingItemFiresEveryIntervalCountedFromTheLastTarget) {
  scheduler_.Enable();
  ASSERT_EQ(scheduler_.SetScheduler(0, Item(5000, true)), 1);
  EXPECT_EQ(PassAfter(4999), none_);
  EXPECT_EQ(scheduler_.GetSchedulerRemainTime(0), 1);
  // A late pass fires it; the next target is still T + 10000.
  EXPECT_EQ(PassAfter(601), fired_);
  // 4999 + 601 puts the clock at T + 5600, and 10000 - 5600 leaves 4400. Counted from the late
  // pass instead, 5000 would remain.
  EXPECT_EQ(scheduler_.GetSchedulerRemainTime(0), 4400);
  EXPECT_EQ(PassAfter(4399), none_);
  EXPECT_EQ(PassAfter(1), fired_);
  EXPECT_EQ(PassAfter(0), none_) << "once per target";
  SCHEDULER_ITEM item;
  ASSERT_EQ(scheduler_.GetScheduler(0, &item), 1);
  EXPECT_EQ(item.start, 1);
  EXPECT_EQ(item.expire, 0);
}

TEST_F(Scheduler, AOneShotItemFiresOnceAndExpires) {
  scheduler_.Enable();
  ASSERT_EQ(scheduler_.SetScheduler(0, Item(1000, false)), 1);
  EXPECT_EQ(scheduler_.GetSchedulerExpire(0), 0);
  EXPECT_EQ(PassAfter(1000), fired_);
  EXPECT_EQ(scheduler_.GetSchedulerExpire(0), 1);
  // A spent item and an unset one both have 0 ms remaining; only the expire flag tells them apart,
  // and ClearScheduler resets it.
  EXPECT_EQ(scheduler_.GetSchedulerRemainTime(0), 0) << "spent";
  EXPECT_EQ(PassAfter(5000), none_);
  EXPECT_TRUE(log_.Has("[EVENT] ID - 0, Event ID - 329\n"));
  EXPECT_EQ(scheduler_.ClearScheduler(0), 1);
  EXPECT_EQ(scheduler_.GetSchedulerExpire(0), 0);
  EXPECT_EQ(scheduler_.GetSchedulerRemainTime(0), 0) << "unset";
}

TEST_F(Scheduler, WhileDisabledOnlyAnItemThatMayRunFires) {
  scheduler_.Disable();
  ASSERT_EQ(scheduler_.SetScheduler(0, Item(1000, true)), 1);
  EXPECT_EQ(PassAfter(1500), none_);
  // Storing into the same slot replaces the item and counts afresh: set at 1500 ms, it is due at
  // 2500 ms. Stopped there, it stays silent at 3500 ms, its next target.
  ASSERT_EQ(scheduler_.SetScheduler(0, Item(1000, true, true)), 1);
  EXPECT_EQ(PassAfter(1000), fired_);
  ASSERT_EQ(scheduler_.StopScheduler(0), 1);
  EXPECT_EQ(PassAfter(1000), none_) << "stopped";
}

TEST_F(Scheduler, ItemsOtherThanTheFirstAreRefused) {
  SCHEDULER_ITEM item = Item(1000, true);
  EXPECT_EQ(scheduler_.SetScheduler(1, item), 0);
  EXPECT_EQ(scheduler_.GetScheduler(1, &item), 0);
  // For a refused id this 0 looks the same as "not expired", and the remaining time behaves
  // likewise, so the log line is what shows the error.
  EXPECT_EQ(scheduler_.GetSchedulerExpire(1), 0);
  EXPECT_EQ(scheduler_.ClearScheduler(1), 0);
  EXPECT_EQ(scheduler_.GetSchedulerRemainTime(-1), 0);
  EXPECT_EQ(scheduler_.StopScheduler(1), 0);
  for (const char* line : {"SetScheduler - ID error:1\n", "GetScheduler - ID error:1\n",
                           "GetSchedulerExpire - ID error : 1\n", "ClearScheduler - ID error:1\n",
                           "GetSchedulerRemainTime - ID error:-1\n", "StopScheduler - ID error:1\n"}) {
    EXPECT_TRUE(log_.Has(line)) << line;
  }
  // The item may not run while disabled, so the scheduler must be enabled for the silence after a
  // full interval to prove anything.
  scheduler_.Enable();
  EXPECT_EQ(PassAfter(1000), none_) << "nothing was stored";
}

TEST(Gear, KeepsAStateThatNothingSetsAndHasNoThread) {
  bbtest::LogCapture log;
  ::setenv("BB_DEBUG_GEAR", "2", 1);
  // Both the log capture and the debug level have to be in place by now, since the constructor
  // reads the level and logs it.
  CGear gear(23, "Gear Driver");
  EXPECT_TRUE(log.Has("Gear Driver, ID:23, Dbg:2\n"));
  EXPECT_EQ(gear.GetGearStatus(), 0);
  EXPECT_EQ(gear.GetHWGearStatus(), 0);
  EXPECT_EQ(gear.GetHWD1Status(), 0);
  gear.SetGearStatusRaw(3);
  EXPECT_EQ(gear.GetGearStatusRaw(), 3);
  gear.Enable();
  EXPECT_EQ(gear.IsEnable(), 1);
  // Sleep answers 1 while the driver lives and 0 after Exit. Exit is final: it clears the enabled
  // state, and a later Enable is answered with an error in the log.
  EXPECT_EQ(gear.Sleep(5), 1);
  gear.Exit();
  EXPECT_TRUE(log.Has("thread - destroy\n"));
  EXPECT_EQ(gear.IsEnable(), 0);
  EXPECT_EQ(gear.Sleep(5), 0);
  gear.Enable();
  EXPECT_TRUE(log.Has("thread enable error - already destroy\n"));
}

}  // namespace
