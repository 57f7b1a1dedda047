// The CO2 sensor's reports and the announcements of its levels while
// driving, on the manual clock.
#include <vector>

#include "app/ipc/app_records.h"
#include "app/record/app_record_ctrl.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "device_fakes.h"
#include "timer/timer.h"

namespace {

using app_test::MarkRecording;
using events_test::DeviceTest;

constexpr int kCycle = APP_TIMER_ID_CO2_CYCLE_TIMEOUT;

class Co2Test : public DeviceTest {
 protected:
  // Announcements running, as after the first expiry of timer 34.
  void Announcing(int level) {
    Fresh();
    MarkRecording(0);
    AppGetState()->co2SensorTimeOut = 1;
    F().co2 = CO2_SENSOR_INFO{900, 2, level, 1200, 400};
  }
  // The cycle's period: silent until then, the level's prompt at it.
  void ExpectCycle(int periodMs, int prompt) {
    F().prompts.clear();
    Advance(static_cast<uint64_t>(periodMs) - 1);
    Pump();
    EXPECT_TRUE(F().prompts.empty());
    Advance(1);
    Pump();
    EXPECT_EQ(PromptIds(), std::vector<int>{prompt});
  }
};

TEST_F(Co2Test, EachLevelHasItsPromptAndRepeatPeriodAndGoodAirEndsTheCycle) {
  struct Case {
    int level;
    int param;  // 0 a new level, else a repeat
    std::vector<int> prompts;
    int periodMs;  // 0: no cycle
    int cyclePrompt;
  };
  const std::vector<Case> cases = {
      {2, 0, {97}, 1800000, 97}, {3, 0, {98}, 1200000, 98}, {4, 0, {98}, 600000, 98},
      {2, 1, {}, 1800000, 97},   {4, 7, {}, 600000, 98},    {1, 0, {}, 0, 0},
      {1, 1, {}, 0, 0},          {0, 0, {}, 0, 0},          {5, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", param " << c.param);
    Announcing(c.level);
    StartTimer(kCycle, 1000);  // a cycle of an earlier level
    Dispatch(APP_MSG_ID_UI_CO2_SENSOR_UPDATE, c.param);
    EXPECT_EQ(GetBlackBoxAppInfo()->co2.level, c.level);
    EXPECT_EQ(GetBlackBoxAppInfo()->co2.ppm, 900);
    EXPECT_EQ(PromptIds(), c.prompts);
    EXPECT_EQ(IsTimerStart(kCycle), c.periodMs > 0 ? 1 : 0);
    bool error = c.level < 1 || c.level > 4;
    EXPECT_EQ(log_->Has("APP_MSG_ID_UI_CO2_SENSOR_UPDATE ERR: " + std::to_string(c.level)), error) << log_->Text();
    if (c.periodMs > 0) ExpectCycle(c.periodMs, c.cyclePrompt);
  }
}

TEST_F(Co2Test, LevelsAreAnnouncedOnlyWhileTheAnnouncementsRun) {
  Announcing(3);
  AppGetState()->co2SensorTimeOut = 0;
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_UPDATE, 0);
  EXPECT_TRUE(F().prompts.empty());
  EXPECT_EQ(IsTimerStart(kCycle), 0);
  // Running, then parked: the cycle says nothing.
  AppGetState()->co2SensorTimeOut = 1;
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_UPDATE, 0);
  GetBlackBoxAppInfo()->recordMode = 1;
  F().prompts.clear();
  Advance(1200000);
  Pump();
  EXPECT_TRUE(F().prompts.empty());
}

// A high level first, then good air: a 20-minute cycle with its prompt,
// then no cycle and no prompt.
TEST_F(Co2Test, AHighLevelThenGoodAirStopsTheCycle) {
  Announcing(3);
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_UPDATE, 0);
  EXPECT_EQ(PromptIds(), std::vector<int>{98});
  F().co2.level = 1;
  F().prompts.clear();
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_UPDATE, 0);
  EXPECT_EQ(IsTimerStart(kCycle), 0);
  Advance(1200000);
  Pump();
  EXPECT_TRUE(F().prompts.empty());
}

// The drive start arms timer 34; its one expiry starts the announcements
// with the level of that moment. Parked it starts nothing.
TEST_F(Co2Test, TheFirstSecondOfADriveStartsTheAnnouncements) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Fresh();
    F().co2 = CO2_SENSOR_INFO{1500, 2, 4, 1500, 400};
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    info->recordMode = mode;
    StartTimer(APP_TIMER_ID_CO2_START_TIMEOUT, 1000);
    Advance(1000);
    Pump();
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_CO2_START_TIMEOUT), 0) << "once";
    EXPECT_EQ(AppGetState()->co2SensorTimeOut, mode == 0 ? 1 : 0);
    EXPECT_EQ(PromptIds(), mode == 0 ? std::vector<int>{98} : std::vector<int>{});
    EXPECT_EQ(IsTimerStart(kCycle), mode == 0 ? 1 : 0);
    if (mode == 0) ExpectCycle(600000, 98);
  }
}

TEST_F(Co2Test, TheReadyAndDisconnectPromptsPlayOncePerDrive) {
  MarkRecording(0);
  AppGetRecordInfo()->recordStatus = 1;
  F().co2 = CO2_SENSOR_INFO{0, 1, 0, 0, 0};
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_READY);
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_READY);
  EXPECT_EQ(PromptIds(), std::vector<int>{95});
  EXPECT_EQ(GetBlackBoxAppInfo()->co2.state, 1);
  F().co2 = CO2_SENSOR_INFO{};
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_POWEROFF);
  EXPECT_EQ(PromptIds(), std::vector<int>{95}) << "the sensor's power-off says nothing";
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_DISCONNECT);
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_DISCONNECT);
  EXPECT_EQ(PromptIds(), (std::vector<int>{95, 96}));
  EXPECT_EQ(AppGetState()->co2ReadyAnnounced, 0);
  // Not recording: no ready prompt.
  GetBlackBoxAppInfo()->recordStatus = 0;
  F().co2 = CO2_SENSOR_INFO{700, 2, 1, 700, 700};
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_READY);
  Dispatch(APP_MSG_ID_UI_CO2_SENSOR_CONNECT);
  EXPECT_EQ(PromptIds(), (std::vector<int>{95, 96}));
  EXPECT_EQ(GetBlackBoxAppInfo()->co2.ppm, 700);
}

}  // namespace
