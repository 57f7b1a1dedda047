// The live view's immediate drawers: status icons and bar, the status line,
// the live area, the screen savers' faces, values and pushes, the banners,
// the park-event notice and the calibration pictures.
#include <cstring>
#include <ctime>

#include "builder_fixture.h"
#include "builders/live_windows.h"

namespace {

using namespace corvistest;
using ::testing::ElementsAre;

// Runs one table over drawers that share a signature, with the second argument at 0 and push at 1.
// A drawn state must decode exactly one picture, show it in its place and push exactly that
// rectangle. A state with image -1 must leave both records empty, so its rect is not looked at.
TEST_F(BuilderTest, StatusIconsDrawByStateAndNothingOutsideTheirTable) {
  struct Case {
    void (*draw)(SDL_Surface*, int, int, int);
    int state, image;  // -1: nothing
    UI_RECT rect;
  };
  // GuiComLiveRecordIcon takes one argument more than the other drawers, so this lambda fixes it
  // at 0. It captures nothing, which is what lets it convert to the plain function pointer in
  // Case.
  auto record = [](SDL_Surface* s, int mode, int state, int push) { GuiComLiveRecordIcon(s, mode, state, 0, push); };
  const Case cases[] = {
      {GuiComLiveWarningIcon, 1, 21, Area(332, 297, 22, 20)}, {GuiComLiveWarningIcon, 2, -1, Area(332, 297, 22, 20)},
      {GuiComLiveOBDIcon, 0, 22, Area(332, 297, 22, 20)},     {GuiComLiveWifiIcon, 1, 25, Area(332, 297, 22, 20)},
      {GuiComLiveGPSIcon, 0, 10, Area(360, 297, 20, 20)},     {GuiComLiveGPSIcon, 1, 8, Area(360, 297, 20, 20)},
      {GuiComLiveGPSIcon, 2, 9, Area(360, 297, 20, 20)},      {GuiComLiveGPSIcon, -1, -1, Area(360, 297, 20, 20)},
      {GuiComLiveRearCamIcon, 1, 7, Area(386, 297, 30, 20)},  {GuiComLiveMicIcon, 0, 11, Area(420, 297, 21, 20)},
      {record, 0, 13, Area(443, 297, 28, 20)},               {record, 7, 13, Area(443, 297, 28, 20)},
      {record, 3, 16, Area(443, 297, 28, 20)},               {record, 6, 19, Area(443, 297, 28, 20)},
  };
  for (const Case& c : cases) {
    // The fixture's records grow from call to call, so without this the one-push check would fail
    // from the second drawn case on.
    Forget();
    c.draw(surface(), 0, c.state, 1);
    if (c.image < 0) {
      EXPECT_TRUE(decoded_.empty()) << c.state;
      EXPECT_TRUE(pushes_.empty()) << c.state;
      continue;
    }
    EXPECT_THAT(Decoded(), ElementsAre(c.image)) << c.state;
    // Sampling one pixel inside the corner ties the picture to its place, which the decode list
    // alone does not show.
    EXPECT_EQ(At(c.rect.x + 1, c.rect.y + 1), Resource(c.image).colour);
    ASSERT_EQ(pushes_.size(), 1u);
    EXPECT_EQ(pushes_[0], c.rect);
  }
}

// The bar decodes its seven pictures in a fixed order whether or not it pushes. States pick
// pictures as in the single icons: gpsState 2 gives 9, rearConnect 1 gives 7, and recordIcon 2
// gives 15, between 13 for 0 and 16 for 3. With push set, one rectangle covers the whole strip
// instead of one for each icon.
TEST_F(BuilderTest, TheStatusBarPushesOnceAndOnlyWhenAsked) {
  LIVE_ICON_INFO info{};
  info.recordIcon = 2, info.voiceRecord = 1, info.rearConnect = 1, info.gpsState = 2, info.adasOn = 0;
  GuiComLiveTitleBarAllIcon(surface(), 0, info);
  EXPECT_TRUE(pushes_.empty());
  EXPECT_THAT(Decoded(), ElementsAre(4, 5, 20, 9, 7, 12, 15));
  info.push = 1;
  Forget();
  GuiComLiveTitleBarAllIcon(surface(), 0, info);
  EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(0, 295, 480, 25)});
}

TEST_F(BuilderTest, TheLiveAreaIsBlackGreyOrTransparent) {
  GuiComLiveOnOff(surface(), 0, 1, 0, 0, 480, 295, 0);
  EXPECT_EQ(At(10, 10), 0x000000u);
  // At() does not tell opaque black from transparent black, so the alpha is checked on its own.
  EXPECT_EQ(Alpha(10, 10), 0xffu);
  EXPECT_TRUE(pushes_.empty());
  GuiComLiveOnOff(surface(), 1, 3, 0, 0, 480, 295, 0);
  EXPECT_EQ(At(10, 10), Colour(13));
  EXPECT_EQ(pushes_.size(), 1u);  // at once, even without the push flag
  // The records are not cleared between the three calls, so the push count runs 0, 1, 2 and this
  // call accounts for the second.
  GuiComLiveOnOff(surface(), 1, 0, 0, 0, 480, 295, 1);
  EXPECT_EQ(Alpha(10, 10), 0u);
  EXPECT_EQ(pushes_.size(), 2u);
}

class StatusLineTest : public BuilderTest {
 protected:
  // Fixes the wall clock, since the expected strings hold the time to the second. The LL suffix is
  // needed: the seconds fit an int, but times 1000000 they pass 32 bits.
  void SetUp() override {
    BuilderTest::SetUp();
    // 2 December 2026 08:05:03 UTC.
    ASSERT_EQ(bb::board::SetWallClockUs(1796198703LL * 1000000), 0);
  }
};

TEST_F(StatusLineTest, ShowsUtcSupplyTemperatureAndCo2) {
  DATETIME_INFO info{};
  info.voltage = 12.5f, info.temperature = 41;
  GuiComLiveDateTime(surface(), GuiGetFont(), info);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0].text, "2026.12.02-08:05:03 12.5V 41'C");
  EXPECT_EQ(texts_[0].area, Area(11, 300, 229, 14));
  EXPECT_EQ(texts_[0].points, 14);
  // x 250 lies right of the text area, which ends at 11 + 229 = 240, so the background is filled
  // there even while no CO2 figure is shown.
  EXPECT_EQ(At(250, 296), Colour(16));
  EXPECT_TRUE(pushes_.empty());

  // The debug form replaces date and hour with three counters padded to three digits, and keeps
  // minutes and seconds: 08:05:03 becomes 05:03.
  info.debugForm = 1, info.counterB = 3, info.counterF = 45, info.counterE = 678, info.push = 1;
  info.co2Show = 1, info.co2Ppm = 850;
  struct Level {
    int level, colour;
  };
  // Levels 1 to 4 choose colours 5, 7, 2 and 2; level 0 and the unknown level 9 both fall back to
  // colour 0. The figure is padded to five places, so 850 gets two leading spaces.
  for (const Level& l : {Level{0, 0}, Level{1, 5}, Level{2, 7}, Level{3, 2}, Level{4, 2}, Level{9, 0}}) {
    info.co2Level = l.level;
    Forget();
    GuiComLiveDateTime(surface(), GuiGetFont(), info);
    EXPECT_THAT(Texts(), ElementsAre("B003:F045:E678-05:03 12.5V 41'C", "  850PPM"));
    const UI_COLOR c = texts_[1].colour;
    // Packs the three channels as 0xRRGGBB to compare with the palette value.
    EXPECT_EQ(static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue), Colour(l.colour)) << l.level;
    EXPECT_EQ(texts_[1].area, Area(240, 300, 70, 14));
    EXPECT_EQ(pushes_, (std::vector<UI_RECT>{Area(0, 295, 240, 25), Area(240, 295, 70, 25)}));
  }
}

// A saver record at a time and the time drawn before it.
SCREENSAVER_INFO Saver(int type, int full, WIRE_TM now, WIRE_TM previous) {
  // The value-initialised record leaves the path empty, which the picture saver's test relies on
  // for its case that draws nothing.
  SCREENSAVER_INFO info{};
  info.type = type, info.full = full, info.now = now, info.previous = previous;
  info.x = 0, info.y = 0, info.w = 480, info.h = 320;
  return info;
}
// Takes a calendar year and a month from 1, and stores them as struct tm does: 2026 becomes 126
// and 12 becomes 11. Nothing is normalised or checked, so a test can pass a weekday out of range.
WIRE_TM Time(int year, int mon, int mday, int wday, int hour, int min, int sec) {
  WIRE_TM t{};
  t.tm_year = year - 1900, t.tm_mon = mon - 1, t.tm_mday = mday, t.tm_wday = wday;
  t.tm_hour = hour, t.tm_min = min, t.tm_sec = sec;
  return t;
}

TEST_F(BuilderTest, TheClockSaverPushesOnlyWhatChanged) {
  // The cases compare against this time. "A minute" keeps the second at 58 and still expects the
  // colon, so the colon is pushed on an update even when the second is unchanged.
  const WIRE_TM before = Time(2026, 12, 1, 2, 23, 59, 58);
  struct Case {
    const char* label;
    WIRE_TM now;
    std::vector<UI_RECT> pushes;
  };
  const UI_RECT time = Area(133, 104, 209, 66), date = Area(122, 200, 235, 21), colon = Area(233, 123, 7, 26);
  const Case cases[] = {
      {"a second", Time(2026, 12, 1, 2, 23, 59, 59), {colon}},
      {"a minute", Time(2026, 12, 1, 2, 23, 58, 58), {time, colon}},
      {"midnight", Time(2026, 12, 2, 3, 0, 0, 0), {time, date, colon}},
  };
  for (const Case& c : cases) {
    Forget();
    GuiComLiveScreenSaver(surface(), GuiGetFont(), Saver(1, 0, c.now, before));
    EXPECT_EQ(pushes_, c.pushes) << c.label;
  }
  Forget();
  // Both times are equal here, so the whole-screen push comes from the full flag and not from a
  // change.
  GuiComLiveScreenSaver(surface(), GuiGetFont(), Saver(1, 1, before, before));
  EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(0, 0, 480, 320)});
  // Hours 23, minutes 59, colon on an even second, 2026.12.01 and Tuesday.
  EXPECT_THAT(Decoded(), ElementsAre(242, 243, 250, 251, 253, 257, 258, 262, 260, 262, 266, 261, 262, 260, 261, 293));
  // The picture numbers above are a base plus a value. Large digits start at 248, so 23:59 gives
  // 250, 251, 253, 257; date digits start at 260, and weekdays at 291, so Tuesday, day 2, gives
  // 293.
  EXPECT_EQ(At(1, 1), Resource(242).colour);
  EXPECT_EQ(At(134, 105), Resource(250).colour);
  EXPECT_EQ(At(234, 124), Resource(258).colour);
  EXPECT_EQ(At(300, 201), Resource(293).colour);
  // The date's digits follow one another: the second starts where the first ended.
  EXPECT_EQ(At(122 + Resource(262).width + 1, 201), Resource(260).colour);
}

TEST_F(BuilderTest, AnOddSecondShowsTheOtherColonAndABadWeekdayNone) {
  // Weekday 9 is outside 0 to 6 and second 1 is odd, so one draw covers both cases.
  WIRE_TM now = Time(2026, 12, 1, 9, 12, 0, 1);
  GuiComLiveScreenSaver(surface(), GuiGetFont(), Saver(1, 1, now, now));
  EXPECT_EQ(At(234, 124), Resource(259).colour);
  for (int i : Decoded()) EXPECT_FALSE(i >= 291 && i <= 297) << i;
}

TEST_F(BuilderTest, APictureSaverReadsAtMost128BytesOfItsPath) {
  SCREENSAVER_INFO info = Saver(4, 1, {}, {});
  // Fills the field to its end with no terminating null, so the limit on the length has to come
  // from the drawer.
  std::memset(info.path, 'a', sizeof info.path);
  GuiComLiveScreenSaver(surface(), GuiGetFont(), info);
  ASSERT_EQ(decoded_.size(), 1u);
  EXPECT_EQ(decoded_[0], std::string(128, 'a'));
  EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(0, 0, 480, 320)});
  // An empty path draws and pushes nothing; another type neither.
  Forget();
  GuiComLiveScreenSaver(surface(), GuiGetFont(), Saver(4, 1, {}, {}));
  GuiComLiveScreenSaver(surface(), GuiGetFont(), Saver(2, 1, {}, {}));
  EXPECT_TRUE(pushes_.empty());
  EXPECT_TRUE(decoded_.empty());
}

class SaverTest : public BuilderTest {
 protected:
  // The digit picture drawn in slot k of a value box, -1 for none.
  int DigitAt(int boxX, int slot) {
    // Slots are 20 pixels wide and the band starts at y 264, so this reads two pixels inside the
    // slot: slot 3 of the box at 18 is read at x 80.
    const uint32_t colour = At(boxX + 20 * slot + 2, 266);
    for (int d = 0; d < 10; ++d) {
      // Digit d is picture 270 + d. The lookup needs the ten pictures to differ in colour, as the
      // first match wins.
      if (Resource(270 + d).colour == colour) return d;
    }
    return -1;
  }
};

TEST_F(SaverTest, SpeedSaverShowsMilesAndRightAlignsInFourSlots) {
  WIRE_TM now = Time(2026, 12, 1, 2, 10, 0, 0);
  SCREENSAVER_INFO info = Saver(0, 1, now, now);
  // Unit 1 converts to miles; the expected values fit a factor of 0.621 with the fraction gone:
  // 100 gives 62 and 7 gives 4. A result too long for four slots is shown as all nines.
  info.speed = 100, info.maxSpeed = 7, info.distance = 123456;
  info.speedUnit = 1;
  GuiComLiveGPSScreenSaver(surface(), GuiGetFont(), info);
  // 62 in the last two slots, 4 from 7 in the last, 9999 for the distance's
  // 76666.
  EXPECT_EQ(std::vector<int>({DigitAt(18, 0), DigitAt(18, 1), DigitAt(18, 2), DigitAt(18, 3)}),
            std::vector<int>({-1, -1, 6, 2}));
  EXPECT_EQ(DigitAt(179, 3), 4);
  EXPECT_EQ(DigitAt(179, 2), -1);
  EXPECT_EQ(std::vector<int>({DigitAt(337, 0), DigitAt(337, 3)}), std::vector<int>({9, 9}));
  EXPECT_EQ(At(1, 254), Resource(245).colour);
  EXPECT_THAT(Texts(), ElementsAre("Current speed", "Max. Speed", "Travel distance"));
  // The clock moved up 30 pixels.
  EXPECT_EQ(At(134, 105 - 30), Resource(249).colour);
  EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(0, 0, 480, 320)});

  // An update a second later: the colon and the band.
  info.full = 0, info.speedUnit = 0, info.previous = now, info.now.tm_sec = 1;
  Forget();
  GuiComLiveGPSScreenSaver(surface(), GuiGetFont(), info);
  EXPECT_EQ(pushes_, (std::vector<UI_RECT>{Area(233, 93, 7, 26), Area(18, 264, 400, 27)}));
  EXPECT_EQ(DigitAt(18, 1), 1);
  EXPECT_EQ(DigitAt(18, 0), -1);
  EXPECT_EQ(At(18 + 1, 265), Colour(17));  // the box filled around the digits
}

TEST_F(SaverTest, Co2SaverUsesFiveSlots) {
  WIRE_TM now = Time(2026, 12, 1, 2, 10, 0, 0);
  SCREENSAVER_INFO info = Saver(0, 1, now, now);
  // Covers three ranges: a short value sits in the last slot, 123456 is held at 99999, and a
  // negative one shows as 0.
  info.co2Now = 7, info.co2Max = 123456, info.co2Min = -4;
  GuiComLiveCO2ScreenSaver(surface(), GuiGetFont(), info);
  EXPECT_EQ(DigitAt(18, 4), 7);
  EXPECT_EQ(DigitAt(18, 3), -1);
  EXPECT_EQ(DigitAt(179, 0), 9);  // 99999
  EXPECT_EQ(DigitAt(337, 4), 0);
  EXPECT_EQ(At(1, 254), Resource(246).colour);
  EXPECT_THAT(Texts(), ElementsAre("Current PPM", "Max. PPM", "Min. PPM"));
}

TEST_F(BuilderTest, BannersDrawTheirTextAndPushNothing) {
  const std::pair<int, const char*> warnings[] = {
      {282, "Caution! left lane departure"}, {283, "Caution! right lane departure"}, {290, "Caution!, ahead"}};
  for (const auto& [event, text] : warnings) {
    Forget();
    GuiComLiveWarningInfo(surface(), GuiGetFont(), event);
    EXPECT_THAT(Texts(), ElementsAre(text));
    EXPECT_EQ(texts_[0].area, Area(90, 130, 362, 60));
    EXPECT_TRUE(pushes_.empty());
  }
  Forget();
  GuiComLiveCO2WarningInfo(surface(), GuiGetFont(), 2);
  GuiComLiveCO2WarningInfo(surface(), GuiGetFont(), 3);
  EXPECT_THAT(Texts(), ElementsAre("Indoor ventilation is required.", "Caution!, drowsy"));
  // Both pixels are read after the second call, so that draw must leave the picture at (27, 131)
  // visible.
  EXPECT_EQ(At(27, 131), Resource(341).colour);
  EXPECT_EQ(At(35, 136), Resource(342).colour);
  EXPECT_TRUE(pushes_.empty());
}

TEST_F(BuilderTest, TheParkEventNoticeIsDrawnAtOnceAndMakesNoWindow) {
  // The two numbers land after the labels "Event" and "Motion" in that order, so swapped arguments
  // would fail the text list below.
  EXPECT_EQ(GuiComLiveEventInfo(surface(), GuiGetFont(), 1234, 4567, "2015/05/01 16:30:20", "2015/05/01 20:50:20"),
            nullptr);
  EXPECT_THAT(Texts(), ElementsAre("Event notice", "Start time", "2015/05/01 16:30:20", "End time",
                                   "2015/05/01 20:50:20", "Event", "1234", "Motion", "4567", "Event is recorded",
                                   "during park recording.", "Check event recording files."));
  EXPECT_EQ(TextOf("4567")->area, Area(207, 163, 380, 16));
  EXPECT_EQ(At(37, 70), Resource(340).colour);
  EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(0, 0, 480, 320)});
}

TEST_F(BuilderTest, CalibrationCrossesByStateAndNothingForAnother) {
  for (int state : {0, 1, 2}) {
    Forget();
    // The point is the centre of a 40 x 40 picture: (100, 80) puts its corner at (80, 60). States
    // 0 to 2 choose pictures 1 to 3.
    GuiComCalibrationCross(surface(), GuiGetFont(), 100, 80, state);
    EXPECT_EQ(At(81, 61), Resource(1 + state).colour);
    EXPECT_EQ(pushes_, std::vector<UI_RECT>{Area(80, 60, 40, 40)});
  }
  Forget();
  GuiComCalibrationCross(surface(), GuiGetFont(), 100, 80, 3);
  EXPECT_TRUE(pushes_.empty());
  EXPECT_TRUE(decoded_.empty());
  GuiComCalibrationWnd(surface(), GuiGetFont(), 0, 0, 480, 320);
  EXPECT_EQ(At(200, 200), Resource(0).colour);
  EXPECT_EQ(GuiComLiveScreenSaverCheck(212, 10, 10), 0);
}

}  // namespace
