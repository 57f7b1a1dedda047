// The recording control against queue 4000 read back in place of the
// recorder: starts and stops in drive and park, every stop type's
// follow-up, the duplicate check, the type change, events, live view and
// layout, and the three recorder watchdogs on the manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app_fixture.h"
#include "ipc/ids_correx.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace app_test {
namespace {

using RecordTest = AppTest;

// In the tests below the start wait and the stop wait run out after 60 s and the heartbeat after
// 70 s. All three then leave with command 7, under subtypes 5, 6 and 9.
constexpr int kStart = APP_TIMER_ID_RECORD_START_TIMEOUT;
constexpr int kAlive = APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT;
constexpr int kStop = APP_TIMER_ID_RECORD_STOP_TIMEOUT;

// What a start request leaves before AppRecordStart.
void AcceptStart(int mode) { MarkRecording(mode); }

// Start type 0 sends the general start in either mode; the other types listed send the drive or
// park start, chosen by the mode. The mute value travels inside the record.
TEST_F(RecordTest, StartSendsTheCommandOfItsModeWithTheWholeRecordAndArmsTheWatchdogs) {
  struct Case {
    const char* name;
    int mode;
    int startType;
    int mute;
    uint32_t command;
  };
  const Case cases[] = {
      {"first start, drive", 0, 0, 0, IPC_MSG_ID_CORREX_ENCODING_START},
      {"first start, park", 1, 0, 0, IPC_MSG_ID_CORREX_ENCODING_START},
      {"drive start without prompt", 0, 1, 1, IPC_MSG_ID_CORREX_ENCODING_DRIVE_START},
      {"park start", 1, 2, 0, IPC_MSG_ID_CORREX_ENCODING_PARK_START},
      {"silent restart in drive", 0, 3, 16, IPC_MSG_ID_CORREX_ENCODING_DRIVE_START},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The timers of the previous case would otherwise still be running and hide a start that
    // failed to arm its own, or fail the check on the timer meant for drive only.
    KillAllTimer();
    AcceptStart(c.mode);
    EXPECT_EQ(AppRecordStart(c.startType, c.mute), 1);
    // Reading the queue also empties it, so each case sees just the command of its own start.
    std::vector<IPC_MESSAGE> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.command);
    CORREX_INFO r = RecordOf(sent[0]);
    EXPECT_EQ(r.recordMode, c.mode);
    EXPECT_EQ(r.returnMute, c.mute);
    // The fill sets this field to 1, which makes it a sign that the record was filled before it
    // was sent.
    EXPECT_EQ(r.fixedEnable, 1) << "the record was not filled before the command";
    EXPECT_EQ(IsTimerStart(kStart), 1);
    EXPECT_EQ(IsTimerStart(kAlive), 1);
    EXPECT_EQ(IsTimerStart(kStop), 0);
    // This timer belongs to drive: a start in park must leave it off.
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_CO2_START_TIMEOUT), c.mode == 0 ? 1 : 0);
  }
}

TEST_F(RecordTest, StopSendsThePowerOffStopOnlyForThePowerOffTypes) {
  // The list is written out here on its own, so adding a power-off type to the control means
  // adding it here and to the loop below.
  const std::set<int> powerOff = {8, 19, 20, 28, 29, 30};
  for (int type : {0, 2, 5, 8, 9, 14, 19, 20, 23, 28, 29, 30, 31, 35}) {
    SCOPED_TRACE(type);
    // A stop leaves its type behind as pending, and a pending stop makes the next one be refused;
    // -1 means that none is pending.
    AppGetState()->stopType = -1;
    AcceptStart(0);
    AppRecordStart(1, 0);
    // The start command is thrown away so that the list read after the stop holds the stop alone.
    Sent();
    // A running warning timer and an active event are set up so that the stop has something to
    // end; both must be gone afterwards.
    StartTimer(APP_TIMER_ID_FCWS_TIMEOUT, 5000);
    GetBlackBoxAppInfo()->eventStatus = 2;

    EXPECT_EQ(AppRecordStop(0, 0, 0, type), 1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{powerOff.count(type) != 0 ? IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP
                                                                         : IPC_MSG_ID_CORREX_ENCODING_STOP});
    EXPECT_EQ(AppGetState()->stopType, type);
    const CORVAD_INFO* info = GetBlackBoxAppInfo();
    EXPECT_EQ(info->recordStatus, 0);
    EXPECT_EQ(info->eventStatus, 0);
    // The stop swaps the watchdogs: waiting for the start and for heartbeats ends, and waiting for
    // the confirmation begins.
    EXPECT_EQ(IsTimerStart(kStop), 1);
    EXPECT_EQ(IsTimerStart(kStart), 0);
    EXPECT_EQ(IsTimerStart(kAlive), 0);
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_FCWS_TIMEOUT), 0);
  }
}

// The stand-in of a timer handler still to come (every timer has its
// handler now): the default log says so once, not at every expiry.
TEST_F(RecordTest, ATimerWithoutItsHandlerIsToldOnceNotEveryPeriod) {
  AppDebugSetLevel(0);
  log_->Clear();
  for (int period = 0; period < 30; ++period) ASSERT_EQ(AppTimerNotThere(APP_TIMER_ID_AUTO_TOUCH), 0);
  EXPECT_EQ(log_->Count("app TIMER event : APP_TIMER_ID_AUTO_TOUCH - not there yet\n"), 1u) << log_->Text();
}

TEST_F(RecordTest, ASecondStopWhileOneIsPendingChangesNothing) {
  AcceptStart(0);
  AppRecordStart(0, 0);
  // Type 9 is the stop that stays pending; the later request brings type 2, so an overwritten type
  // would be noticed.
  ASSERT_EQ(AppRecordStop(1, 0, 0, 9), 1);
  Sent();
  // Half of the 60 s stop wait passes before the second request, which lets the deadline check
  // tell a kept timer from a restarted one.
  Advance(30000);
  TakePosted();
  GetBlackBoxAppInfo()->recordStatus = 1;  // a start report came in between

  // The refusal has to come before anything else: no command is sent, the pending type stays and
  // the record status set above is not cleared.
  EXPECT_EQ(AppRecordStop(1, 1, 0, 2), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(AppGetState()->stopType, 9);
  EXPECT_EQ(GetBlackBoxAppInfo()->recordStatus, 1);
  EXPECT_TRUE(log_->Has(" Already stop is requested. but encoder is not stopped.(9) \n"));
  // The stop watchdog keeps its first deadline: 30 s are left, not 60.
  EXPECT_EQ(AdvanceUntilLeave(40000), 30000);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 6);
}

// The follow-up of every stop type once the recorder confirms the stop.
struct FollowCase {
  int type;
  int mode;          // recordMode when the stop is confirmed
  Posted post;       // id 0: nothing posted
  POWER_OFF leave;   // command 0: the state machine goes on
};

TEST_F(RecordTest, EachStopTypeHasItsFollowUpOnceTheStopIsConfirmed) {
  // Type 19 depends on this setting: with automatic parking on it leaves with command 7 and
  // subtype 1, with it off it leaves with 6 and 0.
  ASSERT_EQ(SetAutoParkValue(1), 0);
  // Type 38 is listed twice because it resumes whichever mode is current, drive in mode 0 and park
  // in mode 1. Types 39 and 40 each name one mode. A new stop type needs a row here.
  const FollowCase cases[] = {
      {0, 0, {0, 0, 0}, {0, 0}},
      {1, 0, {APP_MSG_ID_UI_DRIVE_START_SILENT, 1, 0}, {0, 0}},
      {2, 0, {0, 0, 0}, {0, 0}},
      {3, 1, {APP_MSG_ID_UI_DRIVE_START, 1, 0}, {0, 0}},
      {4, 0, {0, 0, 0}, {0, 0}},
      {5, 1, {0, 0, 0}, {0, 0}},
      {6, 1, {APP_MSG_ID_UI_DRIVE_START, 1, 0}, {0, 0}},
      {7, 0, {APP_MSG_ID_UI_PARK_START, 1, 0}, {0, 0}},
      {8, 0, {0, 0, 0}, {5, 0}},
      {9, 0, {0, 0, 0}, {7, 0}},
      {10, 0, {APP_MSG_ID_UI_SETTING_FACTORY_RESET, 0, 0}, {0, 0}},
      {11, 0, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0, 0}, {0, 0}},
      {12, 0, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2, 0}, {0, 0}},
      {13, 0, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2, 0}, {0, 0}},
      {14, 0, {0, 0, 0}, {10, 0}},
      {15, 0, {0, 0, 0}, {8, 0}},
      {16, 1, {0, 0, 0}, {9, 0}},
      {17, 0, {0, 0, 0}, {0, 0}},
      {18, 0, {0, 0, 0}, {7, 2}},
      {19, 0, {0, 0, 0}, {7, 1}},
      {20, 0, {0, 0, 0}, {4, 0}},
      {21, 0, {0, 0, 0}, {7, 3}},
      {22, 0, {0, 0, 0}, {7, 4}},
      {23, 0, {APP_MSG_ID_UI_DRIVE_START_SILENT, 1, 0}, {0, 0}},
      {24, 1, {APP_MSG_ID_UI_PARK_START_SILENT, 1, 0}, {0, 0}},
      {25, 0, {APP_MSG_ID_SYSTEM_SD_INSERT, 0, 0}, {0, 0}},
      {26, 0, {0, 0, 0}, {7, 5}},
      {27, 0, {0, 0, 0}, {7, 6}},
      {28, 0, {0, 0, 0}, {7, 7}},
      {29, 0, {0, 0, 0}, {7, 8}},
      {30, 0, {0, 0, 0}, {7, 9}},
      {31, 0, {APP_MSG_ID_UI_RECORD_ERROR_RESTART, 0, 0}, {0, 0}},
      {32, 0, {0, 0, 0}, {7, 10}},
      {33, 0, {0, 0, 0}, {0, 0}},
      {34, 1, {APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0, 0}, {0, 0}},
      {35, 0, {0, 0, 0}, {0, 0}},
      {36, 0, {0, 0, 0}, {0, 0}},
      {37, 0, {0, 0, 0}, {0, 0}},
      {38, 0, {APP_MSG_ID_UI_DRIVE_START, 1, 0}, {0, 0}},
      {38, 1, {APP_MSG_ID_UI_PARK_START, 1, 0}, {0, 0}},
      {39, 1, {APP_MSG_ID_UI_PARK_START, 1, 0}, {0, 0}},
      {40, 0, {APP_MSG_ID_UI_DRIVE_START, 1, 0}, {0, 0}},
      {41, 0, {0, 0, 0}, {0, 0}},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE("stop type " + std::to_string(c.type) + " in mode " + std::to_string(c.mode));
    AppGetState()->stopType = -1;
    AcceptStart(c.mode);
    AppRecordStart(1, 0);
    ASSERT_EQ(AppRecordStop(0, 0, 0, c.type), 1);
    Sent();

    // The odd start values show that both fields are written even when nothing is to be left,
    // since those rows expect 0 and 0.
    POWER_OFF request{-3, -3};
    int left = AppRecordStopDone(&request);
    EXPECT_EQ(left, c.leave.command != 0 ? 1 : 0);
    EXPECT_EQ(request.command, c.leave.command);
    EXPECT_EQ(request.subtype, c.leave.subtype);
    // Back at -1 the control accepts the next stop; a type left here would block it.
    EXPECT_EQ(AppGetState()->stopType, -1);
    for (int t : {kStart, kAlive, kStop}) EXPECT_EQ(IsTimerStart(t), 0) << "timer " << t;
    std::vector<Posted> posted = TakePosted();
    if (c.post.id == 0) {
      // The message is evaluated only when the check fails, so the first element is never read
      // from an empty list.
      EXPECT_TRUE(posted.empty()) << "posted " << posted[0].id;
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].id, c.post.id);
      EXPECT_EQ(posted[0].param1, c.post.param1);
    }
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(RecordTest, PowerOffInsteadOfParkingRebootsOnlyWhenParkingIsPossible) {
  struct Case {
    int autoPark;
    int parkType;
    POWER_OFF want;
  };
  // The four pairs show that the automatic parking setting alone decides; the park type makes no
  // difference to the result.
  for (const Case& c : {Case{1, 0, {7, 1}}, Case{1, 1, {7, 1}}, Case{0, 0, {6, 0}}, Case{0, 1, {6, 0}}}) {
    SCOPED_TRACE(std::to_string(c.autoPark) + "/" + std::to_string(c.parkType));
    ASSERT_EQ(SetAutoParkValue(c.autoPark), 0);
    ASSERT_EQ(SetParkTypeValue(c.parkType), 0);
    // The type is set directly, without a start or a stop, because the follow-up is chosen from it
    // and the settings.
    AppGetState()->stopType = 19;
    POWER_OFF request{0, 0};
    EXPECT_EQ(AppRecordStopDone(&request), 1);
    EXPECT_EQ(request.command, c.want.command);
    EXPECT_EQ(request.subtype, c.want.subtype);
  }
}

// Every request is tried against every pending type. One that may act returns 1 and turns a
// pending type into 0; one that may not returns 0 and leaves it alone.
TEST_F(RecordTest, DuplicateCheckLetsOnlyTheRightRequestsActOverAPendingStop) {
  // Requests: the five power-off requests, the requests that end in a
  // reset of their own, and one of every other kind.
  const int ids[] = {222, 230, 234, 235, 238, 200, 201, 209, 215, 236, 237, 262, 263, 264, 394, 395, 268, 282, 373};
  // The two sets hold 5 and 11 of the 19 requests; the remaining three, 268, 282 and 373, act only
  // when nothing is pending or the follow-up was already cancelled.
  const std::set<int> powerOff = {222, 230, 234, 235, 238};
  const std::set<int> reset = {200, 201, 209, 215, 236, 237, 262, 263, 264, 394, 395};
  struct Case {
    const char* name;
    int pending;
    std::set<int> act;
  };
  std::set<int> etc = powerOff;
  etc.insert(reset.begin(), reset.end());
  // The rows run from open to closed and back: -1 and 0 admit everything, some types admit
  // nothing, reboots yield to power-off requests only. High temperature also refuses 230, and
  // ordinary stops admit both sets.
  const Case cases[] = {
      {"none pending", -1, std::set<int>(std::begin(ids), std::end(ids))},
      {"cancelled follow-up", 0, std::set<int>(std::begin(ids), std::end(ids))},
      {"power-off by key", 8, {}},
      {"low voltage", 15, {}},
      {"park time-out", 16, {}},
      {"DC cut", 20, {}},
      {"card change (reboot)", 9, powerOff},
      {"encoder error", 29, powerOff},
      {"power-off instead of parking", 19, powerOff},
      {"high temperature", 14, {222, 234, 235, 238}},
      {"drive stop", 2, etc},
      {"rear camera change", 23, etc},
      {"restart after an error", 31, etc},
  };
  for (const Case& c : cases) {
    for (int id : ids) {
      SCOPED_TRACE(std::string(c.name) + ", request " + std::to_string(id));
      // A request that acts changes the pending type, so it is set anew for each request and not
      // once per row.
      AppGetState()->stopType = c.pending;
      bool acts = c.act.count(id) != 0;
      EXPECT_EQ(AppRecordStopDuplicateCheck(id), acts ? 1 : 0);
      // With 9 pending, request 222 acts and leaves 0, while 200 is refused and leaves 9. With -1
      // pending the request acts and -1 stays.
      int after = c.pending <= 0 || !acts ? c.pending : 0;
      EXPECT_EQ(AppGetState()->stopType, after);
    }
  }
}

TEST_F(RecordTest, AnOverridingRequestCancelsTheFollowUpButTheStopStillCompletes) {
  AcceptStart(1);
  AppRecordStart(1, 0);
  ASSERT_EQ(AppRecordStop(0, 0, 0, 9), 1);  // card removed: reboot when stopped
  ASSERT_EQ(AppRecordStopDuplicateCheck(APP_MSG_ID_UI_TEMP_POWER_OFF), 1);
  // The value 0 means a stop whose follow-up was dropped but which the recorder has not confirmed.
  // It differs from -1, so a further stop is still refused.
  EXPECT_EQ(AppGetState()->stopType, 0);
  EXPECT_EQ(AppRecordStop(0, 0, 0, 14), 0) << "a cancelled stop is still pending";
  POWER_OFF request{0, 0};
  // Type 9 would have left with command 7; once cancelled, the confirmation leaves nothing and
  // posts nothing.
  EXPECT_EQ(AppRecordStopDone(&request), 0) << "the cancelled follow-up rebooted";
  EXPECT_TRUE(TakePosted().empty());
}

TEST_F(RecordTest, TypeChangeKeepsProtectedStopTypes) {
  struct Case {
    int pending;
    int next;
    int after;
  };
  // The types that stay, 29, 8, 16, 32 and 22, are ones whose follow-up leaves the state machine.
  // Those replaced, such as 23 by 1, only post a message or do nothing.
  const Case cases[] = {{29, 1, 29}, {23, 1, 1}, {8, 3, 8}, {16, 7, 16}, {17, 7, 7},
                        {32, 7, 32}, {31, 4, 4}, {2, 3, 3},  {22, 1, 22}, {33, 24, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    AppGetState()->stopType = c.pending;
    AppRecordStopRequestTypeChange(c.next);
    EXPECT_EQ(AppGetState()->stopType, c.after);
  }
}

TEST_F(RecordTest, EventStartSendsItsCommandAndEndsAWaitingMotionRequest) {
  struct Case {
    int kind;
    int command;  // -1: nothing sent
  };
  // Kinds 0, 4 and 7 have no command, yet the call returns 1 for them too and still ends the
  // waiting motion request.
  const Case cases[] = {{1, IPC_MSG_ID_CORREX_ENCODING_GSENSOR},
                        {2, IPC_MSG_ID_CORREX_ENCODING_MOTION},
                        {3, IPC_MSG_ID_CORREX_ENCODING_MANUAL},
                        {5, IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR},
                        {6, IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL},
                        {0, -1},
                        {4, -1},
                        {7, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    MarkRecording(1);
    // The wait is 2 s and the clock later moves on by 3 s, so a request that was not cancelled
    // would have posted its start by then.
    StartTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT, 2000);
    EXPECT_EQ(AppRecordEventStart(c.kind), 1);
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_MOTION_WAIT_TIMEOUT), 0);
    std::vector<uint32_t> ids = SentIds();
    if (c.command < 0) {
      EXPECT_TRUE(ids.empty());
    } else {
      EXPECT_EQ(ids, std::vector<uint32_t>{static_cast<uint32_t>(c.command)});
    }
    // A motion request that was waiting never starts a second event.
    Advance(3000);
    EXPECT_TRUE(TakePosted().empty());
  }
  // The log is not cleared between the cases, so all eight cancellations are counted, including
  // those of the kinds that send nothing.
  EXPECT_EQ(log_->Count(">>>>> APP_TIMER_ID_MOTION_WAIT_TIMEOUT cancel("), 8u);
}

TEST_F(RecordTest, OffReasonTravelsInTheRecord) {
  // Only the low byte fits the field: 0x104 is 260, and 260 less 256 leaves the 4 expected below.
  AppSetRecordOffReason(0x104);  // one byte of reason
  std::vector<IPC_MESSAGE> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, static_cast<uint32_t>(IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE));
  EXPECT_EQ(RecordOf(sent[0]).offReason, 4);
}

TEST_F(RecordTest, LiveViewLayoutsAndTheLiveStop) {
  // Argument 2 asks for the front picture alone: the three rear rectangles are disabled and the
  // front one is enabled.
  AppRecordLiveOn(2);
  std::vector<IPC_MESSAGE> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, static_cast<uint32_t>(IPC_MSG_ID_CORREX_ENCODING_LIVE_START));
  CORREX_INFO r = RecordOf(sent[0]);
  for (const CORREX_PIP_RECT& rect : r.pip.rear) EXPECT_EQ(rect.enable, 0);
  EXPECT_NE(r.pip.front.enable, 0);

  ASSERT_EQ(SetPIPTypeValue(5), 0);
  // As in the fill itself, -1 sends type 3 in place of the stored type 5.
  AppRecordLiveOn(-1);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(RecordOf(sent[0]).pip.pipType, 3);

  MarkRecording(0);
  // Ending the live view is a stop of its own, type 33. It clears the record status and has to be
  // confirmed like any other, but has no follow-up.
  AppRecordLiveOff();
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_LIVE_STOP});
  EXPECT_EQ(AppGetState()->stopType, 33);
  EXPECT_EQ(GetBlackBoxAppInfo()->recordStatus, 0);
  POWER_OFF request{0, 0};
  EXPECT_EQ(AppRecordStopDone(&request), 0);
  EXPECT_EQ(AppGetState()->stopType, -1);
}

TEST_F(RecordTest, LayoutChangeRefillsQuietlyAndSendsOnlyForItsTwoValues) {
  AppDebugSetLevel(0);
  // 99 announces a changed type and 95 a changed position; 7 is neither and must send nothing,
  // which leaves two commands in this order.
  AppRecordSetDisplay(99);
  AppRecordSetDisplay(95);
  AppRecordSetDisplay(7);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_PIP_TYPE_CHANGE,
                                              IPC_MSG_ID_CORREX_ENCODING_PIP_POSITION_CHANGE}));
  EXPECT_FALSE(log_->Has("resolution Cap(")) << "the refill logged";
  // Whatever the refill does to stay quiet, the debug level has to be the same afterwards as
  // before.
  EXPECT_EQ(AppDebugLevel(), 0);
}

// ---- the watchdogs ----

TEST_F(RecordTest, StartNotConfirmedWithinAMinuteReboots) {
  AcceptStart(0);
  AppRecordStart(0, 0);
  // The helper returns the milliseconds that passed until the state machine asked to leave, or -1
  // if it did not within the limit.
  EXPECT_EQ(AdvanceUntilLeave(120000), 60000);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 5);
  // The code is stored as 0xF000 and logged in decimal, as 61440.
  EXPECT_EQ(AppGetState()->startErrorCode, 0xF000);
  EXPECT_TRUE(log_->Has(" Encoder start is requested. but encoder didn't response(61440). \n"));
}

TEST_F(RecordTest, RunNoticesKeepTheStartWaitOpenWhileTheRecorderComesUp) {
  AcceptStart(0);
  AppRecordStart(0, 0);
  // Without heartbeats this watchdog could run out after 70 s, before the 100 s of notices are
  // over.
  KillTimer(kAlive);  // this case is about the start wait alone
  // Ten notices, one every 10 s: 100 s pass without a reboot.
  for (int i = 0; i < 10; ++i) {
    // Each step of 10 s stays well inside the 60 s wait. Were the notices ignored, the wait would
    // run out on the sixth step.
    ASSERT_EQ(AdvanceUntilLeave(10000), -1) << "rebooted at notice " << i;
    Dispatch(APP_MSG_ID_UI_ENCODING_RUN_UPDATE);
  }
  EXPECT_EQ(log_->Count("Update Record start-timeout timer.\n"), 10u);
  // The notices stop: the start wait ends a minute after the last.
  EXPECT_EQ(AdvanceUntilLeave(120000), 60000);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 5);
}

TEST_F(RecordTest, RunNoticeWithoutAStartWaitChangesNothing) {
  Dispatch(APP_MSG_ID_UI_ENCODING_RUN_UPDATE);
  // A notice may only extend a start wait that is already running; arming one here would end in a
  // reboot with no start requested.
  EXPECT_EQ(IsTimerStart(kStart), 0);
  EXPECT_TRUE(log_->Has("Record start-timeout timer don't run now. What???\n"));
}

TEST_F(RecordTest, HeartbeatKeepsARecordingAliveAndItsLossReboots) {
  AcceptStart(0);
  AppRecordStart(0, 0);
  // The start wait would otherwise run out at 60 s, halfway through the 120 s of heartbeats.
  KillTimer(kStart);  // the recorder reported the start
  for (int s = 0; s < 120; ++s) {
    ASSERT_EQ(AdvanceUntilLeave(1000), -1) << "rebooted after " << s << " s of heartbeats";
    Dispatch(APP_MSG_ID_UI_ENCODING_ALIVE);
  }
  // Silence: 70 s after the last heartbeat.
  EXPECT_EQ(AdvanceUntilLeave(100000), 70000);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 9);
  EXPECT_TRUE(log_->Has(" Encoder heart beat is stopped. What?. Encoder process is dead. \n"));
}

TEST_F(RecordTest, HeartbeatWhileNotRecordingDoesNotReArmTheWatchdog) {
  AcceptStart(0);
  AppRecordStart(0, 0);
  KillTimer(kStart);
  // After 50 of the 70 s the heartbeat arrives with the status cleared. Ignored, it leaves 20 s;
  // had it counted, the 30 s below would pass without a leave.
  Advance(50000);
  TakePosted();
  GetBlackBoxAppInfo()->recordStatus = 0;
  Dispatch(APP_MSG_ID_UI_ENCODING_ALIVE);
  EXPECT_TRUE(log_->Has("App record status is not recording. ignore it."));
  EXPECT_EQ(AdvanceUntilLeave(30000), 20000) << "the heartbeat re-armed the watchdog";
}

TEST_F(RecordTest, StopNotConfirmedWithinAMinuteReboots) {
  struct Case {
    int type;
    int typeAfter;
    int errorAfter;
  };
  // Type 2 runs into the time-out unchanged. Type 31, the restart after an error, becomes 29 and
  // records the error code 0xBBF1.
  for (const Case& c : {Case{2, 2, -1}, Case{31, 29, 0xBBF1}}) {
    SCOPED_TRACE(c.type);
    // The time-out leaves the stop type and the error code behind, so the state is reset before
    // each case; a type still pending would make the next stop be refused.
    AppStateResetRun();
    request_ = POWER_OFF{0, 0};
    AcceptStart(0);
    AppRecordStart(0, 0);
    ASSERT_EQ(AppRecordStop(0, 0, 0, c.type), 1);
    EXPECT_EQ(AdvanceUntilLeave(120000), 60000);
    EXPECT_EQ(request_.command, 7);
    EXPECT_EQ(request_.subtype, 6);
    EXPECT_EQ(AppGetState()->stopType, c.typeAfter);
    EXPECT_EQ(AppGetState()->encoderErrorCode, c.errorAfter);
    // Timers still running and messages still queued would otherwise reach into the next case.
    KillAllTimer();
    SystemMessageClear(0);
  }
}

TEST_F(RecordTest, EncoderTestModeTurnsTheWatchdogsIntoLogLines) {
  AppGetState()->encoderTestMode = 1;
  for (int timer : {kStart, kAlive, kStop}) {
    SCOPED_TRACE(timer);
    log_->Clear();
    // These two run for 50 s while only 3 s pass, so finding them stopped means that the
    // watchdog's handler stopped them and not that they expired.
    StartTimer(APP_TIMER_ID_AUTO_EVENT, 50000);
    StartTimer(APP_TIMER_ID_RANDOM_EVENT, 50000);
    StartTimer(timer, 1000);
    // In test mode the expired watchdog must not ask to leave, so the full 3 s pass and the result
    // is -1.
    EXPECT_EQ(AdvanceUntilLeave(3000), -1);
    EXPECT_EQ(IsTimerStart(timer), 0);
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_AUTO_EVENT), 0);
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_RANDOM_EVENT), 0);
    EXPECT_EQ(log_->Count(" Encoder Test Mode(1). Ignore encoder error. \n"), 1u);
  }
  EXPECT_EQ(request_.command, 0);
}

}  // namespace
}  // namespace app_test
