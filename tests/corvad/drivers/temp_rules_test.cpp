// The temperature monitor's step machine, cycle by cycle without waiting:
// the warm-up, the strict thresholds, display off, heat power-off and the
// way back, events switched off, the reset request and rules switched off.
#include <gtest/gtest.h>

#include "drivers/temp_rules.h"

namespace {

class Rig {
 public:
  explicit Rig(bool events = true) {
    t.events = events ? 1 : 0;
    // The warm-up: ten readings 20 ms apart, valid from the eleventh.
    for (int i = 0; i < 10; ++i) t.Cycle(45, 20, true);
    EXPECT_EQ(t.valid.load(), 0);
    t.Cycle(45, 20, true);
    EXPECT_EQ(t.valid.load(), 1);
    EXPECT_EQ(t.period.load(), 1000);
  }
  // Seconds at one temperature (the average follows after ten readings).
  unsigned Hold(int celsius, int seconds) {
    unsigned all = 0;
    for (int i = 0; i < seconds; ++i) all |= t.Cycle(celsius, 1000, true);
    return all;
  }
  TempRules t;
};

TEST(TempRules, ThresholdsAreStrictAndWaitAMinute) {
  struct Case {
    const char* name;
    int from;      // the step reached first (via 71 or 96 °C)
    int celsius;
    int seconds;
    unsigned posts;
    int step;
  } cases[] = {
      {"exactly 70 never switches the display off", 0, 70, 300, 0, 0},
      {"71 for a minute switches it off", 0, 71, 71, TempRules::kPostLcdOff, 1},
      {"71 for less than a minute after the average", 0, 71, 69, 0, 0},
      {"exactly 65 never returns to normal", 1, 65, 300, 0, 1},
      {"64 for a minute returns to normal", 1, 64, 71, TempRules::kPostClear, 0},
      {"96 for a minute: display off and power off at once", 0, 96, 71,
       TempRules::kPostLcdOff | TempRules::kPostPowerOff, 4},
      {"after a heat power-off only the way back runs", 4, 80, 300, 0, 4},
      {"below 60 for a minute powers on", 4, 59, 71, TempRules::kPostPowerOn, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.from == 1) {
      ASSERT_EQ(rig.Hold(71, 80), TempRules::kPostLcdOff);
    }
    if (c.from == 4) {
      ASSERT_NE(rig.Hold(96, 80) & TempRules::kPostPowerOff, 0u);
    }
    ASSERT_EQ(rig.t.Step(), c.from);
    EXPECT_EQ(rig.Hold(c.celsius, c.seconds), c.posts);
    EXPECT_EQ(rig.t.Step(), c.step);
  }
}

TEST(TempRules, WithEventsOffHeatEndsSilentlyInStepThree) {
  Rig rig(false);
  EXPECT_EQ(rig.Hold(96, 80), 0u);
  EXPECT_EQ(rig.t.Step(), TempRules::kHotEventsOff);
  // Events switched on: the reset keeps step 3 and starts the wait again.
  rig.t.events = 1;
  rig.t.resetRequest = 1;
  EXPECT_EQ(rig.Hold(96, 60), 0u);
  EXPECT_EQ(rig.t.Step(), TempRules::kHotEventsOff);
  EXPECT_EQ(rig.Hold(96, 2), TempRules::kPostPowerOff) << "from step 3 no display-off post";
  EXPECT_EQ(rig.t.Step(), TempRules::kPowerOff);
}

TEST(TempRules, AResetFromAHeatPowerOffLetsItPowerOffAgainOrCoolDown) {
  for (int celsius : {96, 50}) {
    SCOPED_TRACE(celsius);
    Rig rig;
    ASSERT_NE(rig.Hold(96, 80) & TempRules::kPostPowerOff, 0u);
    rig.t.resetRequest = 1;  // SetEventGenerate
    rig.Hold(celsius, 1);
    EXPECT_EQ(rig.t.Step(), TempRules::kHotEventsOff);
    unsigned posts = rig.Hold(celsius, 80);
    EXPECT_EQ(posts, celsius == 96 ? TempRules::kPostPowerOff : TempRules::kPostClear);
    EXPECT_EQ(rig.t.Step(), celsius == 96 ? TempRules::kPowerOff : TempRules::kNormal);
  }
}

TEST(TempRules, AThresholdOfZeroSwitchesItsRuleOff) {
  Rig rig;
  TEMP_INFO info = kTempInfoDefaults;
  info.powerOff = 0;
  rig.t.SetLimits(info);
  EXPECT_EQ(rig.Hold(120, 300), TempRules::kPostLcdOff) << "the display rule still runs";
  EXPECT_EQ(rig.t.Step(), 1);
}

TEST(TempRules, TheAverageRunsWhileDisabledTheStepsDoNot) {
  Rig rig;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rig.t.Cycle(99, 1000, false), 0u);
  EXPECT_EQ(rig.t.average.load(), 99);
  EXPECT_EQ(rig.t.Step(), 0);
  EXPECT_EQ(rig.t.Cycle(-5, 1000, false), 0u);
  EXPECT_EQ(rig.t.average.load(), 89) << "a negative reading counts as 0";
}

}  // namespace
