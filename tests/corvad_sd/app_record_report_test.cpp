// The state machine's recording requests, event requests and recorder
// reports on the manual clock, with queue 4000 read back in place of the
// recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/record/app_record_report.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app_fixture.h"
#include "ipc/ids_correx.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace app_test {
namespace {

using ReportTest = AppTest;

// The comma closes the id, so the text for id 4 cannot also match a line for id 47, which begins
// "AppPlayWav(id:47,".
std::string Wav(int id) { return "AppPlayWav(id:" + std::to_string(id) + ","; }

// A reference, not a copy: the rows write the starting state through it and read back what a
// handler left there.
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

// Every kind of event file enabled on the first card, motion parking.
void EnableEvents() {
  CORREX_SD_RATIO& r = AppGetRecordInfo()->sdRatio[0];
  r.evtEnable = r.parkEnable = r.userEnable = r.ujpegEnable = 1;
  // With 1 here a motion request is refused even in parking, as the time-lapse row of the refusal
  // table shows.
  AppGetRecordInfo()->timelapse.timelapsePark = 0;
}

// An accepted request sends one encoder command; a refused one sends nothing and logs its reason.
// Refusal depends on the pair of mode and status: a drive start is refused for mode 0, status 1,
// but accepted for mode 1, status 1, where it switches a parking recording over.
TEST_F(ReportTest, StartAndStopRequestsActOnlyWhenTheyChangeSomething) {
  struct Row {
    const char* name;
    int mode;       // recordMode before
    int recording;  // recordStatus before
    int id;
    int param;
    std::vector<uint32_t> sent;
    const char* line;  // nullptr: accepted
  };
  // The same request picks its command by what runs: a drive start from mode 0, status 0 sends
  // ENCODING_START, from mode 1, status 1 it sends ENCODING_DRIVE_START.
  const Row rows[] = {
      {"drive start", 0, 0, APP_MSG_ID_UI_DRIVE_START, 0, {IPC_MSG_ID_CORREX_ENCODING_START}, nullptr},
      {"drive start from park", 1, 1, APP_MSG_ID_UI_DRIVE_START, 1, {IPC_MSG_ID_CORREX_ENCODING_DRIVE_START}, nullptr},
      {"drive start while driving", 0, 1, APP_MSG_ID_UI_DRIVE_START, 1, {},
       "[ERROR] Already drive record is started. drive record start reqeust is cancel."},
      {"park start", 0, 0, APP_MSG_ID_UI_PARK_START, 2, {IPC_MSG_ID_CORREX_ENCODING_PARK_START}, nullptr},
      {"park start while parked", 1, 1, APP_MSG_ID_UI_PARK_START, 1, {},
       "[ERROR] Already park record is started. park record start reqeust is cancel."},
      {"drive stop", 0, 1, APP_MSG_ID_UI_DRIVE_STOP, 0, {IPC_MSG_ID_CORREX_ENCODING_STOP}, nullptr},
      {"drive stop when stopped", 0, 0, APP_MSG_ID_UI_DRIVE_STOP, 0, {},
       "[ERROR] Already drive record is stopped. drive record stop reqeust is cancel."},
      {"park stop when stopped", 1, 0, APP_MSG_ID_UI_PARK_STOP, 0, {},
       "[ERROR] Already record is stopped. park record stop reqeust is cancel."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The framework sets the fixture up once per test, not per row, so each row rebuilds it by
    // hand. The pair stays balanced: the framework's own SetUp precedes the first row and its
    // TearDown follows the last. The row's values have to be written after SetUp.
    TearDown();
    SetUp();
    Info().recordMode = r.mode;
    Info().recordStatus = r.recording;
    // 0 means that the state machine goes on, for refused requests as well as accepted ones; 1
    // would mean that it ends with a request to leave.
    EXPECT_EQ(Dispatch(r.id, r.param), 0);
    EXPECT_EQ(SentIds(), r.sent);
    if (r.line != nullptr) {
      EXPECT_TRUE(log_->Has(r.line)) << log_->Text();
      // A refused start tells the driver that it records already.
      if (r.id == APP_MSG_ID_UI_DRIVE_START) {
        EXPECT_TRUE(log_->Has(Wav(APP_WAV_START_DRIVE)));
      }
    } else if (r.id == APP_MSG_ID_UI_DRIVE_START || r.id == APP_MSG_ID_UI_PARK_START) {
      // Mode and status change with the request itself: no started report from the recorder has
      // been dispatched at this point. Accepted stops reach neither branch and are judged by their
      // command alone.
      EXPECT_EQ(Info().recordMode, r.id == APP_MSG_ID_UI_PARK_START ? 1 : 0);
      EXPECT_EQ(Info().recordStatus, 1);
    }
  }
}

// Each row spoils one condition, and the logged line tells which check caught it. A refusal must
// leave no trace: no command, the running event unchanged and no motion wait started.
TEST_F(ReportTest, EventRequestsAreRefusedByTheFirstCheckThatFails) {
  struct Row {
    const char* name;
    int id;
    // In the event column 1 is a G-sensor event, 2 motion and 3 manual. A running snapshot has a
    // field of its own, where it is 4.
    int mode, recording, event, snapshot, timelapse, disabled;
    // Takes all four file kinds away at once; the line then shows which of them the request
    // depends on, "Manual", "Event" or "Park".
    bool kindOff;
    const char* line;
  };
  const Row rows[] = {
      {"manual, stopped", APP_MSG_ID_UI_MANUAL, 0, 0, 0, 0, 0, 0, false,
       "[ERROR] Already record is stopped. manual event record reqeust is cancel."},
      {"manual during manual", APP_MSG_ID_UI_MANUAL, 0, 1, 3, 0, 0, 0, false,
       "[ERROR] Already manual event(3) record is started."},
      {"manual off", APP_MSG_ID_UI_MANUAL, 0, 1, 0, 0, 0, 0, true, "[ERROR] Manual is disable."},
      {"snapshot during snapshot", APP_MSG_ID_UI_SNAPSHOT, 0, 1, 0, 4, 0, 0, false,
       "[ERROR] Already snapshot event record is started."},
      {"G-sensor during manual", APP_MSG_ID_UI_GSENSOR, 0, 1, 3, 0, 0, 0, false,
       "[ERROR] Already event(3) record is started. gsensor event record reqeust is cancel."},
      {"G-sensor, events protected", APP_MSG_ID_UI_GSENSOR, 0, 1, 0, 0, 0, 1, false,
       "[ERROR] Gsensor & Motion event is protected. gsensor event record reqeust is cancel."},
      {"G-sensor off", APP_MSG_ID_UI_GSENSOR, 0, 1, 0, 0, 0, 0, true, "[ERROR] Event is disable."},
      {"motion in drive", APP_MSG_ID_UI_MOTION, 0, 1, 0, 0, 0, 0, false,
       "[ERROR] Record mode is Drive. drive record did not support motion event.(1)"},
      {"motion in time-lapse parking", APP_MSG_ID_UI_MOTION, 1, 1, 0, 0, 1, 0, false,
       "[ERROR] Motion event start error. Timelapse don't support motion(1)."},
      {"motion, park files off", APP_MSG_ID_UI_MOTION, 1, 1, 0, 0, 0, 0, true, "[ERROR] Park is disable."},
      {"motion start during G-sensor", APP_MSG_ID_UI_MOTION_START, 1, 1, 1, 0, 0, 0, false,
       "[ERROR] Already event(1) record is started. motion event record reqeust is cancel.(2)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    // Comes after SetUp and before the row's own values, since kindOff and the time-lapse column
    // override what it enables.
    EnableEvents();
    CORREX_SD_RATIO& ratio = AppGetRecordInfo()->sdRatio[0];
    if (r.kindOff) ratio.evtEnable = ratio.parkEnable = ratio.userEnable = ratio.ujpegEnable = 0;
    AppGetRecordInfo()->timelapse.timelapsePark = static_cast<uint8_t>(r.timelapse);
    Info().recordMode = r.mode;
    Info().recordStatus = r.recording;
    Info().eventStatus = r.event;
    Info().snapshotStatus = r.snapshot;
    // This flag lives in the state machine's own state, not in the shared record like the columns
    // before it.
    AppGetState()->eventDisable = r.disabled;
    EXPECT_EQ(Dispatch(r.id, 0), 0);
    EXPECT_TRUE(log_->Has(r.line)) << log_->Text();
    EXPECT_TRUE(SentIds().empty());
    // A refused request must not end or replace the event that is running, for example the manual
    // event 3 under a G-sensor request.
    EXPECT_EQ(Info().eventStatus, r.event);
    // A wait left running by a refused motion report would make the next real one be ignored as a
    // repeat.
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_MOTION_WAIT_TIMEOUT));
  }
}

// Together with the refusals this fixes the ranking: manual (3) takes over from G-sensor (1), and
// G-sensor from motion (2), never the other way. A takeover uses the HIGH_PRIORITY command, a
// start with no event running the plain one.
TEST_F(ReportTest, AcceptedEventsGoToTheRecorderAndTakeOverRunningOnes) {
  struct Row {
    const char* name;
    int id;
    int mode, event;
    uint32_t command;
    int eventAfter;
  };
  const Row rows[] = {
      {"G-sensor", APP_MSG_ID_UI_GSENSOR, 0, 0, IPC_MSG_ID_CORREX_ENCODING_GSENSOR, 1},
      {"G-sensor during motion", APP_MSG_ID_UI_GSENSOR, 1, 2, IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR, 1},
      {"manual", APP_MSG_ID_UI_MANUAL, 0, 0, IPC_MSG_ID_CORREX_ENCODING_MANUAL, 3},
      {"manual during G-sensor", APP_MSG_ID_UI_MANUAL, 0, 1, IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL, 3},
      {"motion start", APP_MSG_ID_UI_MOTION_START, 1, 0, IPC_MSG_ID_CORREX_ENCODING_MOTION, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    EnableEvents();
    MarkRecording(r.mode);
    Info().eventStatus = r.event;
    EXPECT_EQ(Dispatch(r.id, 0), 0);
    // Compares the whole list, so a takeover may not send a separate stop or the plain command
    // besides the high-priority one.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{r.command});
    EXPECT_EQ(Info().eventStatus, r.eventAfter);
  }
  // Park events are counted as they are accepted.
  EXPECT_EQ(AppGetState()->parkMotionCount, 1);
  // Belongs to the last row, the only motion start. The G-sensor event accepted in parking by the
  // second row does not show here, because the fixture was rebuilt since.
  EXPECT_TRUE(log_->Has("[Park Event] gsensor:0, MOTION:1"));

  // Any end report ends the event that runs.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_GSENSOR_END, 0), 0);
  // The event running was the motion event (2) left by the last row, yet the G-sensor end clears
  // it. That is why the manual end after it finds nothing to stop.
  EXPECT_EQ(Info().eventStatus, 0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_MANUAL_END, 0), 0);
  EXPECT_TRUE(log_->Has("[ERROR] Already event record is stopped. manual event record stop is cancel."));
}

// The first report starts a two-second wait instead of an event, and the command goes out when the
// wait expires. On the manual clock: report at 0, repeat at 1000, one command at 2000, nothing
// more up to 7000.
TEST_F(ReportTest, MotionReportsWithinTwoSecondsStartOneMotionEvent) {
  EnableEvents();
  MarkRecording(1);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_MOTION_REQUEST, 0), 0);
  // Handles what the request posted, so that the wait is running before the clock moves.
  EXPECT_EQ(Pump(), 0);
  Advance(1000);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_MOTION, 0), 0);
  EXPECT_TRUE(log_->Has("APP_TIMER_ID_MOTION_WAIT_TIMEOUT timer is running."));
  EXPECT_TRUE(SentIds().empty());
  // Brings the clock to 2000. The command arriving now shows that the repeat at 1000 did not
  // restart the wait, which would then have ended at 3000.
  Advance(1000);
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_MOTION});
  // Longer than a second wait, so an event still owed to the repeated report would show up here.
  Advance(5000);
  EXPECT_EQ(Pump(), 0);
  EXPECT_TRUE(SentIds().empty());
}

// The request sets the status and posts its own end, which Pump then handles. Nothing goes to the
// recorder.
TEST_F(ReportTest, ASnapshotIsAPromptAndAStatusOnly) {
  EnableEvents();
  MarkRecording(0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SNAPSHOT, 0), 0);
  EXPECT_EQ(Info().snapshotStatus, 4);
  // A second request before the posted end is handled is refused.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SNAPSHOT_BY_GUI, 0), 0);
  EXPECT_TRUE(log_->Has("[ERROR] Already snapshot event record is started."));
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(Info().snapshotStatus, 0);
  EXPECT_TRUE(SentIds().empty());
}

TEST_F(ReportTest, TheStartReportPreparesTheDriversOfItsMode) {
  MarkRecording(0);
  // Stands in for the timeout that a start request arms, so that its absence afterwards is the
  // work of the report.
  StartTimer(APP_TIMER_ID_RECORD_START_TIMEOUT, 60000);
  AppGetRecordInfo()->returnMute = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STARTED, 0), 0);
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_RECORD_START_TIMEOUT)) << "the start is acknowledged";
  EXPECT_TRUE(log_->Has("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:1)"));
  EXPECT_TRUE(log_->Has("[Device Drv] recordMode:DRIVE, parkMode:DRIVE"));
  EXPECT_FALSE(log_->Has(Wav(APP_WAV_START_DRIVE))) << "a muted start plays no prompt";
  // The mute holds for one start only. The two drive reports below therefore both play the prompt,
  // which gives the count of 2.
  EXPECT_EQ(AppGetRecordInfo()->returnMute, 0);

  // A GPS fix is announced once per drive.
  Info().gpsStatus = 2;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 0), 0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 0), 0);
  EXPECT_EQ(log_->Count(Wav(APP_WAV_START_DRIVE)), 2u);
  EXPECT_EQ(log_->Count(Wav(APP_WAV_GPS_CONNECT)), 1u);

  // Parked after a wake-up by an impact: the impact is recorded.
  TearDown();
  SetUp();
  MarkRecording(1);
  // Type 3 is the impact. It has to be set before the start report, which turns it into a G-sensor
  // request.
  AppSetSleepWakeupMode(1, 3);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_PARK_STARTED, 0), 0);
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_GSENSOR);
  // The mode stays 1 while the type goes back to 0, so a further start report does not record the
  // same impact again.
  EXPECT_EQ(AppGetState()->sleepWakeupMode, 1);
  EXPECT_EQ(AppGetState()->sleepWakeupType, 0);
  EXPECT_TRUE(log_->Has("[Device Drv] recordMode:PARK, parkMode:PARK"));
  EXPECT_FALSE(log_->Has(Wav(APP_WAV_START_PARK)));
  AppSetSleepWakeupMode(0, 0);
}

// A plain error during a recording sends the off reason and a power-off stop first and does not
// leave yet. The signal error and the fatal report leave at once, recording or not. Test mode
// suppresses both the request and the commands.
TEST_F(ReportTest, EncoderErrorsRebootUnlessInTestMode) {
  struct Row {
    const char* name;
    int id;
    int recording;
    int testMode;
    int leaves;
    POWER_OFF request;
    std::vector<uint32_t> sent;
  };
  const Row rows[] = {
      {"error, not recording", APP_MSG_ID_UI_ENCODING_ERROR, 0, 0, 1, {7, 8}, {}},
      {"error while recording: closed first", APP_MSG_ID_UI_ENCODING_ERROR, 1, 0, 0, {0, 0},
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP}},
      {"signal error", APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR, 1, 0, 1, {7, 7}, {}},
      {"error in test mode", APP_MSG_ID_UI_ENCODING_ERROR, 1, 1, 0, {0, 0}, {}},
      {"fatal report", APP_MSG_ID_UI_ENCODING_ERROR_REPORT, 1, 0, 1, {7, 8}, {}},
      {"fatal report in test mode", APP_MSG_ID_UI_ENCODING_ERROR_REPORT, 1, 1, 0, {0, 0}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    if (r.recording) MarkRecording(0);
    AppGetState()->encoderTestMode = r.testMode;
    // Armed in every row, so the check below proves that the handler stops it, in test mode too.
    StartTimer(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT, 70000);
    EXPECT_EQ(Dispatch(r.id, 0x42), r.leaves);
    EXPECT_EQ(request_.command, r.request.command);
    EXPECT_EQ(request_.subtype, r.request.subtype);
    // The order counts: the off reason has to be on the queue ahead of the stop.
    EXPECT_EQ(SentIds(), r.sent);
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT));
    // -1 is the value without an error; the code is kept even where test mode prevents the reboot.
    EXPECT_NE(AppGetState()->encoderErrorCode, -1);
  }
  // The state is that of the last row, a fatal report with parameter 0x42: 66 + 8192 = 8258.
  EXPECT_EQ(AppGetState()->encoderErrorCode, 0x42 + 8192);
}

// A stopped report logs its path and ends the running event, with or without a payload.
TEST_F(ReportTest, FileReportsEndTheirEventsWithTheirPaths) {
  EnableEvents();
  MarkRecording(0);
  Info().eventStatus = 1;
  // An 800-byte path without its end is cut and terminated.
  auto* block = static_cast<char*>(bbMemAlloc(800));
  // Fills the whole block and leaves no terminator, so a handler that took it for a plain string
  // would read past its end.
  std::memset(block, 'p', 800);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, 0, 800, block), 0);
  // The bracket directly after the 800th letter shows that the full path is kept and nothing
  // beyond the block is printed.
  EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED(" + std::string(800, 'p') + ")\n"));
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(Info().eventStatus, 0);

  // A failed event start reports no path.
  Info().eventStatus = 3;
  // Length 0 with a null payload must give empty brackets and still end the event, or a failed
  // start would block later requests.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, 0, 0, nullptr), 0);
  EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED()"));
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(Info().eventStatus, 0);
}

// stopType carries the reason of a stop from the request to the recorder's report. A drive stop
// stores 2; the report uses it and sets it back to -1, which means that no stop is pending.
TEST_F(ReportTest, TheStopReportRunsTheFollowUpOfTheStop) {
  MarkRecording(0);
  ASSERT_EQ(Dispatch(APP_MSG_ID_UI_DRIVE_STOP, 0), 0);
  EXPECT_EQ(AppGetState()->stopType, 2);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED, 0), 0);
  EXPECT_EQ(AppGetState()->stopType, -1);
  EXPECT_EQ(Info().recordStatus, 0);

  // The recorder asks for a format of its card.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT, 0), 0);
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_NEED_FORMAT);
}

// recordRunPending lengthens one answer and is used up by it, so the order of the expected values
// matters: 2000 for the first report, 1000 for the second, with nothing reset in between.
TEST_F(ReportTest, TheImageProcessorWaitsLongerForTheFirstRecording) {
  Info().recordRunPending = 1;
  for (int32_t expected : {2000, 1000}) {
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_ISP_SET, 3), 0);
    std::vector<IPC_MESSAGE> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, static_cast<uint32_t>(IPC_MSG_ID_CORREX_ENCODING_ISP_UPDATED));
    ASSERT_EQ(sent[0].length, 4u);
    int32_t wait = 0;
    // The answer is raw message bytes, so it is copied into an integer instead of being read
    // through a cast pointer.
    std::memcpy(&wait, sent[0].data, sizeof wait);
    EXPECT_EQ(wait, expected);
  }
}

}  // namespace
}  // namespace app_test
