// Impact detection over the last 100 samples: warm-up, the event states
// and their timing, triggers, and what a disable keeps.
#include "drivers/gsensor_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using O = GsensorWindow::Outcome;

constexpr ACC kRest = {0, 0, 256};
constexpr int32_t kTrig[3] = {128, 128, 128};

// Pushes n copies of s; returns the outcomes.
std::vector<O> PushN(GsensorWindow& w, ACC s, int n, int64_t sec, const int32_t* trig = kTrig, int enable = 1) {
  std::vector<O> out;
  for (int i = 0; i < n; ++i) out.push_back(w.Push(s, trig, enable, sec));
  return out;
}

int CountOf(const std::vector<O>& v, O o) {
  int n = 0;
  for (O x : v) n += x == o;
  return n;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override { w.Clear(); }
  // A full window at rest, evaluated once.
  void Settle(int64_t sec = 100) {
    PushN(w, kRest, GsensorWindow::kSize, sec);
    ASSERT_EQ(w.Push(kRest, kTrig, 1, sec), O::kQuiet);
  }
  GsensorWindow w;
};

TEST_F(Window, NothingIsJudgedBeforeTheHundredAndFirstSample) {
  // Even a knock among the first hundred samples cannot fire before then.
  auto first = PushN(w, kRest, 50, 100);
  first.push_back(w.Push({300, 0, 256}, kTrig, 1, 100));
  auto rest = PushN(w, kRest, 49, 100);
  EXPECT_EQ(CountOf(first, O::kFilling) + CountOf(rest, O::kFilling), 100);
  EXPECT_EQ(w.Push(kRest, kTrig, 1, 100), O::kFirst) << "the knock is still in the window";
}

TEST_F(Window, AKnockFiresOnceThenCancelsUntilItLeavesTheWindow) {
  Settle();
  EXPECT_EQ(w.Push({200, 0, 256}, kTrig, 1, 100), O::kFirst);
  EXPECT_STREQ(w.Tag(), "Trig X--");
  EXPECT_EQ(w.Gap()[0], 200);
  // The knock stays in the window for 99 more samples: all Cancel.
  auto after = PushN(w, kRest, 99, 101);
  EXPECT_EQ(CountOf(after, O::kCancel), 99);
  // Out of the window: back to idle, and the next knock fires at once.
  EXPECT_EQ(w.Push(kRest, kTrig, 1, 101), O::kQuiet);
  EXPECT_EQ(w.State(), 0);
  EXPECT_EQ(w.Push({0, -200, 256}, kTrig, 1, 101), O::kFirst);
  EXPECT_STREQ(w.Tag(), "Trig -Y-");
}

TEST_F(Window, LastingShakeRepeatsEveryThreeSeconds) {
  Settle();
  ACC a = {0, 0, 256 + 150}, b = {0, 0, 256 - 150};
  EXPECT_EQ(w.Push(a, kTrig, 1, 100), O::kFirst);
  EXPECT_STREQ(w.Tag(), "Trig --Z");
  struct Step {
    int64_t sec;
    O expected;
  };
  // Deadline 103 after the first event, then 106.
  const Step steps[] = {{100, O::kCancel}, {102, O::kCancel}, {103, O::kRepeat}, {103, O::kCancel},
                        {105, O::kCancel}, {106, O::kRepeat}, {110, O::kRepeat}, {112, O::kCancel}};
  bool flip = false;
  for (const auto& s : steps) {
    flip = !flip;
    EXPECT_EQ(w.Push(flip ? b : a, kTrig, 1, s.sec), s.expected) << "second " << s.sec;
  }
}

TEST_F(Window, AGapEqualToItsTriggerTriggers) {
  struct Case {
    int32_t knock;
    O expected;
  };
  const Case cases[] = {{127, O::kQuiet}, {128, O::kFirst}, {-128, O::kFirst}, {511, O::kFirst}};
  for (const auto& c : cases) {
    w.Clear();
    PushN(w, kRest, GsensorWindow::kSize, 100);
    EXPECT_EQ(w.Push({0, c.knock, 256}, kTrig, 1, 100), c.expected) << c.knock;
  }
  // Each axis against its own trigger.
  w.Clear();
  PushN(w, kRest, GsensorWindow::kSize, 100);
  const int32_t uneven[3] = {500, 50, 500};
  EXPECT_EQ(w.Push({60, 60, 256 + 60}, uneven, 1, 100), O::kFirst);
  EXPECT_STREQ(w.Tag(), "Trig -Y-");
}

TEST_F(Window, EventsOffStillMeasureButNeverFire) {
  PushN(w, kRest, GsensorWindow::kSize, 100, kTrig, 0);
  EXPECT_EQ(w.Push({400, 0, 256}, kTrig, 0, 100), O::kUnarmed);
  EXPECT_EQ(w.Gap()[0], 400);
  EXPECT_EQ(w.State(), 0);
}

TEST_F(Window, ADisableEmptiesTheWindowButKeepsTheEventState) {
  Settle();
  ASSERT_EQ(w.Push({300, 0, 256}, kTrig, 1, 100), O::kFirst);
  w.Restart();
  // Refilled after the disable: the warm-up again, then still the old
  // event (state 1, deadline 103): Cancel, not a new First.
  auto refill = PushN(w, {300, 0, 256}, GsensorWindow::kSize - 1, 101);
  EXPECT_EQ(CountOf(refill, O::kFilling), GsensorWindow::kSize - 1);
  EXPECT_EQ(w.Push(kRest, kTrig, 1, 101), O::kFilling);
  EXPECT_EQ(w.Push(kRest, kTrig, 1, 101), O::kCancel);
  EXPECT_EQ(w.State(), 1);
}

TEST_F(Window, ExtremeSamplesGiveTheFullSpread) {
  PushN(w, {-512, -512, -512}, GsensorWindow::kSize, 100);
  EXPECT_EQ(w.Push({511, 511, 511}, kTrig, 1, 100), O::kFirst);
  EXPECT_EQ(w.Gap()[0], 1023);
  EXPECT_STREQ(w.Tag(), "Trig XYZ");
}

}  // namespace
