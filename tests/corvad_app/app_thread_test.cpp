// The state machine's loop: which ids it handles, drops or calls unknown,
// the timer table, payload handling, the held start report, and the
// expiries that only post their follow-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_info.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app_fixture.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace app_test {
namespace {

bool In(int id, const std::vector<std::pair<int, int>>& ranges) {
  for (const auto& r : ranges) {
    if (id >= r.first && id <= r.second) return true;
  }
  return false;
}

// The catalogue as the daemon's documentation lists it: the ids of
// 101..1013 without a handler, and those the loop drops silently.
const std::vector<std::pair<int, int>> kUnknown = {
    {103, 199}, {219, 220}, {228, 229}, {291, 293}, {307, 307}, {324, 324}, {361, 362}, {369, 371},
    {408, 410}, {424, 424}, {459, 459}, {464, 1004}, {1006, 1008}};
const std::vector<std::pair<int, int>> kDropped = {{245, 245}, {252, 253}, {310, 310}, {316, 316}, {325, 327},
                                                  {360, 360}, {402, 402}, {411, 414}, {426, 426}};

using ThreadTest = AppTest;

TEST_F(ThreadTest, EveryIdIsHandledDroppedOrUnknownAsCatalogued) {
  int handled = 0;
  for (int id = APP_MSG_ID_FIRST; id <= APP_MSG_ID_LAST; ++id) {
    SCOPED_TRACE(id);
    bool unknown = In(id, kUnknown);
    bool dropped = In(id, kDropped);
    EXPECT_EQ(AppUiHasHandler(id), !unknown && !dropped);
    if (!unknown && !dropped) {
      ++handled;
      ASSERT_NE(AppUiMsgName(id), nullptr);
      EXPECT_EQ(std::string(AppUiMsgName(id)).rfind("APP_MSG_ID_", 0), 0u);
    }
  }
  EXPECT_EQ(handled, 913 - 15 - (97 + 2 + 2 + 3 + 1 + 1 + 2 + 3 + 3 + 1 + 1 + 541 + 3));
}

TEST_F(ThreadTest, UnknownIdsAreLoggedWithTheirNumberAndChangeNothing) {
  for (int id : {-5, 0, 100, 103, 219, 291, 408, 464, 1004, 1007, 1014, 5000}) {
    SCOPED_TRACE(id);
    log_->Clear();
    EXPECT_EQ(Dispatch(id, 1, 2), 0);
    EXPECT_TRUE(log_->Has("app Ui msg : Unknown msg - " + std::to_string(id) + "\n")) << log_->Text();
  }
  EXPECT_EQ(AppGetState()->stopType, -1);
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ThreadTest, DroppedIdsSayNothingAndTheirPayloadIsFreed) {
  for (int id : {245, 252, 253, 310, 316, 325, 326, 327, 360, 402, 411, 412, 413, 414, 426}) {
    SCOPED_TRACE(id);
    log_->Clear();
    // LeakSanitizer reports the block at the end if the loop kept it.
    EXPECT_EQ(Dispatch(id, 0, 20, bbMemAlloc(20)), 0);
    EXPECT_EQ(log_->Text(), "");
  }
  log_->Clear();
  EXPECT_EQ(Dispatch(5000, 0, 20, bbMemAlloc(20)), 0);  // unknown, with a block
  EXPECT_TRUE(log_->Has("Unknown msg - 5000"));
}

TEST_F(ThreadTest, LaterPartsAreDispatchedByNameAndSayTheyAreNotThereYet) {
  // Every message handler is built now; the stand-in of one still to come
  // logs the message by name.
  SYSTEM_MESSAGE m{APP_MSG_TYPE_UI, 454, 7, 0, nullptr};
  log_->Clear();
  EXPECT_EQ(AppUiNotThere(m), 0);
  EXPECT_TRUE(log_->Has("app Ui msg : APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT(7, 0) - not there yet")) << log_->Text();
}

TEST_F(ThreadTest, ARecordMessageWithoutItsBlockIsRefusedAsInvalid) {
  for (int id : {205, 244, 251, 254, 446}) {
    SCOPED_TRACE(id);
    log_->Clear();
    EXPECT_EQ(Dispatch(id, 0, 16, nullptr), 0);
    EXPECT_TRUE(log_->Has(std::string("app Ui msg : ") + AppUiMsgName(id) + " - data is invalid.\n")) << log_->Text();
    EXPECT_FALSE(log_->Has("not there yet"));
  }
  // A path report without a path is a report of an empty path, not an
  // invalid one.
  log_->Clear();
  Dispatch(384, 0, 0, nullptr);
  EXPECT_FALSE(log_->Has("data is invalid"));
}

TEST_F(ThreadTest, TimerIdsOutsideTheTableAreNotUsedAndDroppedTimersSayOnlyTheirTimerLine) {
  for (int t : {-1, 0, 1, 3, 9, 25, 41, 1000}) {
    SCOPED_TRACE(t);
    log_->Clear();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, t), 0);
    EXPECT_TRUE(log_->Has("app TIMER event : Not used TIMER event - " + std::to_string(t) + "\n")) << log_->Text();
  }
  for (int t : {22, 24, 40}) {
    SCOPED_TRACE(t);
    log_->Clear();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, t), 0);
    EXPECT_EQ(log_->Text(), "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - " + std::to_string(t) + "\n");
  }
}

TEST_F(ThreadTest, ExpiriesThatPostTheirFollowUpRunOnce) {
  struct Case {
    int timer;
    int period;
    Posted follow;
  };
  AppGetState()->needFormatSlot = 1;
  const Case cases[] = {
      {APP_TIMER_ID_MOTION_WAIT_TIMEOUT, 2000, {APP_MSG_ID_UI_MOTION_START, 0, 0}},
      {APP_TIMER_ID_FCWS_TIMEOUT, 5000, {APP_MSG_ID_UI_FCWS_END, 0, 0}},
      {APP_TIMER_ID_LDWS_TIMEOUT, 5000, {APP_MSG_ID_UI_LDWS_END, 0, 0}},
      {APP_TIMER_ID_STOP_GO_TIMEOUT, 5000, {APP_MSG_ID_UI_STOP_GO_END, 0, 0}},
      {APP_TIMER_ID_TLDS_TIMEOUT, 5000, {APP_MSG_ID_UI_TLDS_END, 0, 0}},
      {APP_TIMER_ID_RCWS_TIMEOUT, 5000, {APP_MSG_ID_UI_RCWS_END, 0, 0}},
      {APP_TIMER_ID_NEED_FORMAT_WAIT, 30000, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 1, 0}},
      {APP_TIMER_ID_PARK_TIMEOUT, 7000, {APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AppTimerName(c.timer));
    ASSERT_EQ(StartTimer(c.timer, c.period), 1);
    Advance(c.period - 1);
    EXPECT_TRUE(TakePosted().empty());
    Advance(1);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, c.follow.id);
    EXPECT_EQ(posted[0].param1, c.follow.param1);
    EXPECT_EQ(IsTimerStart(c.timer), 0) << "a one-shot expiry left its timer running";
    Advance(c.period * 3);
    EXPECT_TRUE(TakePosted().empty());
  }
  EXPECT_TRUE(log_->Has(" Need Format Wait timer is expired. start SD1 Format. \n"));
  EXPECT_TRUE(log_->Has(" Park Timeout \n"));
}

TEST_F(ThreadTest, ThreadStartRunsTheStatusUsageAndClockTimers) {
  AppThreadBegin();
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_INFO_UPDATE), 1);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_TIME_ADJUST), 1);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_DISPLAY_USAGE), 1);
  EXPECT_TRUE(log_->Has("run App Ui Thread\n"));
  log_->Clear();
  Advance(5000);
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(log_->Count("[APP] AppInfoUpdate\n"), 5u);
  EXPECT_EQ(log_->Count("app Ui msg : APP_MSG_ID_UI_TIMER - 39\n"), 1u);

  // Four hours on, the clock adjustment runs once (through the clock
  // driver, which this board's test does not create).
  KillTimer(APP_TIMER_ID_INFO_UPDATE);
  KillTimer(APP_TIMER_ID_DISPLAY_USAGE);
  log_->Clear();
  Advance(14400000 - 5000);
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(log_->Count("* System Time Adjust                                          *\n"), 1u) << log_->Text();
  EXPECT_EQ(log_->Count(std::string(63, '*') + "\n"), 2u);
}

TEST_F(ThreadTest, StartReportBeforeTheSettingsAreAppliedWaitsWithoutSpinning) {
  GetBlackBoxAppInfo()->settingApplied = 0;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 3), 0);
  EXPECT_EQ(AppUiHeldCount(), 1);
  EXPECT_EQ(Pump(), 0);  // nothing is posted again until its delay has passed
  EXPECT_EQ(log_->Count("[Wake-up Error] Encoder inited too fast. resend it.\n"), 1u);

  // A second of clock with the settings still missing: a handful of
  // retries, each after the delay, never a loop.
  for (int step = 0; step < 100; ++step) {
    Advance(10);
    EXPECT_EQ(Pump(), 0);
  }
  size_t retries = log_->Count("[Wake-up Error] Encoder inited too fast. resend it.\n");
  EXPECT_GE(retries, 5u);
  EXPECT_LE(retries, 1u + 1000 / APP_REPOST_DELAY_MS);
  EXPECT_FALSE(log_->Has("not there yet"));
  // At the default level the waiting report is told now and then, not at
  // every retry.
  AppDebugSetLevel(0);
  log_->Clear();
  for (int step = 0; step < 500; ++step) {
    Advance(10);
    Pump();
  }
  EXPECT_LE(log_->Count("[Wake-up Error]"), 1u);
  AppDebugSetLevel(4);

  // Settings applied: the report reaches its handler once.
  GetBlackBoxAppInfo()->settingApplied = 1;
  Advance(APP_REPOST_DELAY_MS);
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(AppUiHeldCount(), 0);
  EXPECT_EQ(log_->Count("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:"), 1u) << log_->Text();
}

TEST_F(ThreadTest, PayloadCopiesAreBoundedByTargetAndLength) {
  struct Rec {
    int32_t a, b, c, d;
  };
  uint8_t block[40];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i + 1);
  struct RecordCase {
    void* payload;
    int length;
    bool taken;
  };
  const RecordCase records[] = {
      {block, 16, true}, {block, 40, true}, {block, 15, false}, {block, 0, false}, {block, -16, false},
      {nullptr, 16, false},
  };
  for (const RecordCase& c : records) {
    SCOPED_TRACE(c.length);
    Rec r{-1, -1, -1, -1};
    SYSTEM_MESSAGE m{APP_MSG_TYPE_UI, 205, 0, c.length, c.payload};
    EXPECT_EQ(AppUiTakeRecord(m, &r, sizeof r), c.taken);
    if (c.taken) {
      EXPECT_EQ(std::memcmp(&r, block, sizeof r), 0);
    } else {
      EXPECT_EQ(r.a, -1) << "a refused copy wrote the target";
    }
  }

  char text[12];
  std::memset(text, 'x', sizeof text);
  char path[] = "abcdefghijklmnopqrstuvwxyz";  // longer than the target, and its length claims more
  struct TextCase {
    void* payload;
    int length;
    const char* want;
  };
  const TextCase texts[] = {
      {path, 26, "abcdefghijk"},      // cut to the target, terminated
      {path, 3, "abc"},               // cut to the message's length
      {path, 100000, "abcdefghijk"},  // a wild length reads no further than the target
      {path, 0, ""},
      {path, -3, ""},
      {nullptr, 26, ""},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.length);
    SYSTEM_MESSAGE m{APP_MSG_TYPE_UI, 384, 0, c.length, c.payload};
    size_t n = AppUiTakeText(m, text, sizeof text);
    EXPECT_STREQ(text, c.want);
    EXPECT_EQ(n, std::strlen(c.want));
  }
  char nul[] = {'a', 'b', '\0', 'c', 'd'};
  SYSTEM_MESSAGE m{APP_MSG_TYPE_UI, 384, 0, 5, nul};
  EXPECT_EQ(AppUiTakeText(m, text, sizeof text), 2u);
  EXPECT_STREQ(text, "ab");
}

}  // namespace
}  // namespace app_test
