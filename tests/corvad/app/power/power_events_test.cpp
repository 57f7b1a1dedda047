// The handlers of heat, low voltage, park time-out, ACC in and out, DC out
// and reset, the quick power-off, main's power-off for every request, the
// core-voltage steps and drive or park by ACC, against queue 4000 and the
// noting device table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/park/app_park.h"
#include "app/power/app_power.h"
#include "app/settings/app_settings.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "ipc/ids_correx.h"
#include "power_fixture.h"
#include "settings/settings.h"
#include "sim/sim_board.h"
#include "timer/timer.h"

namespace power_test {
namespace {

using app_test::MarkRecording;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
bb::sim::Board TheBoard() { return bb::sim::Board(bb::board::Root()); }

// A park period with an impact: the power-off road's save has something to
// write.
void CountParkEvent() {
  // Also puts the device into park mode, so a test that calls this goes on from there.
  Info().recordMode = 1;
  St().parkGsensorCount = 1;
}

bool BoardCut() {
  // Looks at the last entry, so a release followed by a new power-on doesn't count as cut.
  auto power = TheBoard().Journal("power");
  return !power.empty() && power.back() == "off (board supply released)";
}

// Prepares a usable card and a powered board, and remembers how long the power journal was, so
// that a test can tell its own power cut from those of earlier tests.
class PowerEvents : public PowerTest {
 protected:
  void SetUp() override {
    PowerTest::SetUp();
    // 1 is a card that can be used; with 2 an ACC out ends in a power-off instead of park mode.
    Info().sdStatus = 1;
    DeviceDrvPowerOn();  // the board-power line high again after an earlier test's cut
    // Taken after the power-on above, so neither that step nor older cuts count as this test's.
    journalBefore_ = TheBoard().Journal("power").size();
  }
  // Asks for a new entry since SetUp and for a release as the last one. The last entry alone could
  // be left over from before.
  bool Cut() const { return TheBoard().Journal("power").size() > journalBefore_ && BoardCut(); }
  size_t journalBefore_ = 0;
};

TEST_F(PowerEvents, HeatLowVoltageAndParkTimeoutCloseTheRecordingOrLeave) {
  // While recording, the event is sent to the recorder as a stop and stopType keeps the follow-up:
  // 14 for heat, 15 for low voltage, 16 for the park time-out. With nothing recording, Dispatch
  // returns 1 with command 10, 8 or 9 in the same order.
  struct Case {
    const char* name;
    int id;
    bool recording;
    int sleepMode;
    int eventStatus;
    std::vector<uint32_t> sent;
    // 0 means that no off-reason message is expected, so the first message isn't opened as a
    // record.
    int offReason;
    int prompt;  // -1: none
    int stopType;
    POWER_OFF request;  // {0, 0}: stays
  } cases[] = {
      {"heat while recording", APP_MSG_ID_UI_TEMP_POWER_OFF, true, 0, 0,
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_MOTION, IPC_MSG_ID_CORREX_ENCODING_STOP},
       5, 20, 14, {0, 0}},
      {"low voltage while recording", APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, true, 0, 0,
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_MOTION, IPC_MSG_ID_CORREX_ENCODING_STOP},
       4, 21, 15, {0, 0}},
      {"low voltage after a wake-up: no event recording", APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, true, 1, 0,
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_STOP}, 4, 21, 15, {0, 0}},
      {"park time-out while recording", APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, true, 0, 0,
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_MOTION, IPC_MSG_ID_CORREX_ENCODING_STOP},
       6, 21, 16, {0, 0}},
      {"park time-out in the sleep cycle: just the stop", APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, true, 1, 0,
       {IPC_MSG_ID_CORREX_ENCODING_STOP}, 0, -1, 16, {0, 0}},
      {"park time-out in the sleep cycle while an event records", APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, true, 1, 1, {},
       0, -1, -1, {0, 0}},
      {"heat, nothing recording", APP_MSG_ID_UI_TEMP_POWER_OFF, false, 0, 0, {}, 0, 20, -1, {10, 0}},
      {"low voltage, nothing recording", APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, false, 0, 0, {}, 0, 21, -1, {8, 0}},
      {"park time-out, nothing recording", APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, false, 0, 0, {}, 0, 21, -1, {9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    // -1 is no stop pending. The value left by the row before would make an idle row wait instead
    // of leaving.
    St().stopType = -1;
    St().sleepWakeupMode = c.sleepMode;
    request_ = POWER_OFF{0, 0};
    if (c.recording) {
      MarkRecording(1);
    } else {
      Info().recordStatus = 0;
    }
    // Set after MarkRecording, so the row's value stands whatever that call does to the state.
    Info().eventStatus = c.eventStatus;
    bool leaves = c.request.command != 0;
    EXPECT_EQ(Dispatch(c.id), leaves ? 1 : 0);
    std::vector<IPC_MESSAGE> sent = Sent();
    std::vector<uint32_t> ids;
    for (const auto& m : sent) ids.push_back(m.id);
    EXPECT_EQ(ids, c.sent);
    if (c.offReason != 0) {
      // Where a reason is given, its update is the first message: the recorder learns why before
      // it is told to stop.
      EXPECT_EQ(RecordOf(sent[0]).offReason, c.offReason);
    }
    EXPECT_EQ(log_->Has(PromptLine(c.prompt)), c.prompt >= 0) << log_->Text();
    EXPECT_EQ(St().stopType, c.stopType);
    EXPECT_EQ(request_.command, c.request.command);
    // The single row with an event recording is the one that is skipped, so the line must be
    // missing everywhere else.
    EXPECT_EQ(log_->Has(">>>>> skip (APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<"), c.eventStatus != 0);
  }
}

// The recorder counts as stopped, but stop 15 hasn't been followed up yet. Leaving at once, as in
// the idle rows above, would overtake that follow-up, so both requests return 0 and just log that
// they wait.
TEST_F(PowerEvents, APendingPowerOffStopMakesTheRequestWait) {
  Info().recordStatus = 0;
  St().stopType = 15;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TEMP_POWER_OFF), 0);
  EXPECT_TRUE(log_->Has(">>>>> wait for stopping(APP_MSG_ID_UI_TEMP_POWER_OFF) <<<<<"));
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT), 0);
  EXPECT_TRUE(log_->Has(">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<"));
}

TEST_F(PowerEvents, AccOutWhileDrivingSwitchesToPark) {
  // Ended first, so the time-out found running below was started by the ACC out.
  AppEndParkTimeout();
  MarkRecording(0);
  // Both timers are started here so that their absence afterwards shows the handler stopped them.
  StartTimer(APP_TIMER_ID_CO2_START_TIMEOUT, 1000);
  StartTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT, 1000);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 0);
  std::vector<IPC_MESSAGE> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].id, IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
  EXPECT_EQ(sent[1].id, IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE);
  EXPECT_EQ(RecordOf(sent[1]).offReason, 8);
  EXPECT_EQ(sent[2].id, IPC_MSG_ID_CORREX_ENCODING_STOP);
  // 7 marks a park start as the follow-up. The mode flag changes at once, while the new recording
  // has to wait for the recorder's stop report.
  EXPECT_EQ(St().stopType, 7);
  EXPECT_EQ(Info().realParkMode, 1);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_CO2_START_TIMEOUT), 0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_CO2_CYCLE_TIMEOUT), 0);
  for (const char* call : {"batterySetLowVoltageEvent 1", "tempSetEvent 1", "gpsPower 0 3 0", "bootLogPush 0 3 0"}) {
    EXPECT_TRUE(F().Saw(call)) << call;
  }
  EXPECT_TRUE(log_->Has(PromptLine(5)));
  EXPECT_TRUE(AppParkTimeoutRunning());
  EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT));

  // The recorder's stop report: the park start follows.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 0);
  bool parkStart = false;
  // Other messages may have been posted as well, so the whole list is searched and a hit is kept
  // by the |=.
  for (const auto& p : TakePosted()) parkStart |= p.id == APP_MSG_ID_UI_PARK_START && p.param1 == 1;
  EXPECT_TRUE(parkStart);
}

// The same ACC out as in the test before, but each option turns the matching event call from 1
// into 0, so low voltage and heat raise no event while parked.
TEST_F(PowerEvents, ProtectionOptionsKeepTheParkEventsOff) {
  MarkRecording(0);
  St().lowVoltageProtected = 1;
  St().highTempProtected = 1;
  Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  EXPECT_TRUE(F().Saw("batterySetLowVoltageEvent 0"));
  EXPECT_TRUE(F().Saw("tempSetEvent 0"));
  EXPECT_TRUE(log_->Has("***** Low Voltage Protected:1 *****"));
  EXPECT_TRUE(log_->Has("***** High Temp Protected:1 *****"));
}

TEST_F(PowerEvents, AccOutWithParkingRefusedPowersOff) {
  // With automatic parking off, ACC out can't lead to a park recording, and the device powers off
  // instead.
  SetAutoParkValue(0);
  // Recording: the recorder is stopped for a power-off first.
  MarkRecording(0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 0);
  std::vector<uint32_t> ids = SentIds();
  ASSERT_EQ(ids.size(), 2u);
  // A power-off stop and not the plain stop that a change to park mode sends.
  EXPECT_EQ(ids[1], IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP);
  EXPECT_EQ(St().stopType, 19);
  EXPECT_TRUE(F().Saw("bootLogPush 1 9 0"));
  // The board keeps its supply until the recorder has stopped; cutting now would interrupt the
  // file being written.
  EXPECT_FALSE(Cut());

  // Not recording: the board is cut at once.
  St().stopType = -1;
  Info().recordStatus = 0;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 1);
  EXPECT_EQ(request_.command, 4);
  EXPECT_TRUE(Cut());
}

TEST_F(PowerEvents, AccOutWithoutAUsableCardPowersOff) {
  Info().recordStatus = 0;
  // A card that is present but can't be used ends in command 6, while -1 further down, a state not
  // yet known, goes on into park mode.
  Info().sdStatus = 2;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 1);
  EXPECT_TRUE(log_->Has(">>>>> ACC OUT. but SD card is not ready. Turn Off System <<<<<"));
  EXPECT_EQ(request_.command, 6);

  // A card not yet known: park mode, nothing more.
  Info().recordMode = 0;
  Info().sdStatus = -1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 0);
  EXPECT_EQ(Info().recordMode, 1);
  EXPECT_TRUE(F().Saw("batteryEnable"));
}

// Runs ACC out and ACC in, each idle and recording. The mode changes in all four cases. When idle,
// the card error is posted at once; when recording, stop type 34 comes first and nothing is posted
// yet.
TEST_F(PowerEvents, AWriteProtectedCardTakesTheCardsErrorRoad) {
  F().writeProtect = 1;
  for (int id : {APP_MSG_ID_UI_BATTERY_ACC_OUT, APP_MSG_ID_UI_BATTERY_ACC_IN}) {
    for (bool recording : {false, true}) {
      SCOPED_TRACE(std::to_string(id) + (recording ? " recording" : ""));
      St().stopType = -1;
      // The mode the change starts from: 0, drive, for ACC out and 1, park, for ACC in. 1 - from
      // is then the mode it must end in.
      int from = id == APP_MSG_ID_UI_BATTERY_ACC_OUT ? 0 : 1;
      Info().recordMode = from;
      Info().recordStatus = recording ? 1 : 0;
      // Started so that its end can be seen: the handler stops the running announcement.
      StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, 20000);
      EXPECT_EQ(Dispatch(id), 0);
      EXPECT_EQ(Info().recordMode, 1 - from);
      EXPECT_EQ(IsTimerStart(APP_TIMER_ID_ERROR_ANNOUNCE), 0);
      bool posted = false;
      for (const auto& p : TakePosted()) posted |= p.id == APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR;
      EXPECT_EQ(posted, !recording);
      EXPECT_EQ(St().stopType, recording ? 34 : -1);
      // Empties the recorder's queue for the next pass; its content isn't judged here.
      Sent();
    }
  }
}

TEST_F(PowerEvents, AccInWhileParkedSwitchesToDrive) {
  MarkRecording(1);
  Info().realParkMode = 1;
  // The values set from here on differ from what the handler must leave, so each 0 checked below
  // is its own work: the sleep wake-up is over, and time and GPS fix are to be taken anew for the
  // drive.
  St().sleepWakeupMode = 1;
  St().sleepWakeupType = 3;
  St().gpsTimeSynced = 1;
  St().gpsFixAnnounced = 1;
  StartTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT, 5000);
  StartTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT, 5000);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN), 0);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START,
                                              IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE,
                                              IPC_MSG_ID_CORREX_ENCODING_STOP}));
  // 3 marks a drive start as the follow-up, the counterpart of 7 for park.
  EXPECT_EQ(St().stopType, 3);
  EXPECT_EQ(St().sleepWakeupMode, 0);
  EXPECT_EQ(St().sleepWakeupType, 0);
  EXPECT_EQ(St().gpsTimeSynced, 0);
  EXPECT_EQ(St().gpsFixAnnounced, 0);
  EXPECT_EQ(Info().realParkMode, 0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_MOTION_WAIT_TIMEOUT), 0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_CO2_CYCLE_TIMEOUT), 0);
  // The reverse of ACC out: the low-voltage and heat events, switched on for parking, are switched
  // off again, and the boot log gets 4 where ACC out wrote 3.
  for (const char* call : {"batterySetLowVoltageEvent 0", "tempSetEvent 0", "gpsPower 1 2 0", "bootLogPush 0 4 0"}) {
    EXPECT_TRUE(F().Saw(call)) << call;
  }
  EXPECT_FALSE(AppParkTimeoutRunning());
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT));
}

TEST_F(PowerEvents, AccInOrOutThatChangesNothing) {
  // In drive already: the error line only, the monitor is not re-armed.
  Info().recordMode = 0;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN), 0);
  EXPECT_TRUE(log_->Has("[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_IN. tried to change park to drive."));
  EXPECT_FALSE(F().Saw("batteryEnable"));
  // In park already: the monitor watches again.
  Info().recordMode = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 0);
  EXPECT_TRUE(log_->Has("[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_OUT. tried to change drive to park."));
  // The calls aren't cleared within this test, so the count goes from 0 to 1 here and to 2 in
  // factory mode.
  EXPECT_EQ(F().Count("batteryEnable"), 1u);
  // Factory mode: only the monitor.
  St().factoryMode = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN), 0);
  EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_BATTERY_ACC_IN - Factory Mode"));
  EXPECT_EQ(F().Count("batteryEnable"), 2u);
  // Covers the three dispatches together: none of them sent the recorder a message.
  EXPECT_TRUE(SentIds().empty());
}

// The stop meant for a park start, 7, is still pending when ACC comes back. The handler rewrites
// it to 3, so the same stop now leads to a drive recording and no second stop is needed.
TEST_F(PowerEvents, AccInWithAStopPendingTurnsItIntoADriveStart) {
  Info().recordMode = 1;
  Info().recordStatus = 0;
  St().stopType = 7;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN), 0);
  EXPECT_EQ(Info().recordMode, 0);
  EXPECT_EQ(St().stopType, 3);
  Info().playEnter = 1;
  // Set to park again, because the first dispatch has changed it to drive. With playback open the
  // pending 7 must stay as it is.
  Info().recordMode = 1;
  St().stopType = 7;
  Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN);
  EXPECT_TRUE(log_->Has("ACC IN. Don't care. Already Stop!!!(play:1, setting:0)"));
  EXPECT_EQ(St().stopType, 7);
}

// With nothing to stop, one dispatch runs the whole way: notice and prompt, end of the prompt,
// saving the park event, then the cut. Dispatch returns 1 with command 4 when the supply is
// already released.
TEST_F(PowerEvents, DcLostWhileIdleCutsTheBoardInOrder) {
  Info().recordStatus = 0;
  CountParkEvent();
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_DC_OUT), 1);
  EXPECT_EQ(request_.command, 4);
  EXPECT_EQ(request_.subtype, 0);
  EXPECT_TRUE(Cut());
  EXPECT_EQ(St().quickPowerOff, 1);
  EXPECT_EQ(Waits(), (std::vector<int>{500}));
  EXPECT_EQ(F().Count("bootLogPush 1 7 0"), 2u) << "at once and as the final record";
  for (const char* call : {"gsensorDisable", "lcdTurnOff", "audioAutoMute 1", "rearCamPower 0", "gpsPower 0 0 1",
                           "ledSetSecurityMode 0", "ledSetStatusMode 4", "lcdInit"}) {
    EXPECT_TRUE(F().Saw(call)) << call;
  }
  // The order matters as much as the lines: "Park Event" has to come before "Bye-Bye", since
  // nothing can be saved once the supply is gone.
  EXPECT_TRUE(InOrder({"app Ui msg : APP_MSG_ID_UI_BATTERY_DC_OUT(quick:1)",
                       "Quick Power Off - Noti:1, Record:0, Type:20", PromptLine(49),
                       "AppPowerOffPlayStopWait", "End Of Blackbox Application(Quick Off-20)", "Park Event",
                       "Bye-Bye"}))
      << log_->Text();
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE}));
}

// The same loss in two halves. The first dispatch gives the notice, writes one boot-log entry and
// asks for a power-off stop; the recorder's stop report then makes the cut.
TEST_F(PowerEvents, DcLostWhileRecordingStopsFirstThenCuts) {
  MarkRecording(0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_DC_OUT), 0);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE,
                                              IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP}));
  EXPECT_EQ(St().stopType, 20);
  EXPECT_EQ(F().Count("bootLogPush 1 7 0"), 1u);
  EXPECT_TRUE(log_->Has(PromptLine(49)));
  EXPECT_FALSE(Cut());

  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 1);
  EXPECT_EQ(request_.command, 4);
  EXPECT_TRUE(Cut());
  // Noti:0 shows that the second half doesn't repeat the notice and its prompt.
  EXPECT_TRUE(log_->Has("Quick Power Off - Noti:0, Record:0, Type:20"));
}

TEST_F(PowerEvents, TheCutDropsAPendingStopAndKeepsNoRecordInFactoryMode) {
  Info().recordStatus = 0;
  St().stopType = 7;
  St().factoryMode = 1;
  CountParkEvent();
  // The first three arguments are notice, record and type, as the function's own log line prints
  // them. Calling it directly leaves out the event handler, so the pending stop 7 is met by the
  // power-off itself and reset to -1.
  EXPECT_EQ(AppSystemQuickPowerOff(1, 0, 20, &request_), 1);
  EXPECT_TRUE(log_->Has("Encoder stop is not finished. But power off is first. Goto power off."));
  EXPECT_EQ(St().stopType, -1);
  EXPECT_FALSE(F().Saw("bootLogPush 1 7 0"));
  // A park event was counted in the setup, so its absence comes from factory mode.
  EXPECT_FALSE(log_->Has("Park Event"));
  EXPECT_TRUE(Cut());
}

// Type 14 is the follow-up of a heat stop, for which command 10 has already been requested. The
// function returns 1 so that the run ends, but it neither replaces the request nor cuts the board.
TEST_F(PowerEvents, AStopFollowUpThatIsNoPowerOffLeavesTheRequestStanding) {
  request_ = POWER_OFF{10, 0};
  EXPECT_EQ(AppSystemQuickPowerOff(0, 0, 14, &request_), 1);
  EXPECT_EQ(request_.command, 10);
  EXPECT_FALSE(F().Saw("lcdTurnOff")) << "no notice";
  EXPECT_TRUE(F().Saw("ledSetStatusMode 4"));
  EXPECT_FALSE(Cut());
}

TEST_F(PowerEvents, MainsPowerOffForEveryRequest) {
  // A row is one request with the sleep setting off or on. The mode returned is 1 for the
  // power-off commands, 2 for command 7, the restart, and 3 for sleep. Sleep needs the setting and
  // command 9 or 10; low voltage, 8, stays at 1 even with the setting on.
  struct Case {
    POWER_OFF request;
    bool sleepSetting;
    const char* bootLog;  // nullptr: none
    int prompt;           // -1: none
    int mode;
  } cases[] = {
      {{4, 0}, false, "bootLogPush 1 7 0", 1, 1},     {{5, 0}, false, "bootLogPush 1 8 0", 1, 1},
      {{6, 0}, false, "bootLogPush 1 9 0", 1, 1},     {{7, 0}, false, "bootLogPush 1 15 0", 2, 2},
      {{7, 1}, false, "bootLogPush 1 13 0", 26, 2},   {{7, 2}, false, "bootLogPush 1 14 0", 27, 2},
      {{7, 3}, false, "bootLogPush 1 16 0", 2, 2},    {{7, 4}, false, "bootLogPush 1 17 0", 2, 2},
      {{7, 5}, false, "bootLogPush 1 18 61441", 2, 2}, {{7, 6}, false, "bootLogPush 1 19 0", 2, 2},
      {{7, 7}, false, "bootLogPush 1 21 513", 2, 2},  {{7, 8}, false, "bootLogPush 1 20 513", 2, 2},
      {{7, 9}, false, "bootLogPush 1 22 0", 2, 2},    {{7, 10}, false, "bootLogPush 1 24 513", 2, 2},
      {{7, 11}, false, "bootLogPush 1 25 0", 2, 2},   {{7, 12}, false, "bootLogPush 1 15 0", 2, 2},
      {{7, 40}, false, "bootLogPush 1 15 0", 2, 2},   {{8, 0}, false, "bootLogPush 1 10 0", -1, 1},
      {{8, 0}, true, "bootLogPush 1 10 0", -1, 1},    {{9, 0}, false, "bootLogPush 1 11 0", -1, 1},
      {{9, 0}, true, "bootLogPush 1 11 0", -1, 3},    {{10, 0}, false, "bootLogPush 1 12 0", -1, 1},
      {{10, 0}, true, "bootLogPush 1 12 0", -1, 3},   {{11, 0}, true, nullptr, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request.command) + "/" + std::to_string(c.request.subtype) +
                 (c.sleepSetting ? " sleep on" : ""));
    log_->Clear();
    F().calls.clear();
    // The function works from status 0 and leaves 2 behind, so without this the second row would
    // be refused.
    Info().powerStatus = 0;
    // Two recognisable codes that must reappear in the boot log in decimal: 0xF001 as 61441 for
    // subtype 5, and 0x201 as 513 for subtypes 7, 8 and 10.
    St().startErrorCode = 0xF001;
    St().encoderErrorCode = 0x201;
    St().sleepType = 0;
    CountParkEvent();
    SetSleepMode(c.sleepSetting ? 1 : 0);
    Sent();
    EXPECT_EQ(AppSystemPowerOff(c.request), c.mode);
    // The first half stops before Saw when a row has no boot-log text, so a null pointer isn't
    // passed on.
    EXPECT_EQ(c.bootLog != nullptr && F().Saw(c.bootLog), c.bootLog != nullptr);
    EXPECT_EQ(log_->Has(kPromptPlayed), c.prompt >= 0);
    if (c.prompt >= 0) {
      EXPECT_TRUE(log_->Has(PromptLine(c.prompt)));
    }
    EXPECT_EQ(log_->Has("AppSystemPowerOff - command error : 11"), c.request.command == 11);
    // Command 11 is unknown: it is logged as an error and the status stays at 1 instead of
    // reaching 2.
    EXPECT_EQ(Info().powerStatus, c.request.command == 11 ? 1 : 2);
    if (c.mode == 3) {
      // 9 gives sleep type 2 and 10 gives 3. The recorder is told to sleep and gets no other
      // message.
      EXPECT_EQ(St().sleepType, c.request.command - 7);
      EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENTER_SLEEP}));
    }
    if (c.request.command != 11) {
      // The card's records are saved before the prompt may outlast main's
      // 5-s watchdog.
      EXPECT_TRUE(InOrder({"AppLogOptionClose(1, 0)", "Park Event", "AppPlayStopWait"})) << log_->Text();
    }
  }
  // A second call in one run only answers.
  Info().powerStatus = 0;
  EXPECT_EQ(AppSystemPowerOff(POWER_OFF{7, 0}), 2);
  log_->Clear();
  F().calls.clear();
  // The answer is 1 although the same request has just returned 2: the status is already 2, so
  // prompt, boot log and LED are left alone.
  EXPECT_EQ(AppSystemPowerOff(POWER_OFF{7, 0}), 1);
  EXPECT_TRUE(log_->Has("AppSystemPowerOff - power status error : 2"));
  EXPECT_FALSE(log_->Has(kPromptPlayed));
  EXPECT_FALSE(F().Saw("bootLogPush 1 15 0"));
  EXPECT_FALSE(F().Saw("ledSetStatusMode 4"));
}

TEST_F(PowerEvents, MainsPowerOffSwitchesTheDisplayByTheQuickPowerOff) {
  F().lcdOff = true;
  AppSystemPowerOff(POWER_OFF{5, 0});
  EXPECT_TRUE(F().Saw("lcdTurnOn")) << "ACC on and no quick power-off";
  F().calls.clear();
  // Allows a second run; otherwise the call would end at the status check and touch no display.
  Info().powerStatus = 0;
  St().quickPowerOff = 1;
  AppSystemPowerOff(POWER_OFF{4, 0});
  // The switching-off must be the first call noted. The size is tested before the element is read,
  // so an empty list fails the check and nothing more.
  EXPECT_EQ(F().calls.size() >= 1 && F().calls[0] == "lcdTurnOff", true);
  EXPECT_FALSE(F().Saw("lcdTurnOn"));
}

TEST_F(PowerEvents, CoreVoltageStepsWithTheBoardTemperature) {
  const char* kAxp = "/sys/class/axp/axp_reg";
  size_t before = TheBoard().NodeWrites(kAxp).size();
  // Returns the writes made since the last call and moves the mark forward, so each check sees
  // just its own step. The node's log keeps entries from earlier tests, hence the starting count.
  auto writes = [&] {
    auto all = TheBoard().NodeWrites(kAxp);
    std::vector<std::string> out(all.begin() + static_cast<long>(before), all.end());
    before = all.size();
    return out;
  };
  St().coreVoltage = 92;
  MarkRecording(1);
  F().temperature = 75;
  // From 92, in hundredths of a volt, three calls go to 90, 88 and 86 with one write each. The
  // fourth is at the lower end: it still returns 1 but writes nothing.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AppSysVoltageControl(), 1);
  EXPECT_EQ(writes(), (std::vector<std::string>{"84A8", "84A6", "84A4"}));
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] DOWN 0.88V => 0.86V"));
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] DOWN done"));
  EXPECT_EQ(St().coreVoltage, 86);

  // No step is made while an event records or when recording has stopped; both return 0 and leave
  // the node untouched.
  Info().eventStatus = 1;
  EXPECT_EQ(AppSysVoltageControl(), 0);
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] record status is event. skip"));
  Info().eventStatus = 0;
  Info().recordStatus = 0;
  EXPECT_EQ(AppSysVoltageControl(), 0);
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] record status is stopped. skip"));
  EXPECT_TRUE(writes().empty());

  // A finished file at 60 °C steps back up.
  MarkRecording(1);
  F().temperature = 60;
  // The handler for a finished file runs the control too, and at 60 °C it goes one step up, from
  // 86 to 88, not straight back to 92.
  Dispatch(APP_MSG_ID_UI_ENCODING_INF_REC_DONE);
  EXPECT_EQ(writes(), (std::vector<std::string>{"84A6"}));
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] UP 0.86V => 0.88V"));

  // 87 lies between the steps 86 and 88 used above. It is refused with 0, and nothing is written.
  EXPECT_EQ(AppSysVoltage(87), 0);
  EXPECT_TRUE(log_->Has("[SYS VOLTAGE] target voltage error:87/86"));
  EXPECT_TRUE(writes().empty());
}

TEST_F(PowerEvents, ResetAndPowerOffEndTheRun) {
  // Ends the run with 1 but without a request: the command stays 0. The reset plays prompt 2,
  // while the power-off below ends silently.
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_RESET), 1);
  EXPECT_EQ(request_.command, 0);
  EXPECT_TRUE(log_->Has(PromptLine(2)));
  EXPECT_TRUE(log_->Has("stop App Ui Thread"));
  log_->Clear();
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_POWER_OFF), 1);
  EXPECT_FALSE(log_->Has(kPromptPlayed));
}

TEST_F(PowerEvents, HeatSwitchesTheDisplay) {
  Info().recordMode = 0;
  Dispatch(APP_MSG_ID_UI_TEMP_CLEAR);
  EXPECT_TRUE(F().Saw("lcdTurnOn"));
  Dispatch(APP_MSG_ID_UI_TEMP_LCD_OFF);
  EXPECT_TRUE(F().Saw("lcdTurnOff"));
  // Read after both dispatches: the switching-off told the recorder to stop its live display, and
  // the switching-on sent nothing.
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP}));
  // The display kept on by its setting, or parked: nothing.
  F().calls.clear();
  Info().lcdAlwaysOn = 1;
  Dispatch(APP_MSG_ID_UI_TEMP_CLEAR);
  Dispatch(APP_MSG_ID_UI_TEMP_LCD_OFF);
  // The setting is taken back, so park mode alone has to keep the display as it is in the next
  // dispatch.
  Info().lcdAlwaysOn = 0;
  Info().recordMode = 1;
  Dispatch(APP_MSG_ID_UI_TEMP_CLEAR);
  EXPECT_TRUE(F().calls.empty());
  EXPECT_TRUE(SentIds().empty());
  // These messages must not end the run. The 3 passed along comes back in the log as the notice
  // type.
  for (int id : {226, 227, 231, 232, 233, 239}) EXPECT_EQ(Dispatch(id, 3), 0) << id;
  EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI(noti-type:3)"));
}

// ACC 0 gives park, 1 gives drive, and -1, which is neither, is treated like drive.
TEST_F(PowerEvents, TheStartOfOperationRecordsInParkWhenAccIsOff) {
  struct Case {
    int acc;
    int mode;
    const char* line;
  } cases[] = {{0, 1, "[PARK RECORD]"}, {1, 0, "[DRIVE RECORD]"}, {-1, 0, "[DRIVE RECORD]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acc);
    log_->Clear();
    F().acc = c.acc;
    // Both flags start as the opposite of what is expected, so a call that left them alone would
    // fail.
    Info().recordMode = 1 - c.mode;
    Info().realParkMode = 1 - c.mode;
    AppNewSettingApply(1);
    EXPECT_EQ(Info().recordMode, c.mode);
    EXPECT_EQ(Info().realParkMode, c.mode);
    EXPECT_TRUE(log_->Has(c.line));
  }
}

}  // namespace
}  // namespace power_test
