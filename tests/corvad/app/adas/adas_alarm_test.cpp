// The driver-assistance alarms on the manual clock: start, skip and
// replacement by kind, sounds and lights by the alarm settings, the 5-s
// end, refusals, and the stop and start that end every alarm.
#include <string>
#include <vector>

#include "app/adas/app_adas.h"
#include "app/ipc/app_records.h"
#include "app/record/app_record_ctrl.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "corvad/app/events/device_fakes.h"
#include "timer/timer.h"

namespace {

using app_test::MarkRecording;
using events_test::DeviceTest;
using events_test::Prompt;

struct Kind {
  int kind;
  int start;
  int endTimer;
  int led;
  int prompt;
  const char* name;  // in the log lines
};
const Kind kKinds[] = {
    {APP_ADAS_LDWS, APP_MSG_ID_UI_LDWS_LEFT, APP_TIMER_ID_LDWS_TIMEOUT, 16, 18, "LDWS"},
    {APP_ADAS_FCWS, APP_MSG_ID_UI_FCWS, APP_TIMER_ID_FCWS_TIMEOUT, 15, 17, "FCWS"},
    {APP_ADAS_STOP_GO, APP_MSG_ID_UI_STOP_GO, APP_TIMER_ID_STOP_GO_TIMEOUT, 17, 19, "STOP&GO"},
    {APP_ADAS_TLDS, APP_MSG_ID_UI_TLDS, APP_TIMER_ID_TLDS_TIMEOUT, 15, 189, "SIGNAL"},
    {APP_ADAS_RCWS, APP_MSG_ID_UI_RCWS, APP_TIMER_ID_RCWS_TIMEOUT, 15, 190, "RCWS"},
};

// The alarm settings of every kind, set by the test.
int g_audio = 1;
int g_led = 1;

class AdasAlarmTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_audio = 1;
    g_led = 1;
    saved_ = AppSetAdasSettings({[](int) { return g_audio; }, [](int) { return 1; }, [](int) { return g_led; }});
  }
  void TearDown() override {
    AppSetAdasSettings(saved_);
    DeviceTest::TearDown();
  }
  void Driving() {
    Fresh();
    MarkRecording(0);
  }
  // Moves the clock by ms and handles the expiries and end messages.
  void Pass(uint64_t ms) {
    Advance(ms);
    Pump();
  }
  APP_ADAS_SETTINGS saved_{};
};

TEST_F(AdasAlarmTest, EachKindSoundsItsPromptAheadOfTheQueueShowsItsLightAndEndsAfterFiveSeconds) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    Driving();
    Dispatch(k.start);
    EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, k.kind);
    EXPECT_EQ(F().prompts, (std::vector<Prompt>{{k.prompt, -1, -1, true}}));
    EXPECT_EQ(F().ledModes, std::vector<int>{k.led});
    EXPECT_EQ(IsTimerStart(k.endTimer), 1);
    Pass(4999);
    EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, k.kind);
    Pass(1);
    EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, 0);
    EXPECT_EQ(IsTimerStart(k.endTimer), 0);
    EXPECT_EQ(F().ledModes, (std::vector<int>{k.led, 5})) << "the drive recording's light again";
  }
}

TEST_F(AdasAlarmTest, TheAudioSettingChoosesVoiceRingOrBothAndAnythingElseIsSilent) {
  struct Case {
    int audio;
    std::vector<Prompt> prompts;
  };
  const std::vector<Case> cases = {
      {1, {{17, -1, -1, true}}}, {2, {{47, -1, -1, true}}}, {3, {{47, 17, -1, true}}}, {0, {}}, {4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    Driving();
    g_audio = c.audio;
    Dispatch(APP_MSG_ID_UI_FCWS);
    EXPECT_EQ(F().prompts, c.prompts);
    EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, APP_ADAS_FCWS);
  }
}

// The end gives the light back to what the recording shows; with the LED
// setting off the light is touched neither at the start nor at the end.
TEST_F(AdasAlarmTest, TheEndGivesTheLightBackByTheRunningEvent) {
  struct Case {
    int led;
    int eventStatus;
    std::vector<int> modes;
  };
  const std::vector<Case> cases = {
      {1, 0, {16, 5}}, {1, 1, {16, 8}}, {1, 2, {16, 12}}, {1, 3, {16, 10}}, {0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "led " << c.led << ", event " << c.eventStatus);
    Driving();
    g_led = c.led;
    Dispatch(APP_MSG_ID_UI_LDWS_RIGHT);
    GetBlackBoxAppInfo()->eventStatus = c.eventStatus;
    Pass(5000);
    EXPECT_EQ(F().ledModes, c.modes);
  }
}

// Every (active, new) pair: a repeat of the active kind is skipped and
// keeps its end; another kind kills the active one's end timer, whatever
// the kinds, so the replaced alarm never ends the new one early.
TEST_F(AdasAlarmTest, ARepeatIsSkippedAndAnotherKindReplacesTheActiveAlarmAndItsEnd) {
  for (const Kind& a : kKinds) {
    for (const Kind& n : kKinds) {
      SCOPED_TRACE(std::string(a.name) + " then " + n.name);
      Driving();
      Dispatch(a.start);
      Pass(2000);
      F().prompts.clear();
      log_->Clear();
      Dispatch(n.start);
      if (a.kind == n.kind) {
        EXPECT_TRUE(log_->Has(std::string("[ERROR] Already ") + a.name + " is started. repeat warning skip.\n"))
            << log_->Text();
        EXPECT_TRUE(F().prompts.empty());
        Pass(2999);
        EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, a.kind);
        Pass(1);
        EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, 0) << "the repeat does not extend the alarm";
        continue;
      }
      EXPECT_TRUE(log_->Has(std::string("[ERROR] Already ") + a.name + " is started. stop " + a.name + " and start " +
                            n.name + ".\n"))
          << log_->Text();
      EXPECT_EQ(IsTimerStart(a.endTimer), 0);
      EXPECT_EQ(IsTimerStart(n.endTimer), 1);
      EXPECT_EQ(F().prompts, (std::vector<Prompt>{{n.prompt, -1, -1, true}}));
      Pass(4999);
      EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, n.kind);
      EXPECT_EQ(F().ledModes, (std::vector<int>{a.led, n.led}));
      Pass(1);
      EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, 0);
    }
  }
}

TEST_F(AdasAlarmTest, WarningsAreRefusedWhileStoppedOrParked) {
  for (const Kind& k : kKinds) {
    for (int parked : {0, 1}) {
      SCOPED_TRACE(std::string(k.name) + (parked ? " parked" : " stopped"));
      Fresh();
      if (parked) MarkRecording(1);
      Dispatch(k.start);
      std::string line = parked ? std::string("[ERROR] Record mode is Park. park record did not support ") + k.name
                                : std::string("[ERROR] Already record is stopped. ") + k.name + " warning is cancel.";
      EXPECT_TRUE(log_->Has(line)) << log_->Text();
      EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, 0);
      EXPECT_TRUE(F().prompts.empty());
      EXPECT_TRUE(F().ledModes.empty());
      EXPECT_EQ(IsTimerStart(k.endTimer), 0);
    }
  }
}

// A stop or a start ends whichever alarm runs, with its end timer: no end
// comes later to turn the recording light on while nothing records.
TEST_F(AdasAlarmTest, AStopOrAStartEndsEveryAlarmAndItsTimer) {
  for (const Kind& k : kKinds) {
    for (bool stop : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (stop ? " stop" : " start"));
      Driving();
      Dispatch(k.start);
      if (stop) {
        AppRecordStop(0, 0, 0, 0);
      } else {
        AppRecordStart(1, 1);
      }
      EXPECT_EQ(IsTimerStart(k.endTimer), 0);
      if (stop) {
        EXPECT_EQ(GetBlackBoxAppInfo()->adasAlarm, 0);
      }
      F().ledModes.clear();
      Pass(5000);
      EXPECT_TRUE(F().ledModes.empty());
    }
  }
}

}  // namespace
