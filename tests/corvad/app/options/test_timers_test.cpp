// The test timers' expiries: what each posts or sends in drive and park,
// recording and stopped, how its cycle moves on and the period it runs
// again with; and the encoder test mode stopping them at a recorder
// time-out instead of rebooting.
#include <gtest/gtest.h>

#include <functional>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "ipc/ids_correx.h"
#include "options_fixture.h"
#include "timer/timer.h"

namespace options_test {
namespace {

APP_STATE& St() { return *AppGetState(); }

class TestTimers : public OptionsTest {
 protected:
  // Takes the messages off the queue in order, so comparing the result with a row also catches
  // extra posts and a wrong sequence.
  std::vector<int> PostedIds() {
    std::vector<int> ids;
    for (const app_test::Posted& p : TakePosted()) ids.push_back(p.id);
    return ids;
  }
};

// Each row arms its timer, sets the recorder's mode and status, and hands one expiry to the state
// machine directly, without moving the clock. The clock moves only afterwards, to measure the
// period the handler left behind.
TEST_F(TestTimers, EachExpiryPostsWhatTheRealEventPosts) {
  struct Expiry {
    const char* what;
    int timer;
    int recordMode, recordStatus;
    std::function<void()> before;
    std::vector<int> posts;
    int againMs;  // the period it runs with afterwards; 0: stopped
    std::function<void()> after;
  };
  // t is captured by value because the returned lambda runs long after type itself has returned.
  auto type = [](int t) { return [t] { St().autoEventType = t; }; };
  auto typeIs = [](int t) { return [t] { EXPECT_EQ(St().autoEventType, t); }; };
  // The two lengths differ so that a swap would show. After a stop is posted the timer runs for
  // autoStartDuration, 10 s; after a start is posted it runs for autoStopDuration, 20 s.
  auto startStop = [] {
    St().autoStartDuration = 10;
    St().autoStopDuration = 20;
  };
  // autoEventType holds the last event sent: 1 G-sensor, 2 manual, 3 motion. In drive 1 and 2
  // alternate, and 0 leads to 1; in park the cycle is 1, 2, 3, 1. Timer 20 stays on 4096 and
  // repeats the G-sensor event, while timer 31 goes from 4096 to 1. With the recorder stopped,
  // both leave the type alone and only run again.
  const Expiry cases[] = {
      {"16 recording, drive", 16, 0, 1, startStop, {APP_MSG_ID_UI_DRIVE_STOP}, 10000, {}},
      {"16 recording, park", 16, 1, 1, startStop, {APP_MSG_ID_UI_PARK_STOP}, 10000, {}},
      {"16 stopped, drive", 16, 0, 0, startStop, {APP_MSG_ID_UI_DRIVE_START}, 20000, {}},
      {"16 stopped, park", 16, 1, 0, startStop, {APP_MSG_ID_UI_PARK_START}, 20000, {}},
      {"19: the supply cut", 19, 0, 1, {}, {APP_MSG_ID_UI_BATTERY_DC_OUT}, 0, {}},
      {"20 drive: G-sensor first", 20, 0, 1, type(0), {APP_MSG_ID_UI_GSENSOR}, 50000, typeIs(1)},
      {"20 drive: then manual", 20, 0, 1, type(1), {APP_MSG_ID_UI_MANUAL}, 50000, typeIs(2)},
      {"20 drive: then G-sensor again", 20, 0, 1, type(2), {APP_MSG_ID_UI_GSENSOR}, 50000, typeIs(1)},
      {"20 park: manual", 20, 1, 1, type(1), {APP_MSG_ID_UI_MANUAL}, 50000, typeIs(2)},
      {"20 park: then motion", 20, 1, 1, type(2), {APP_MSG_ID_UI_MOTION}, 50000, typeIs(3)},
      {"20 park: then G-sensor", 20, 1, 1, type(3), {APP_MSG_ID_UI_GSENSOR}, 50000, typeIs(1)},
      {"20 G-sensor only", 20, 1, 1, type(4096), {APP_MSG_ID_UI_GSENSOR}, 50000, typeIs(4096)},
      {"20 stopped: only runs again", 20, 0, 0, type(1), {}, 50000, typeIs(1)},
      {"31: a new period, the cycle without the G-sensor-only case", 31, 0, 1, type(4096), {APP_MSG_ID_UI_GSENSOR},
       (10 + 7 % 40) * 1000, typeIs(1)},
      {"31 stopped", 31, 1, 0, type(2), {}, 17000, typeIs(2)},
      {"21 drive to park", 21, 0, 1, [] { St().autoParkState = 0; }, {APP_MSG_ID_UI_BATTERY_ACC_OUT}, 300000,
       [] { EXPECT_EQ(St().autoParkState, 1); }},
      {"21 park to drive", 21, 1, 1, [] { St().autoParkState = 1; }, {APP_MSG_ID_UI_BATTERY_ACC_IN}, 300000,
       [] { EXPECT_EQ(St().autoParkState, 0); }},
      {"21 stopped", 21, 1, 0, [] { St().autoParkState = 1; }, {}, 300000, [] { EXPECT_EQ(St().autoParkState, 1); }},
      {"26 left first", 26, 0, 1, [] { St().autoLdwsSide = 0; }, {APP_MSG_ID_UI_LDWS_LEFT}, 3000,
       [] { EXPECT_EQ(St().autoLdwsSide, 1); }},
      {"26 then right", 26, 0, 0, [] { St().autoLdwsSide = 1; }, {APP_MSG_ID_UI_LDWS_RIGHT}, 3000,
       [] { EXPECT_EQ(St().autoLdwsSide, 0); }},
      {"27", 27, 1, 1, {}, {APP_MSG_ID_UI_STOP_GO}, 4000, {}},
      {"28", 28, 0, 1, {}, {APP_MSG_ID_UI_RCWS}, 5000, {}},
      {"29", 29, 0, 1, {}, {APP_MSG_ID_UI_FCWS}, 6000, {}},
      {"30", 30, 0, 1, {}, {APP_MSG_ID_UI_TLDS}, 7000, [this] { EXPECT_TRUE(log_->Has(" Auto Stop&Go \n")); }},
      {"32 only logs", 32, 0, 1, [] { St().autoTouchX = 3; }, {}, 50000,
       [this] { EXPECT_TRUE(log_->Has(" Auto Touch(recordStatus:0, 3 X 0)\n")); }},
  };
  for (const Expiry& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    APP_STATE& st = St();
    // The event, touch and park lengths are in seconds and the ADAS ones in milliseconds: 50 here
    // gives a period of 50000, while 3000 stays 3000.
    st.autoEventDuration = 50;
    st.randomEventMin = 10;
    st.randomEventMax = 50;
    st.autoTouchDuration = 50;
    st.autoParkDuration = 300;
    st.autoAdasLdws = 3000;
    st.autoAdasStopGo = 4000;
    st.autoAdasRcws = 5000;
    st.autoAdasFcws = 6000;
    st.autoAdasTlds = 7000;
    // Runs after the common lengths are set, so a row can add to them or override them.
    if (c.before) c.before();
    // None of the expected periods is 1000 ms, so a handler that left the timer untouched would
    // fail the row.
    StartTimer(c.timer, 1000);
    GetBlackBoxAppInfo()->recordMode = c.recordMode;
    GetBlackBoxAppInfo()->recordStatus = c.recordStatus;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, c.timer), 0);
    EXPECT_EQ(PostedIds(), c.posts);
    // Comes after PostedIds because Periods takes messages off the same queue unhandled. The 400 s
    // horizon covers the longest period in the table, 300 s.
    std::map<int, uint64_t> periods = Periods(400000);
    // A timer absent from the map reads as 0, which is how a row says that it must have stopped.
    EXPECT_EQ(periods.count(c.timer) ? periods[c.timer] : 0, static_cast<uint64_t>(c.againMs));
    if (c.after) c.after();
  }
}

// In drive the restart is sent whatever the auto-park length is. In park it is sent only with a
// length of 0; with 300 the expiry sends nothing.
TEST_F(TestTimers, TheRestartTestRestartsTheRecorderButParkWithAutoPark) {
  struct Case {
    int recordMode, autoPark;
    std::vector<uint32_t> sent;
  };
  const Case cases[] = {
      {0, 0, {IPC_MSG_ID_CORREX_ENCODING_DRIVE_RESTART}},
      {0, 300, {IPC_MSG_ID_CORREX_ENCODING_DRIVE_RESTART}},
      {1, 0, {IPC_MSG_ID_CORREX_ENCODING_PARK_RESTART}},
      {1, 300, {}},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number for the failure message: park with a length of 300 shows
    // as 1300.
    SCOPED_TRACE(c.recordMode * 1000 + c.autoPark);
    Fresh();
    GetBlackBoxAppInfo()->recordMode = c.recordMode;
    St().autoParkDuration = c.autoPark;
    Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_AUTO_RESTART);
    EXPECT_EQ(SentIds(), c.sent);
  }
}

TEST_F(TestTimers, TheChannelChangeStopsForARestartInTheSameMode) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Fresh();
    app_test::MarkRecording(mode);
    // Both cameras are marked as connected by hand, so the zeros checked below show that the
    // handler read the connections again.
    AppGetRecordInfo()->rearConnect[0] = 1;
    AppGetRecordInfo()->rearConnect[1] = 1;
    Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_AUTO_CHANNEL_CHANGE);
    // The stop type remembers which mode to start again in: 23 for drive, 24 for park.
    EXPECT_EQ(St().stopType, mode == 0 ? 23 : 24);
    EXPECT_EQ(AppGetRecordInfo()->rearConnect[0], 0) << "no rear camera on the board";
    EXPECT_EQ(AppGetRecordInfo()->rearConnect[1], 0);
    EXPECT_TRUE(log_->Has(" Auto Channel Change: 1:0, 2:0 \n"));
    // The expiry itself sends only the stop; no start goes out with it.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_STOP});
  }
}

TEST_F(TestTimers, TheGpsTestCopiesTheReceiversRecord) {
  // Works on a copy of the installed devices, so the noting lambdas from SetUp stay in place
  // beside the one replaced here.
  APP_DEVICES d = AppDevices();
  d.gpsSensitivity = [](GPS_SENSITIVITY* out) {
    *out = GPS_SENSITIVITY{};
    // Set in an otherwise zeroed record, so the 9 can only reach the factory data through this
    // call.
    out->satCount = 9;
    return true;
  };
  AppSetDevices(d);
  Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_GPS_SENSITIVITY);
  EXPECT_EQ(AppFactoryGpsSensitivity().satCount, 9);
}

TEST_F(TestTimers, InTestModeARecorderTimeOutStopsTheTestTimersInsteadOfRebooting) {
  for (const char* f : {"autoevent.txt", "randomevent.txt", "autopark.txt", "autostartstop.txt", "autorestart.txt",
                        "autoch.txt", "autoreset.txt", "autotouch.txt", "autoadas.txt"}) {
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses. Only autoadas.txt is given text; the others are empty and count by being there.
    Write(f, f == std::string("autoadas.txt") ? "3" : "");
  }
  AppStartOptionCheck();
  // An ASSERT, since without test mode the time-out below would take the reboot path and the
  // remaining checks would mean nothing.
  ASSERT_EQ(St().encoderTestMode, 1);
  app_test::MarkRecording(0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_RECORD_START_TIMEOUT), 0);
  EXPECT_EQ(request_.command, 0) << "no reboot";
  for (int t : {16, 17, 18, 19, 20, 21, 31, 32}) EXPECT_EQ(IsTimerStart(t), 0) << t;
  // Shows that chosen timers are stopped rather than all of them.
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_AUTO_LDWS), 1) << "the warnings' tests go on";
}

}  // namespace
}  // namespace options_test
