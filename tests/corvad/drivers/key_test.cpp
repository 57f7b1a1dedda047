// The keys: press timelines on the board's key lines, sampled one period
// at a time; the key table's limits and keyDisable; the kinds this board
// does not fit (repeat, slide, three-position, ADC) through the keys' rule.
#include "drivers/key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvad/drivers/posts.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using drv_test::Post;
using drv_test::TakePosts;

// In the expected parameters the low bits carry the key's code and the high ones the kind of
// report: 0x1000000 short, 0x2000000 long, 0x4000000 repeat, 0x8000000 release after a repeat. So
// 0x1000002 is a short press of key 2.
constexpr int kUp = KEY_MSG_UP;
constexpr int kDown = KEY_MSG_DOWN;

// The board's table: event 2 on line 200, microphone 8 on 199, Wi-Fi 16 on
// 201, pressed at level 0.
std::vector<INPUT_KEY> BoardKeys() {
  std::vector<INPUT_KEY> keys(3);
  const int codes[] = {2, 8, 16};
  const int lines[] = {200, 199, 201};
  for (int i = 0; i < 3; ++i) {
    keys[i].keyValue = codes[i];
    keys[i].keyGpio = lines[i];
    // No second line; the three-position test puts its select line here.
    keys[i].keyGpio2 = -1;
  }
  return keys;
}

// Drives a CKey over the simulated board without waiting for real time: a test sets line levels,
// calls Step() for one sample and takes the posts. key_ is declared last, so it is destroyed
// before the board and the log it works with.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    // The driver goes first, so that nothing it posts on its way out is left in the queue for the
    // next test.
    key_.reset();
    SystemMessageClear(0);
  }

  // A negative count means the whole table; an explicit 0 gives an empty one although keys has
  // entries. The returned reference is good only until the next Make() or the teardown, as key_
  // owns the driver.
  CKey& Make(const std::vector<INPUT_KEY>& keys, int count = -1) {
    key_ = std::make_unique<CKey>(4, "Key Driver", nullptr, count < 0 ? static_cast<int>(keys.size()) : count,
                                  keys.data());
    key_->Enable();
    key_->Begin();
    return *key_;
  }

  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  std::unique_ptr<CKey> key_;
};

// A press timeline per key, one character per sample: 'P' pressed, '.'
// released, 'b' pressed and released again between two samples.
struct Timeline {
  const char* name;
  std::string event;  // line 200
  std::string mic;    // line 199
  std::string wifi;   // line 201
  struct Expect {
    // Index of the sample whose Step() gave the post, counted from 0.
    int sample;
    Post post;
  };
  std::vector<Expect> expected;
};

// With 100 ms per sample, a long press is reported at index 15, the 16th sample, while the key is
// still held. Fifteen pressed samples are already enough: the release seen at index 15 gives the
// long report, not a short one. Anything shorter is reported on release, so "PPP." reports at
// index 3. Microphone and Wi-Fi held together give 0x20, a code of its own and not the two codes
// combined (8 | 16 = 0x18).
TEST_F(Keys, PressTimelinesGiveTheirReports) {
  const std::string p15(15, 'P'), p20(20, 'P'), none(22, '.');
  const std::vector<Timeline> cases = {
      {"one pressed sample", "P.", "..", "..", {{1, {kUp, 0x1000002}}}},
      {"short", "PPP.", "....", "....", {{3, {kUp, 0x1000002}}}},
      {"a press between two samples", ".b..", "....", "....", {}},
      {"long, nothing on release", p20 + "..", none, none, {{15, {kUp, 0x2000002}}}},
      {"released at exactly 1500 ms", p15 + "..", "", "", {{15, {kUp, 0x2000002}}}},
      {"the format combination", none, p20 + "..", p20 + "..", {{15, {kUp, 0x2000020}}}},
      {"the later key of the pair released short",
       none,
       p20 + "..",
       std::string(5, '.') + std::string(13, 'P'),
       {{15, {kUp, 0x2000020}}, {18, {kUp, 0x1000010}}}},
      {"the pair one after the other", none, p20 + "..", std::string(20, '.') + "PP", {{15, {kUp, 0x2000008}}}},
  };
  for (const Timeline& c : cases) {
    SCOPED_TRACE(c.name);
    CKey& key = Make(BoardKeys());
    // Empties the queue, so that only posts from this timeline's steps are counted.
    TakePosts();
    const std::string ev = c.event, mic = c.mic, wifi = c.wifi;
    std::vector<Timeline::Expect> got;
    // The event string sets the number of samples, so it must be as long as the longest timeline
    // of its case. The other two may be shorter, even empty, and read as released past their end.
    for (size_t s = 0; s < ev.size(); ++s) {
      const int lines[] = {200, 199, 201};
      const char states[] = {ev[s], s < mic.size() ? mic[s] : '.', s < wifi.size() ? wifi[s] : '.'};
      for (int i = 0; i < 3; ++i) {
        // Both edges happen before Step(), so the sample finds the line released; the case expects
        // no report because the press falls wholly between samples.
        if (states[i] == 'b') {
          board_->SetKey(lines[i], true);
          board_->SetKey(lines[i], false);
        } else {
          board_->SetKey(lines[i], states[i] == 'P');
        }
      }
      key.Step();
      for (const Post& p : TakePosts()) got.push_back({static_cast<int>(s), p});
    }
    // Must be an ASSERT: the loop below indexes both vectors by got's size.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sample, c.expected[i].sample) << i;
      EXPECT_EQ(got[i].post.id, c.expected[i].post.id) << i;
      EXPECT_EQ(got[i].post.param, c.expected[i].post.param) << std::hex << got[i].post.param;
    }
    // The board outlives the cases while the driver is made anew, so a key still held at the end,
    // as in the last case, would be pressed from the start of the next one.
    for (int line : {200, 199, 201}) board_->SetKey(line, false);
  }
  // The log gathers the lines of all cases above, so these checks do not depend on which case
  // wrote them.
  EXPECT_TRUE(log_.Has("[EVENT] Short Key(2, Up)\n"));
  EXPECT_TRUE(log_.Has("[EVENT] Long Key(2, Up)\n"));
  EXPECT_TRUE(log_.Has("[EVENT] Long Key(SD Format Key Pushed)\n"));
  EXPECT_TRUE(log_.Has("[EVENT] Short Key(10, Up)\n")) << "codes in hexadecimal";
  EXPECT_TRUE(log_.Has("\033[1m\033[31m-------------------------\n\033[0m")) << "25 dashes around a short press";
}

TEST_F(Keys, AKeyWithKeyDisableStopsTheDriverUntilEnabledAgain) {
  std::vector<INPUT_KEY> keys = BoardKeys();
  keys[0].keyDisable = 1;
  CKey& key = Make(keys);
  // One pressed and one released sample make a short press. The posts of both steps are returned
  // together, though the report comes with the second.
  auto press = [&] {
    board_->SetKey(200, true);
    key.Step();
    board_->SetKey(200, false);
    key.Step();
    return TakePosts();
  };
  EXPECT_EQ(press(), (std::vector<Post>{{kUp, 0x1000002}}));
  // The report itself still went out; the driver disabled itself along with it.
  EXPECT_EQ(key.IsEnable(), 0);
  EXPECT_TRUE(press().empty()) << "not sampled while disabled";
  key.Enable();
  EXPECT_EQ(press(), (std::vector<Post>{{kUp, 0x1000002}}));
}

TEST_F(Keys, TheTableIsCutToTenAndAnEmptyOneStartsNoThread) {
  std::vector<INPUT_KEY> twelve(12, BoardKeys()[0]);
  // A different bit per entry shows which ones survive: slots 0 to 9 keep 1 to 512, and 1 << 10
  // belongs to the first entry cut off.
  for (int i = 0; i < 12; ++i) twelve[i].keyValue = 1 << i;
  EXPECT_EQ(Make(twelve).KeyCount(), 10);
  EXPECT_TRUE(log_.Has("Key Overflow. Set Default Max:10\n"));
  EXPECT_EQ(key_->GetIndexByKeyValue(1 << 9), 9);
  EXPECT_EQ(key_->GetIndexByKeyValue(1 << 10), -1);

  // The entries are there but the count is 0, so it is the count that decides. Make() still calls
  // Enable(), which is then refused with the second log line.
  Make(BoardKeys(), 0);
  EXPECT_TRUE(log_.Has("Key Drv Disable. Max:0\n"));
  EXPECT_TRUE(log_.Has("thread enable error - already destroy\n"));
  EXPECT_EQ(key_->IsEnable(), 0);
}

TEST_F(Keys, AKeyWithoutItsLineNeverReports) {
  std::vector<INPUT_KEY> keys = BoardKeys();
  keys[0].keyGpio = 150;  // not a line of this board
  CKey& key = Make(keys);
  EXPECT_EQ(key.GetHWKeyStatus(0), 1) << "reads released";
  // Twenty samples are past the 16 a long press needs, so a line wrongly read as pressed would
  // show up here.
  for (int s = 0; s < 20; ++s) key.Step();
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(Keys, AThreePositionSwitchReadsItsInputThroughTheSelectLine) {
  std::vector<INPUT_KEY> keys = BoardKeys();
  keys[0].keyType = KEY_TYPE_3STEP;
  keys[0].keyGpio2 = 205;  // a line the board has, as the select output
  CKey& key = Make(keys);
  EXPECT_EQ(board_->GpioDirection(205), "out");
  // The input is set to a fixed level that does not follow the select line, so only the results 0
  // and 1 are reached here. The third position, -1, is scripted in the KeyRules test further down.
  board_->SetGpioInput(200, 1);
  EXPECT_EQ(key.Get3StepHWKeyStatus(0), 0);
  board_->SetGpioInput(200, 0);
  EXPECT_EQ(key.Get3StepHWKeyStatus(0), 1) << "the input stays low with the select line low";
  EXPECT_EQ(board_->Gpio(205), 1) << "the select line is driven back high";
}

// Readings scripted per slot and sample, for the kinds this board lacks.
class Script : public KeyReadings {
 public:
  int Button(int slot) override { return button[slot]; }
  int ThreeStep(int slot) override { return threeStep[slot]; }
  // 1 is released for an ordinary button, so slots a test does not touch stay quiet. The list has
  // to grow with KEY_MAX: elements without an initialiser become 0, which reads as pressed.
  int button[KEY_MAX] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int threeStep[KEY_MAX] = {};
};

// Runs the rules for a number of samples with unchanged readings and gathers the reports. The
// rules keep their counters between calls, so consecutive calls continue one timeline and their
// order matters.
std::vector<Post> Sample(KeyRules& rules, Script& s, int samples, int adc = 0) {
  std::vector<Post> out;
  for (int i = 0; i < samples; ++i) {
    for (const KeyReport& r : rules.Cycle(s, adc)) out.push_back({r.message, r.param});
  }
  return out;
}

TEST(KeyRulesTest, ARepeatKeyGoesDownThenRepeatsEvery600MsAndIsReleased) {
  INPUT_KEY k{};
  k.keyValue = 4;
  k.keyRepeat = 1;
  KeyRules rules(&k, 1, 100);
  Script s;
  s.button[0] = 0;
  std::vector<Post> held = Sample(rules, s, 15);
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kDown, 0x2000004}})) << "the 16th pressed sample";
  EXPECT_TRUE(Sample(rules, s, 5).empty());
  // Five silent samples and a report on the sixth: 6 x 100 ms is the 600 ms repeat.
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kDown, 0x4000004}}));
  EXPECT_TRUE(Sample(rules, s, 5).empty());
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kDown, 0x4000004}}));
  s.button[0] = 1;
  // Two samples but one report: the release is told once. It has its own kind, so it is not taken
  // for a short press.
  EXPECT_EQ(Sample(rules, s, 2), (std::vector<Post>{{kUp, 0x8000004}}));
}

TEST(KeyRulesTest, ASlideSwitchReportsEachTimeItReachesItsActivePosition) {
  INPUT_KEY k{};
  k.keyValue = 32;
  k.keyType = KEY_TYPE_SLIDE;
  k.keyActive = 1;
  KeyRules rules(&k, 1, 100);
  Script s;
  // Starts away from the active level 1, so that the next change is a real arrival.
  s.button[0] = 0;
  EXPECT_TRUE(Sample(rules, s, 3).empty());
  s.button[0] = 1;
  EXPECT_EQ(Sample(rules, s, 5), (std::vector<Post>{{kUp, 0x2000020}})) << "once while it stays";
  s.button[0] = 0;
  EXPECT_TRUE(Sample(rules, s, 2).empty()) << "nothing when it leaves";
  s.button[0] = 1;
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kUp, 0x2000020}}));
}

TEST(KeyRulesTest, AThreePositionSwitchReportsItsThirdPositionAfterASecondOnlyTheFirstTime) {
  INPUT_KEY k{};
  k.keyValue = 64;
  k.keyValue2 = 128;
  k.keyType = KEY_TYPE_3STEP;
  k.keyActive = 1;
  KeyRules rules(&k, 1, 100);
  Script s;
  s.threeStep[0] = 1;
  // Position 1 reports keyValue (64 = 0x40), and position -1 below reports keyValue2 (128 = 0x80).
  // Three samples give one report, as only the arrival counts.
  EXPECT_EQ(Sample(rules, s, 3), (std::vector<Post>{{kUp, 0x2000040}}));
  s.threeStep[0] = 0;  // the middle position, on the way to the third
  EXPECT_TRUE(Sample(rules, s, 1).empty());
  s.threeStep[0] = -1;
  // The first entry waits: ten samples of 100 ms stay silent and the eleventh reports. The wait is
  // not repeated on the later entry below, which reports on its first sample.
  EXPECT_TRUE(Sample(rules, s, 10).empty()) << "1000 ms counted first";
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kUp, 0x2000080}}));
  EXPECT_TRUE(Sample(rules, s, 3).empty());
  s.threeStep[0] = 0;
  EXPECT_TRUE(Sample(rules, s, 1).empty());
  s.threeStep[0] = -1;
  EXPECT_EQ(Sample(rules, s, 1), (std::vector<Post>{{kUp, 0x2000080}})) << "at once on a later entry";
}

TEST(KeyRulesTest, AnAdcButtonIsPressedInsideItsWindow) {
  INPUT_KEY k{};
  k.keyValue = 2;
  k.keyType = KEY_TYPE_ADC;
  k.keyAdcMin = 100;
  k.keyAdcMax = 200;
  KeyRules rules(&k, 1, 100);
  Script s;
  // 201 lies just above the window and is no press. 100, the lower limit, belongs to it, and
  // leaving to 99 ends a press of three samples, reported as short. The script's button reading
  // stays at released throughout, so the press comes from the adc value alone.
  EXPECT_TRUE(Sample(rules, s, 3, 201).empty());
  EXPECT_TRUE(Sample(rules, s, 3, 100).empty());
  EXPECT_EQ(Sample(rules, s, 1, 99), (std::vector<Post>{{kUp, 0x1000002}}));
}

}  // namespace
