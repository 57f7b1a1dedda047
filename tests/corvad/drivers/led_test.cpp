// The lights: each status mode's pattern, the parking light's dimming in
// park with its override, and the driver on the board's lines and dimming
// node, stepped one period at a time.
#include "drivers/led.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using Lights = std::vector<int>;  // microphone (5), recording (6), Wi-Fi (7)

// Each list is in the order microphone, recording, Wi-Fi.
struct Steps {
  Lights first, second;  // after the first and the second blink step
};

// Two blink steps of a mode from the thread's start (phase 1).
Steps TwoSteps(int mode, int mic, int wifi) {
  LedRules rules(100);
  // The phase is inverted before it is shown, so starting from 1 the first blink step shows 0:
  // blinking lights begin dark and come on in the second step.
  rules.Reset(1);
  LedStatus s{mode, mic, wifi, 1, 0, 1};
  Steps out;
  for (Lights* l : {&out.first, &out.second}) {
    LedStep step;
    // Five cycles of 100 ms make one blink step. The loop stops at the cycle that sets the lights,
    // and the second pass goes on from there with the same rules object.
    for (int i = 0; i < 5 && !step.setLights; ++i) step = rules.Cycle(s, true);
    EXPECT_TRUE(step.setLights) << "a blink step every 500 ms";
    *l = Lights(step.lights, step.lights + LED_LIGHTS);
  }
  return out;
}

TEST(LedRulesTest, EachStatusModeShowsItsPattern) {
  struct Case {
    int mode, mic, wifi;
    Steps want;
  };
  // Lights that differ between the two lists blink. In mode 8 the microphone and Wi-Fi lights hold
  // their status while the recording light goes 0, 1; in mode 27 the recording light alternates
  // with the microphone light. Modes 7, 30 and -1 share one pattern, the microphone light alone,
  // whatever the statuses are.
  const Case cases[] = {
      {0, 1, 1, {{0, 0, 0}, {0, 0, 0}}},  {1, 0, 0, {{1, 1, 1}, {1, 1, 1}}},  {3, 0, 0, {{1, 1, 1}, {1, 1, 1}}},
      {2, 0, 0, {{0, 0, 0}, {1, 1, 1}}},  {4, 1, 1, {{0, 0, 0}, {0, 0, 0}}},  {5, 0, 1, {{0, 1, 1}, {0, 1, 1}}},
      {5, 2, 0, {{1, 1, 0}, {1, 1, 0}}},  // a status of 2 counts as on
      {6, 1, 1, {{1, 0, 1}, {1, 0, 1}}},  {8, 1, 0, {{1, 0, 0}, {1, 1, 0}}},  {17, 0, 1, {{0, 0, 1}, {0, 1, 1}}},
      {19, 0, 1, {{0, 0, 1}, {1, 1, 1}}}, {22, 1, 1, {{0, 0, 0}, {1, 1, 1}}}, {25, 1, 1, {{0, 0, 0}, {0, 1, 1}}},
      {27, 1, 1, {{0, 1, 1}, {1, 0, 0}}}, {7, 0, 1, {{1, 0, 0}, {1, 0, 0}}},  {30, 0, 1, {{1, 0, 0}, {1, 0, 0}}},
      {-1, 0, 1, {{1, 0, 0}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    Steps got = TwoSteps(c.mode, c.mic, c.wifi);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.second, c.want.second);
  }
}

TEST(LedRulesTest, ModeFiveInvertsThePhaseWithoutShowingIt) {
  LedRules rules(100);
  rules.Reset(1);
  auto step = [&](int mode) {
    LedStep s;
    // The fifth cycle is the blink step, so s ends up holding the lights that step set.
    for (int i = 0; i < 5; ++i) s = rules.Cycle({mode, 0, 0, 1, 0, 1}, true);
    return s.lights[1];
  };
  step(5);                // phase 1 -> 0
  // From a fresh start mode 8 shows 0 first, as in the table above. Getting 1 here proves that
  // mode 5 moved the phase on, although its own lights stay steady.
  EXPECT_EQ(step(8), 1);  // and 0 -> 1 for the event
}

// Steps a CLed by hand over the simulated board, one Cycles() count being 100 ms. Setters take
// effect on the lines only at a blink step, so the tests mostly move on in fives. led_ comes last,
// so it is destroyed before the board.
class Leds : public ::testing::Test {
 protected:
  CLed& Make() {
    led_ = std::make_unique<CLed>(5, "Led Driver");
    led_->Enable();
    led_->Begin();
    return *led_;
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) led_->Step();
  }
  // Line numbers are not in light order: 204 is the microphone, 205 recording, 203 Wi-Fi, arranged
  // here to match Lights.
  Lights OnBoard() { return {board_->Gpio(204), board_->Gpio(205), board_->Gpio(203)}; }
  // The whole history of values written to the dimming node, not just the present one; its size
  // tells whether a step wrote anything.
  std::vector<std::string> Tokens() { return board_->DimmingTokens(); }

  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  std::unique_ptr<CLed> led_;
};

TEST_F(Leds, ANewModeShowsOnTheLinesAtTheNextBlinkStep) {
  CLed& led = Make();
  EXPECT_EQ(board_->GpioDirection(205), "out");
  led.SetMicStatus(0);
  led.SetWifiStatus(1);
  led.SetStatusMode(5);
  Cycles(4);
  EXPECT_EQ(OnBoard(), (Lights{0, 0, 0})) << "not before the step";
  Cycles(1);
  EXPECT_EQ(OnBoard(), (Lights{0, 1, 1}));
  led.SetStatusMode(7);
  Cycles(5);
  EXPECT_EQ(OnBoard(), (Lights{1, 0, 0}));
  EXPECT_TRUE(log_.Has("SetStatusMode - 7\n"));
}

TEST_F(Leds, AParkEventOverridesTheDimmingWhileTheSecurityLightIsOn) {
  CLed& led = Make();
  EXPECT_EQ(Tokens(), (std::vector<std::string>{"7"})) << "the start";
  led.SetSecurityMode(1);
  led.SetRecordMode(1);
  led.SetStatusMode(6);
  Cycles(5);
  EXPECT_EQ(Tokens(), (std::vector<std::string>{"7", "5", "5"}));
  led.SetStatusMode(8);  // an impact while parked
  Cycles(5);
  EXPECT_EQ(Tokens().back(), "10") << "at its first blink step";
  EXPECT_EQ(board_->Gpio(205), 0);
  Cycles(5);
  EXPECT_EQ(board_->Gpio(205), 1) << "blinking";
  led.SetStatusMode(6);  // the event's end
  Cycles(5);
  EXPECT_EQ(Tokens().back(), "5");
  // 7, 5, 5, 10, 5: the override was written once, and the five blinking cycles in between added
  // nothing.
  EXPECT_EQ(Tokens().size(), 5u);
}

TEST_F(Leds, TheOverrideEndsByItselfAfterThreeSeconds) {
  CLed& led = Make();
  led.SetSecurityMode(2);
  led.SetRecordMode(1);
  led.SetStatusMode(8);
  Cycles(5);
  ASSERT_EQ(Tokens().back(), "10");
  led.SetStatusMode(7);  // leaves the dimming as it is
  // Taken after the mode change, so that only what the cycles below write is counted.
  size_t before = Tokens().size();
  Cycles(28);
  EXPECT_EQ(Tokens().size(), before) << "still overridden";
  // 28 cycles are 2.8 s without a write; the one that restores 5 falls within the next two, at
  // about 3 s.
  Cycles(2);
  EXPECT_EQ(Tokens().size(), before + 1);
  EXPECT_EQ(Tokens().back(), "5");
}

TEST_F(Leds, WithTheSecurityLightOffTheThreadWritesNoDimming) {
  CLed& led = Make();
  led.SetSecurityMode(0);
  EXPECT_EQ(Tokens().back(), "7") << "at once";
  led.SetRecordMode(1);
  led.SetStatusMode(8);
  size_t before = Tokens().size();
  Cycles(10);
  // The impact mode is accepted, as the last check shows, but neither the 10 of an override nor
  // any other value is written.
  EXPECT_EQ(Tokens().size(), before);
  EXPECT_EQ(led.GetStatusMode(), 8);
}

TEST_F(Leds, DisabledTheLightsKeepTheirState) {
  CLed& led = Make();
  led.SetStatusMode(3);
  Cycles(5);
  led.Disable();
  led.SetStatusMode(0);
  Cycles(10);
  EXPECT_EQ(OnBoard(), (Lights{1, 1, 1}));
  led.Enable();
  // One cycle is enough: the ten disabled ones already counted 1000 ms, more than the 500 ms of a
  // blink step, so mode 0 shows at once.
  Cycles(1);
  EXPECT_EQ(OnBoard(), (Lights{0, 0, 0})) << "the time counted while disabled";
}

TEST_F(Leds, AMissingOrUnopenableDimmingNodeIsLeftAlone) {
  ASSERT_EQ(::unlink(board_->Path(CLed::kDimmingNode).c_str()), 0);
  Make().SetSecurityMode(1);
  EXPECT_TRUE(log_.Has("LED0 type is 0(/sys/devices/platform/led_dimming/mode)\n"));
  EXPECT_TRUE(log_.Has("LEDDimmingMode: index: 0, mode: 5\n"));
  // The driver must not create the node when it is absent.
  EXPECT_FALSE(board_->HasNode(CLed::kDimmingNode));

  // The first driver is gone before the node's path changes from missing to a directory, so the
  // second one alone meets it.
  led_.reset();
  ASSERT_EQ(::mkdir(board_->Path(CLed::kDimmingNode).c_str(), 0755), 0);  // exists, cannot be opened
  Make().SetSecurityMode(1);
  EXPECT_TRUE(log_.Has("LED0 file(/sys/devices/platform/led_dimming/mode) open error.\n"));
  EXPECT_TRUE(Tokens().empty());
}

// The one test here with the real thread, as no StepThreadsByHand is set up. The board is declared
// before the driver and so outlives it.
TEST(LedThread, StoppingTheThreadSwitchesTheLightsOff) {
  bb::sim::TempBoard board;
  CLed led(5, "Led Driver");
  led.Enable();
  led.SetStatusMode(3);
  // Mode 3 lights come on only at a blink step, so they are waited for; without this the zeros
  // below would also hold for lights that were never on.
  ASSERT_TRUE(bbtest::Eventually([&] { return board->Gpio(205) == 1 && board->Gpio(203) == 1; }));
  led.Exit();
  // Read straight after Exit() with no waiting, so the lights must be off by the time it returns.
  EXPECT_EQ(board->Gpio(204), 0);
  EXPECT_EQ(board->Gpio(205), 0);
  EXPECT_EQ(board->Gpio(203), 0);
}

}  // namespace
