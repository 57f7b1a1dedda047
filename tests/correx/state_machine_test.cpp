// The record state machine: which events it refuses, which replace a
// running one, the file-closed bookkeeping, the motion request rule and the
// settling wait before a restart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "recorder_harness.h"
#include "timer/timer_testing.h"

using namespace correx_test;
using Ids = std::vector<uint32_t>;

namespace {

enum class State { kStopped, kDrive, kDriveManual, kDriveGsensor, kMotionPark, kMotionParkGsensor, kTimelapsePark };

// Brings a fresh recorder into the state and consumes the start reports on the way, so that a case
// sees only what its own command causes.
void Bring(Recorder& r, State s) {
  switch (s) {
    case State::kStopped: break;
    case State::kDrive: r.StartDrive(); break;
    case State::kDriveManual:
      r.StartDrive();
      ASSERT_EQ(r.Command(4027, 1), Ids{1106});
      break;
    case State::kDriveGsensor:
      r.StartDrive();
      ASSERT_EQ(r.Command(4026, 1), Ids{1104});
      break;
    case State::kMotionPark: r.StartPark(false); break;
    case State::kMotionParkGsensor:
      r.StartPark(false);
      ASSERT_EQ(r.Command(4026, 1), Ids{1104});
      break;
    case State::kTimelapsePark: r.StartPark(true); break;
  }
}

}  // namespace

TEST(StateMachine, EventRefusalsAndPriorities) {
  struct Case {
    const char* what;
    State setup;
    uint32_t command;
    Ids expected;
    // As the setups show, 0 is no event, 1 a G-sensor event and 3 a manual one. A refused command
    // must leave the running event's value as it was.
    int eventStatusAfter;
  } cases[] = {
      {"G-sensor while stopped", State::kStopped, 4026, {}, 0},
      {"manual while stopped", State::kStopped, 4027, {}, 0},
      {"G-sensor during a manual event", State::kDriveManual, 4026, {}, 3},
      {"manual during a G-sensor event", State::kDriveGsensor, 4027, {}, 1},
      {"motion in drive", State::kDrive, 4028, {}, 0},
      {"motion in time-lapse park", State::kTimelapsePark, 4028, {}, 0},
      {"motion during a G-sensor event", State::kMotionParkGsensor, 4028, {}, 1},
      {"second high-priority G-sensor only logs", State::kDriveGsensor, 4030, {}, 1},
      {"high-priority manual during manual only logs", State::kDriveManual, 4031, {}, 3},
      {"high-priority G-sensor stops a manual event", State::kDriveManual, 4030, {1104}, 1},
      {"G-sensor in time-lapse park ends the time-lapse file first", State::kTimelapsePark, 4026,
       {1113, 1127, 1104}, 1},
      {"snapshot while stopped", State::kStopped, 4029, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One recorder per case, each on a clean card.
    Recorder r;
    Bring(r, c.setup);
    r.corvad->Send(c.command);
    // Collects whatever arrives instead of waiting for a fixed number, so an extra report fails a
    // case just as a missing one does.
    EXPECT_EQ(r.Quiet(250), c.expected);
    EXPECT_EQ(r.Own().eventStatus, c.eventStatusAfter);
  }
}

TEST(StateMachine, EventThatThePipelineRefusesReportsAnEmptyFile) {
  Recorder r;
  r.StartDrive();
  // StartDrive has already put its four reports into last; without clearing, last[0] would be one
  // of those and not the 1105 checked below.
  r.last.clear();
  standin::FailEventStart(true);
  ASSERT_EQ(r.Command(4026, 2), (Ids{1105, 1127}));
  EXPECT_EQ(r.last[0].data.size(), 0u);
  EXPECT_EQ(r.Own().eventStatus, 0);
}

TEST(StateMachine, FileClosedBookkeeping) {
  // A close is reported, and its status reset, only when it fits what is running. Kind 2 with
  // event status 1 reports 1105 and sets the status to 0, but with status 3 it reports nothing and
  // leaves 3. Kind 16 with snapshot status 4 counts on channel 1 only, so the same close on
  // channel 2 keeps the 4.
  struct Case {
    int kind, channel;
    int eventStatus, snapshotStatus, recordMode, timelapsePark;
    uint32_t report;  // 0: not reported
    int eventStatusAfter, snapshotStatusAfter;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, 0, 0, 0},          {1, 1, 0, 0, 0, 0, 1124, 0, 0},
      {1, 2, 3, 0, 0, 0, 1124, 3, 0},       {2, 1, 1, 0, 0, 0, 1105, 0, 0},
      {2, 1, 3, 0, 0, 0, 0, 3, 0},          {4, 1, 0, 0, 1, 1, 1113, 0, 0},
      {4, 1, 2, 0, 1, 0, 1110, 0, 0},       {4, 1, 0, 0, 1, 0, 0, 0, 0},
      {8, 1, 3, 0, 0, 0, 1107, 0, 0},       {8, 1, 1, 0, 0, 0, 0, 1, 0},
      {16, 1, 0, 4, 0, 0, 1112, 0, 0},      {16, 2, 0, 4, 0, 0, 0, 0, 4},
      {16, 1, 0, 0, 0, 0, 0, 0, 0},         {32, 1, 1, 0, 1, 0, 1105, 0, 0},
      {32, 1, 2, 0, 1, 0, 0, 2, 0},         {64, 1, 0, 0, 0, 0, 0, 0, 0},
  };
  // One recorder serves all cases, so each case sets all four input fields again and nothing
  // carries over from the close before.
  Recorder r;
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " channel " + std::to_string(c.channel) + " event " +
                 std::to_string(c.eventStatus));
    {
      auto lock = RecordContextLock();
      CORREX_INFO& i = RecordCtx().info;
      i.eventStatus = c.eventStatus;
      i.snapshotStatus = c.snapshotStatus;
      i.recordMode = c.recordMode;
      i.timelapse.timelapsePark = static_cast<uint8_t>(c.timelapsePark);
    }
    // Called directly from the test thread, after the block above has released the context lock.
    RecordEventStop(c.kind, c.channel, "/mnt/mmc/X/20230704_093015_X_1.avi");
    if (c.report == 0) {
      EXPECT_EQ(r.Quiet(150), Ids{});
    } else {
      r.last.clear();
      // Two reports are expected for one close: first the one with the file's path, then 1127 with
      // the updated record.
      ASSERT_EQ(r.Reports(2), (Ids{c.report, 1127}));
      EXPECT_EQ(r.last[0].Text(), "/mnt/mmc/X/20230704_093015_X_1.avi");
      EXPECT_EQ(r.last[1].Info().eventStatus, c.eventStatusAfter);  // the update is the record after the close
    }
    EXPECT_EQ(r.Own().eventStatus, c.eventStatusAfter);
    EXPECT_EQ(r.Own().snapshotStatus, c.snapshotStatusAfter);
  }
}

TEST(StateMachine, MotionIsRequestedAtMostOnceASecond) {
  Recorder r;
  r.StartPark(false);
  // In microseconds. The test sets the wall clock itself, so what counts as the same second does
  // not depend on how fast the test runs.
  const int64_t t0 = 1700000000LL * 1000000;
  ASSERT_EQ(bb::board::SetWallClockUs(t0), 0);
  standin::Motion(0, 5);  // below the channel's threshold (6)
  EXPECT_EQ(r.Quiet(150), Ids{});
  // Both values pass the threshold, but the clock does not move between them, so the two give a
  // single 1108.
  standin::Motion(0, 10);
  standin::Motion(0, 12);  // the same second
  EXPECT_EQ(r.Quiet(200), Ids{1108});
  // The clock set back: the time is taken, no request.
  ASSERT_EQ(bb::board::SetWallClockUs(t0 - 10 * 1000000LL), 0);
  standin::Motion(0, 10);
  EXPECT_EQ(r.Quiet(150), Ids{});
  ASSERT_EQ(bb::board::SetWallClockUs(t0 - 9 * 1000000LL), 0);
  // This is still nine seconds before the first request. That it is granted shows the rule now
  // counts from the time taken after the clock was set back, one second earlier.
  standin::Motion(0, 10);
  EXPECT_EQ(r.Quiet(150), Ids{1108});
  // Not while an event runs.
  ASSERT_EQ(r.Command(4028, 1), Ids{1109});
  // Moves the clock nine seconds past the last request, so the once-a-second rule cannot be what
  // keeps the next motion silent; only the running event can.
  ASSERT_EQ(bb::board::SetWallClockUs(t0), 0);
  standin::Motion(0, 10);
  EXPECT_EQ(r.Quiet(150), Ids{});
}

TEST(StateMachine, RestartSettlesFiveSecondsAfterTheStart) {
  // The monotonic clock is the test's: a start at t, a restart at t + 3 s.
  bb::timer::testing::ManualClock clock(100000);
  // Made after the manual clock, so the start below is timed by it. The pointer lets the test end
  // the recorder explicitly.
  auto r = std::make_unique<Recorder>();
  r->StartDrive();
  clock.Advance(3000);
  ASSERT_EQ(r->Command(4007, 3), (Ids{1124, 1127, 1097}));
  // Three of the five seconds have passed, which leaves 5000 - 3000 = 2000 ms. The harness records
  // the wait without sleeping, and the manual clock does not move for it.
  EXPECT_EQ(Sleeps(), std::vector<int>{2000});
  // Long after the start a restart does not wait; a plain stop never does.
  Sleeps().clear();
  // Ten seconds after the restart is past the five-second limit, so nothing is left to wait for.
  clock.Advance(10000);
  ASSERT_EQ(r->Command(4007, 3), (Ids{1124, 1127, 1097}));
  ASSERT_EQ(r->Command(4002, 3), (Ids{1124, 1127, 1094}));
  // Covers both commands above: had either the restart or the stop waited, an entry would be here.
  EXPECT_EQ(Sleeps(), std::vector<int>{});
  r.reset();  // the timers end before the test's clock does
}
