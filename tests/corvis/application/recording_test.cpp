// The live screen on the manual clock, its buttons pressed where they are
// drawn: the entry in drive, in park and from sleep, the menus and their
// requests, the picture-in-picture layouts, the display time-outs and the
// savers, the blinking warnings, the reverse gear, dropped input, and the
// ways out through a record stop, with and without corvad's answer.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "calibration/calibration.h"
#include "display/display_testing.h"
#include "recording/recording.h"
#include "resources/resource_paths.h"
#include "screen_fixture.h"

namespace {

using screentest::Request;
using Ids = std::vector<int>;

bool Has(const Ids& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Where the buttons are drawn.
constexpr int kLiveY = 230, kManualX = 60, kChannelX = 180, kMenuX = 290, kAudioX = 410;
struct Point {
  int x, y;
};
constexpr Point kMainPlay = {100, 90}, kMainSetting = {100, 230}, kMainFormat = {240, 230};
// kNowhere must miss the buttons of the popups it is tapped in. It stands for a plain release, so
// a button placed under it would turn the time-out checks into presses.
constexpr Point kYes = {120, 260}, kAll = {296, 260}, kNowhere = {240, 100};

// The tests read the live screen's own fields next to the requests it posts, so they check both
// the step it is in and what it asks for. Drawn warnings are counted through the text observer.
class RecordingTest : public screentest::ScreenTest {
 public:
  // App is a dynamic_cast on the slot, so this is null when the slot holds another type, and F()
  // dereferences it without a check.
  CRecording* Live() { return App<CRecording>(GUI_APP_RECORDING); }
  RecordingFields& F() { return Live()->Fields(); }
  CORVAD_INFO* Info() { return GetBlackBoxAppInfo(); }
  // Enters the live screen in drive or park; the requests of the entry are
  // dropped.
  void Enter(int park) {
    // The mode has to be set before the switch, because the entry chooses its step and requests
    // from it.
    Info()->recordMode = park;
    SetAppID(GUI_APP_RECORDING);
    Requests();
  }
  void TapAt(Point p) { Tap(p.x, p.y); }
  // The banners drawn since the last call (ADAS and CO2 share the place).
  int Banners() {
    // Reading also resets the count, so two calls in a row cover separate spans of time and a call
    // with its result ignored clears the slate.
    const int n = banners_;
    banners_ = 0;
    return n;
  }
  void SetUp() override {
    ScreenTest::SetUp();
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& d) {
      // A banner is recognised by the top left corner of its text area alone. If the warning is
      // laid out elsewhere, this point must move with it or the counts stay 0.
      if (d.area.x == 90 && d.area.y == 130) ++banners_;
    });
  }
  void TearDown() override {
    // The observer holds this fixture's pointer, so it is removed before the base tears the
    // screens and the display down.
    corvis::testing::SetTextObserver(nullptr);
    ScreenTest::TearDown();
  }
  int banners_ = 0;
};

TEST_F(RecordingTest, TheEntryAsksForTheDisplayAndOffersTheParkSummaryOncePerDrive) {
  struct Case {
    const char* name;
    int park, g, m;
    bool wake, sleep;
    std::vector<Request> requests;
    int step;
  };
  // The rows run in order on one fixture and build on each other. The first drive asks 257 with
  // the two event counts, 2 and 3, and the second row, with the same counts, must not ask again.
  const Case cases[] = {
      {"drive after park events", 0, 2, 3, false, false, {{356, 0, 0}, {280, 0, 0}, {257, 2, 3}},
       LIVE_GUI_STEP_PARK_EVENT_NOTI},
      {"the same drive again", 0, 2, 3, false, false, {{356, 0, 0}, {280, 0, 0}}, LIVE_GUI_STEP_LIVEMENU},
      {"park", 1, 0, 0, false, false, {{356, 0, 0}, {280, 0, 0}}, LIVE_GUI_STEP_LIVEMENU},
      {"a drive without park events", 0, 0, 0, false, false, {{356, 0, 0}, {280, 0, 0}}, LIVE_GUI_STEP_LIVEMENU},
      {"park, woken from sleep", 1, 0, 0, true, false, {{280, 0, 0}}, LIVE_GUI_STEP_LIVEMENU},
      {"drive, woken from sleep", 0, 0, 0, true, false, {{356, 0, 0}, {280, 0, 0}}, LIVE_GUI_STEP_LIVEMENU},
      {"park in sleep mode", 1, 0, 0, false, true, {{356, 0, 0}, {355, 0, 0}, {281, 0, 0}}, LIVE_GUI_STEP_LCD_OFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Info()->recordMode = c.park;
    Info()->parkGsensorEventNum = c.g;
    Info()->parkMotionEventNum = c.m;
    // The wake flag is good for one entry: it is set before the switch, and every row, woken or
    // not, expects it to read 0 afterwards.
    SetWakeupfromSleep(c.wake ? 1 : 0);
    if (c.sleep) {
      SetAppIDSleep(GUI_APP_RECORDING);
    } else {
      SetAppID(GUI_APP_RECORDING);
    }
    // The whole list is compared, so order and absence count too. Park woken from sleep differs
    // from plain park just by the missing 356.
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(F().uiStatus, c.step);
    EXPECT_EQ(GetWakeupfromSleep(), 0);
  }
  // The summary closes after 10 s.
  Info()->recordMode = 1;
  // The entry in park makes the drive entry after it a new drive, so the summary may be offered
  // again. One G-sensor event with no motion event is enough for it.
  SetAppID(GUI_APP_RECORDING);
  Info()->recordMode = 0;
  Info()->parkGsensorEventNum = 1;
  SetAppID(GUI_APP_RECORDING);
  ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_PARK_EVENT_NOTI);
  Advance(10000);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
}

TEST_F(RecordingTest, TheLiveMenuButtons) {
  Enter(0);
  Tap(kManualX, kLiveY);
  EXPECT_TRUE(Has(RequestIds(), 303));
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE) << "the menu closes";

  // Channel: a layout change only with a rear camera.
  Tap(240, 100);
  // The manual button closed the menu, so the tap before this line was needed to bring the buttons
  // back.
  Tap(kChannelX, kLiveY);
  EXPECT_FALSE(Has(RequestIds(), 313));
  EXPECT_TRUE(log_.Has("Can't change pip.(0)"));
  Info()->rearConnect = 1;
  Info()->rearNum = 1;
  Enter(0);
  Tap(kChannelX, kLiveY);
  // The request carries the new layout: with one rear camera layout 0 is followed by 1, as in the
  // table of the layout test.
  EXPECT_EQ(Requests(), (std::vector<Request>{{313, 1, 0}}));
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU) << "the menu stays";

  // Audio off, and the debug editor only in debug mode.
  for (int debug : {0, 1}) {
    SCOPED_TRACE(debug);
    // Recording of sound is switched on again in each pass, otherwise the second pass would start
    // from off and the button would have nothing to switch off.
    SetVoiceRecordValue(1);
    Info()->debugMode.enable = static_cast<uint8_t>(debug);
    Enter(0);
    Tap(kAudioX, kLiveY);
    // Reading the requests empties the queue, so the ids are kept for the two checks that follow.
    const Ids ids = RequestIds();
    EXPECT_TRUE(Has(ids, 308));
    EXPECT_EQ(GetVoiceRecordValue(), 0);
    // 268 is the record stop in drive. In debug mode the same press also starts the way to the
    // debug editor, which has to wait for that stop.
    EXPECT_EQ(Has(ids, 268), debug == 1);
    EXPECT_EQ(F().uiStatus, debug == 1 ? LIVE_GUI_STEP_DEBUG_RECORD_STOP : LIVE_GUI_STEP_LIVE);
  }
}

TEST_F(RecordingTest, TheMainMenuFormatsTheCardChosen) {
  // The order matters: the pass with 3 comes last and leaves "all" chosen, which the check after
  // the loop relies on.
  for (int cards : {1, 3}) {
    SCOPED_TRACE(cards);
    Info()->sdReady = static_cast<uint8_t>(cards);
    Enter(0);
    Tap(kMenuX, kLiveY);
    ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_MAINMENU);
    TapAt(kMainFormat);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_SD_POPUP);
    if (cards >= 2) TapAt(kAll);
    TapAt(kYes);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_FORMAT_WAIT);
    // The first parameter names what to format: 0 after the pass with one card, 2 after "all" was
    // chosen.
    EXPECT_EQ(Requests().back(), (Request{206, cards >= 2 ? 2 : 0, 0}));
  }
  // With one card the slot chosen last is formatted, without a question.
  Info()->sdReady = 1;
  Enter(0);
  Tap(kMenuX, kLiveY);
  TapAt(kMainFormat);
  TapAt(kYes);
  // The expected 2 comes from the choice made in the loop, which outlives a new entry. In the
  // first pass, before any choice, the same taps gave 0.
  EXPECT_EQ(Requests().back(), (Request{206, 2, 0}));
}

TEST_F(RecordingTest, EveryReleaseInAPopupKeepsItForAnotherMinute) {
  Enter(0);
  Tap(kMenuX, kLiveY);
  TapAt(kMainFormat);
  ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_SD_POPUP);
  for (int i = 0; i < 3; ++i) {
    // Three waits of 59 s make 177 s, far over a minute, so the popup can survive just because
    // each release starts its time anew. The full 60 s after the last release then close it.
    Advance(59000);
    TapAt(kNowhere);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_SD_POPUP);
  }
  Advance(60000);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
}

TEST_F(RecordingTest, TheNextLayoutAndATapOnAPicture) {
  Enter(0);
  struct Next {
    int from, rearNum, to;
  };
  const Next next[] = {{0, 1, 1}, {1, 1, 2}, {4, 2, 2}, {13, 3, 2}, {2, 1, 3}, {3, 1, 0}, {3, 2, 7}, {5, 2, 6},
                       {7, 2, 4}, {7, 3, 10}, {10, 3, 9}, {11, 3, 12}, {12, 3, 13}};
  for (const Next& c : next) {
    // The fields are written directly, without a new entry, so each row starts from its own layout
    // whatever the row before left.
    F().pipType = c.from;
    F().rearNum = c.rearNum;
    // With -1 the screen works out the successor itself. One rear camera gives the ring 0, 1, 2,
    // 3, 0, while with two cameras layout 3 goes on to 7.
    Live()->PIPTypeChange(-1);
    EXPECT_EQ(F().pipType, c.to) << c.from << " with " << c.rearNum;
    EXPECT_EQ(Requests(), (std::vector<Request>{{313, c.to, 0}}));
  }

  struct Click {
    int rearConnect, rearNum, pipType, picture;  // picture -1: a point outside every picture
    int to;                                      // -1: not taken
  };
  const Click clicks[] = {
      {1, 1, 1, 0, 0},  {1, 1, 0, 0, 1},  {1, 2, 4, 0, 3},  {1, 2, 4, 1, 7},  {1, 2, 5, 0, 7},  {1, 2, 6, 1, 4},
      {1, 3, 12, 0, 13}, {1, 3, 13, 2, 12}, {1, 1, 2, 0, -1}, {0, 1, 1, 0, -1}, {1, 1, 0, -1, -1},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(testing::Message() << c.rearConnect << "/" << c.rearNum << "/" << c.pipType << "/" << c.picture);
    F().rearConnect = c.rearConnect;
    F().rearNum = c.rearNum;
    F().pipType = c.pipType;
    // The layout goes into both the screen's field and the stored value, because GetPipRectValue
    // is called without a layout and its rectangles must match the one the screen believes in.
    SetPIPTypeValue(c.pipType);
    SETTING_RECT rects[3] = {};
    ASSERT_EQ(GetPipRectValue(c.rearNum, rects), 0);
    Point p = {1, 1};
    // The middle of the picture is tapped, so rounding or a shared edge can't decide which picture
    // is hit.
    if (c.picture >= 0) p = {rects[c.picture].x + rects[c.picture].w / 2, rects[c.picture].y + rects[c.picture].h / 2};
    // This point lies just beside the first picture: a picture starting at x 300 gives 299, and
    // one at x 0 with width 200 gives 201. The first is taken when there is room on the left.
    if (c.picture < 0) p = {rects[0].x > 0 ? rects[0].x - 1 : rects[0].x + rects[0].w + 1, rects[0].y + 1};
    // A click that is not taken returns 0 and must leave the layout as it was, for example when no
    // rear camera is connected.
    EXPECT_EQ(Live()->PIPClickCheck(p.x, p.y), c.to >= 0 ? 1 : 0);
    EXPECT_EQ(F().pipType, c.to >= 0 ? c.to : c.pipType);
    Requests();
  }
}

TEST_F(RecordingTest, SettingChangesAreStoredAndAnnouncedWithoutTheirValue) {
  Enter(0);
  struct Case {
    std::function<void(CRecording*)> act;
    int request;
    std::vector<std::pair<int, int>> settings;  // key, value after
    int adasOn;
  };
  // The rows share the store and depend on their order: 1224 sets key 60, 1225 adds 62, 1226 adds
  // 61, and 1223 clears 60 again. The later rows expect adasOn 1 because 1228 left it so.
  const Case cases[] = {
      {[](CRecording* r) { r->WarningChange(1223); }, 312, {{60, 0}, {62, 0}, {61, 0}}, 0},
      {[](CRecording* r) { r->WarningChange(1224); }, 312, {{60, 1}, {62, 0}, {61, 0}}, 1},
      {[](CRecording* r) { r->WarningChange(1225); }, 312, {{60, 1}, {62, 1}, {61, 0}}, 1},
      {[](CRecording* r) { r->WarningChange(1226); }, 312, {{61, 1}}, 1},
      {[](CRecording* r) { r->WarningChange(1223); }, 312, {{60, 0}}, 0},
      {[](CRecording* r) { r->WarningChange(1228); }, 312, {{60, 1}, {62, 1}, {61, 1}}, 1},
      {[](CRecording* r) { r->VoiceRecordChange(0); }, 308, {{119, 0}}, 1},
      {[](CRecording* r) { r->ParkOffChange(1); }, 317, {{209, 1}}, 1},
      {[](CRecording* r) { r->PIPPositionChange(); }, 314, {{95, 3}}, 1},
      {[](CRecording* r) { r->PIPPositionChange(); }, 314, {{95, 2}}, 1},
  };
  for (const Case& c : cases) {
    // The flag is cleared before each act, so finding it set afterwards proves that this change
    // set it.
    ClearSettingUpdate();
    c.act(Live());
    const std::vector<Request> got = Requests();
    // back() on an empty vector is undefined, so the test stops here when no request came.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (Request{c.request, 0, 0}));
    for (const auto& [key, value] : c.settings) EXPECT_EQ(GetSettingValue(key), value) << c.request << " key " << key;
    EXPECT_EQ(F().adasOn, c.adasOn);
    EXPECT_EQ(IsSettingUpdate(), 1);
  }
  // The speaker: the stored level steps first, also when it is switched off.
  ASSERT_EQ(GetSettingValue(121), 1);
  // The level runs 1, 2, 0 over the two calls, wrapping after 2. Off posts 0, and on posts the
  // default level, not the 0 that is stored by then.
  Live()->SpeakerVolumeOnOff(0);
  EXPECT_EQ(GetSettingValue(121), 2);
  EXPECT_EQ(Requests(), (std::vector<Request>{{334, 0, 0}}));
  Live()->SpeakerVolumeOnOff(1);
  EXPECT_EQ(GetSettingValue(121), 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{{334, GetSettingDefaultValue(121), 0}}));
}

TEST_F(RecordingTest, TheMenuHidesAndTheDisplayGoesOffOrToTheSaver) {
  for (int saver : {0, 1}) {
    SCOPED_TRACE(saver);
    SaveSettingValue(100, saver);
    Enter(0);
    // The two steps pin the limit: the menu is still there at 9999 ms and gone at 10000.
    Advance(9999);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
    Advance(1);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
    Requests();
    Advance(30000);
    if (saver == 0) {
      EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LCD_OFF);
      // Both ways post 281, and the id before it tells them apart: 355 for the display going off
      // and 360 for the saver. The tap undoes them with 356 and 359.
      EXPECT_EQ(RequestIds(), (Ids{355, 281}));
      Tap(240, 100);
      EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
      EXPECT_TRUE(Has(RequestIds(), 356));
    } else {
      EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_SCREEN_SAVER);
      EXPECT_EQ(RequestIds(), (Ids{360, 281}));
      Tap(240, 100);
      EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
      EXPECT_TRUE(Has(RequestIds(), 359));
    }
  }
}

TEST_F(RecordingTest, ThePictureSaverDrawsANewPictureEachMinuteAndGivesUp) {
  // 1700000000 is 20 s past a full minute, so this gives 1700000038, which is 58 s into it. Two
  // steps of one second then reach second 0.
  time_t now = 1700000000 - 1700000000 % 60 + 58;  // hh:mm:58
  long next = 0;
  std::vector<long> draws;
  corvis::testing::SetWallClock([&] { return now; });
  // The listed numbers are handed out first, and the last one is repeated once the list is empty.
  // An empty list therefore makes a source that is stuck on one number.
  corvis::testing::SetRandom([&] {
    if (!draws.empty()) {
      next = draws.front();
      draws.erase(draws.begin());
    }
    return next;
  });
  Enter(0);
  // The kind is forced here so that the saver started below is the one with pictures.
  F().saverKind = 4;
  draws = {4};  // 05.png
  Live()->DisplayScreenSaver(1);
  EXPECT_EQ(RequestIds(), (Ids{360, 281}));
  EXPECT_EQ(F().wallpaperIndex, 5);
  now += 1;
  Advance(500);
  EXPECT_EQ(F().wallpaperIndex, 5) << "only when the second turns 0";
  now += 1;
  // A draw of n stands for picture n + 1. Both 4s give the current picture 5 and are passed over,
  // and 9 gives 10.
  draws = {4, 4, 9};  // the same picture is drawn again, then 10.png
  Advance(500);
  EXPECT_EQ(F().wallpaperIndex, 10);
  EXPECT_TRUE(log_.Has("Wallpaper Image is " GUI_WALLPAPER_DIR "10.png"));
  EXPECT_TRUE(Requests().empty()) << "a refresh asks for nothing";

  // A source that repeats the current picture for ever is given up on.
  draws = {};
  next = 0;  // 01.png, the picture a saver starts from
  log_.Clear();
  Live()->DisplayScreenSaver(1);
  // Without a bound on the draws this call would not return. The missing 360 shows that no saver
  // was started.
  EXPECT_EQ(RequestIds(), (Ids{281}));
  EXPECT_TRUE(log_.Has("Wallpaper Image is not found"));

  // No picture on the board: the preview still goes off, without a saver.
  for (int n = 1; n <= 20; ++n) {
    char path[160];
    std::snprintf(path, sizeof path, "%s%02d.png", GUI_WALLPAPER_DIR, n);
    ::unlink(board().Path(path).c_str());
  }
  // This draw means 07.png, which differs from the picture a saver starts from, so one file is
  // really tried. Further draws repeat it and add no second error line.
  next = 6;
  log_.Clear();
  Live()->DisplayScreenSaver(1);
  EXPECT_EQ(RequestIds(), (Ids{281}));
  EXPECT_EQ(log_.Count("Wallpaper Image open error."), 1u) << "a repeated picture is no try";
}

TEST_F(RecordingTest, AnAdasWarningBlinksTenTimesWhereItMayShow) {
  Enter(0);
  // The menu has to be gone first, since a warning is not shown over it.
  Advance(10000);  // the menu hides
  ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  Banners();
  Send(2045);  // lane departure, left
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_WARNING_NOTI);
  Advance(9000);
  // One banner at the event and one for each of the nine seconds after it make 1 + 9 = 10. The
  // last half second ends the warning without another, as the later count of 0 shows.
  EXPECT_EQ(Banners(), 10);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_WARNING_NOTI);
  Advance(500);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  EXPECT_EQ(F().warningType, 0);
  EXPECT_EQ(Banners(), 0);

  // Each warning shows only with its setting on.
  const std::pair<int, int> gates[] = {{282, 60}, {283, 60}, {285, 62}, {287, 61}, {294, 83}, {289, 80}};
  // Each pass must end back in the live step, because the next one begins by checking that a
  // warning with its setting off leaves that step alone.
  for (const auto& [event, key] : gates) {
    SCOPED_TRACE(event);
    SaveSettingValue(key, 0);
    User(event);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
    SaveSettingValue(key, 1);
    User(event);
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_WARNING_NOTI);
    // Just 289 has an end event of its own: 289 + 1 is 290, so 290 is sent. The other events in
    // the list end with 284.
    User(event + 1 == 290 ? 290 : 284);  // its end
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  }
  // Not over the menu, the display off or the saver.
  Tap(240, 100);
  ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
  User(282);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
  EXPECT_TRUE(log_.Has("ADAS Warning display is skip. display mode is live.(2)"));
  Live()->DisplayOff(1);
  // The loop left setting 62 on, so it is the display being off that holds this warning back, not
  // its setting.
  User(285);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LCD_OFF);
}

TEST_F(RecordingTest, ACarbonDioxideWarningShowsForLevelsTwoToFourOneTickLonger) {
  Enter(0);
  Advance(10000);
  // These levels lie just outside the range on both sides, with 0 as well. They show no warning
  // but still update the sensor state.
  for (int level : {0, 1, 5}) {
    Send(2073, {level});
    EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE) << level;
    EXPECT_EQ(F().co2State, 2) << "the sensor counts as connected";
  }
  Banners();
  Send(2073, {3});
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_CO2_WARNING_NOTI);
  // An ADAS warning would have ended by now. This one lasts until 10000 ms, yet the count stays at
  // ten, so the extra tick draws nothing.
  Advance(9500);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_CO2_WARNING_NOTI);
  Advance(500);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  EXPECT_EQ(Banners(), 10);
}

TEST_F(RecordingTest, NoticesCloseByThemselves) {
  // With the usual time-out of 30 s the display would go off in the middle of the minute this
  // notice lasts.
  SaveSettingValue(94, 0);  // the display never times out
  Enter(0);
  Send(2109);  // front camera error: a notice for a minute
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_SYSTEM_ERROR_NOTI);
  Advance(59999);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_SYSTEM_ERROR_NOTI);
  Advance(1);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  // A park-event popup brings the live menu back after a second.
  Send(2074);
  Advance(999);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  Advance(1);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
  // The timer behind the popup must not run on, or it would bring the menu back every second.
  EXPECT_EQ(IsTimerStart(47), 0) << "once";
}

TEST_F(RecordingTest, TheReverseGearHoldsTheDisplayOnAndGivesItsTimeOutBack) {
  Info()->rearConnect = 1;
  Info()->rearNum = 1;
  Enter(0);
  Send(2082);
  // The gear asks for layout 3 before anything else. The screen's own time-out is set to 0 and its
  // timer stopped, so 120 s, four times the usual 30, pass without effect.
  EXPECT_EQ(Requests().front(), (Request{313, 3, 0}));
  EXPECT_EQ(F().lcdOffTime, 0);
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_LCD_OFF), 0);
  Advance(120000);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE) << "the display stays on";
  Send(2083);
  EXPECT_EQ(F().lcdOffTime, 30000);
  // The layout given back is the one in the screen's field, so the field has to keep the user's
  // choice while the gear is in reverse.
  EXPECT_EQ(Requests().back(), (Request{313, F().pipType, 0}));
  Advance(30000);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LCD_OFF);

  Info()->rearNum = 0;
  Enter(0);
  Send(2082);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(log_.Has("DisplayRearGearStatus. there is no rear camera."));
}

TEST_F(RecordingTest, InputIsDroppedWhileTheModeChangesAndOnceTheScreenIsLeft) {
  Enter(0);
  Send(2053);  // the record mode changes
  Tap(240, 100);
  Tap(kManualX, kLiveY);
  EXPECT_FALSE(Has(RequestIds(), 303));
  // Each of the two taps is a press and a release, and each of the four is dropped with its own
  // line.
  EXPECT_EQ(log_.Count("System mode changing... onMouseEvent. Skip"), 4u);
  Send(2084);  // any event ends the wait
  Tap(240, 100);
  Tap(kManualX, kLiveY);
  EXPECT_TRUE(Has(RequestIds(), 303));

  // While a snapshot is taken a release only waits.
  Advance(10000);
  ASSERT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  // From 2043 until 2044 a snapshot counts as unfinished, and the release in between must not open
  // the menu.
  Send(2043);
  Tap(240, 100);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVE);
  EXPECT_TRUE(log_.Has("snapshot is not finished. wait..."));
  Send(2044);
  Tap(240, 100);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);

  CRecording* live = Live();
  SetAppID(GUI_APP_NOTIFICATION, 1);
  Requests();
  // The handlers are called on the old screen itself, because the fixture hands expiries to the
  // active screen and would not reach this one.
  live->onMouseEvent(MOUSE_MESSAGE{GUI_MSG_ID_UI_MOUSE_UP, kManualX, kLiveY, 0, {}});
  live->onTimerEvent(TIMER_MESSAGE{GUI_TIMER_ID_LCD_OFF});
  EXPECT_TRUE(log_.Has("onMouseEvent. Already exit. Skip"));
  EXPECT_TRUE(log_.Has("onTimerEvent. Already exit. Skip"));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RecordingTest, LeavingStopsTheRecordingAndGoesOnWithOrWithoutTheAnswer) {
  struct Case {
    const char* name;
    int park;
    std::function<void(RecordingTest*)> go;
    bool answer;
    int active;
    std::vector<std::string> calls;  // of the spy screens
  };
  const Case cases[] = {
      {"settings, drive, answered", 0, [](RecordingTest* t) { t->Tap(kMenuX, kLiveY), t->TapAt(kMainSetting); },
       true, GUI_APP_LIST_SETTING, {}},
      {"settings, park, unanswered", 1, [](RecordingTest* t) { t->Tap(kMenuX, kLiveY), t->TapAt(kMainSetting); },
       false, GUI_APP_LIST_SETTING, {}},
      {"play, drive, answered", 0, [](RecordingTest* t) { t->Tap(kMenuX, kLiveY), t->TapAt(kMainPlay); }, true,
       GUI_APP_PLAY_LIST, {"4 FileScan()", "4 Reload()"}},
      {"play, park, unanswered", 1, [](RecordingTest* t) { t->Tap(kMenuX, kLiveY), t->TapAt(kMainPlay); }, false,
       GUI_APP_PLAY_LIST, {"4 FileScan()", "4 Reload()"}},
      {"debug editor", 0, [](RecordingTest* t) { t->Live()->DebugMenuOn(); }, true, GUI_APP_DEBUG_SETTING, {}},
      {"integrity report", 1, [](RecordingTest* t) { t->Live()->KSIntegrityOn(); }, false, GUI_APP_KS_INTEGRITY, {}},
      {"touch calibration", 1, [](RecordingTest* t) { t->Live()->TouchOn(); }, true, GUI_APP_CALIBRATION, {}},
  };
  // Debug mode is on for all rows, because one of them opens the debug editor.
  Info()->debugMode.enable = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.park);
    // Calls recorded during the entry are dropped, so the list compared below holds those of the
    // way out alone.
    corvistest::Calls().Take();
    c.go(this);
    const Ids ids = RequestIds();
    // The stop request depends on the mode, 274 in park and 268 in drive, and so does its answer,
    // 2034 or 2031.
    EXPECT_TRUE(Has(ids, c.park ? 274 : 268));
    EXPECT_EQ(GetAppID(), GUI_APP_RECORDING) << "not before the stop";
    if (c.answer) {
      Send(c.park ? 2034 : 2031);
    } else {
      // Without an answer the screen waits 15 s in all, and it must still be the active one a
      // millisecond earlier.
      Advance(14999);
      EXPECT_EQ(GetAppID(), GUI_APP_RECORDING);
      Advance(1);
    }
    EXPECT_EQ(GetAppID(), c.active);
    EXPECT_EQ(corvistest::Calls().Take(), c.calls);
    if (c.active == GUI_APP_CALIBRATION) {
      // Calibration has to remember where it was opened from, since that is the screen it goes
      // back to.
      EXPECT_EQ(App<CCalibration>(GUI_APP_CALIBRATION)->StartApp(), GUI_APP_RECORDING);
    }
    if (c.active == GUI_APP_LIST_SETTING) {
      EXPECT_TRUE(Has(RequestIds(), 319));
    }
    // A late answer reaches the new screen only.
    Send(c.park ? 2034 : 2031);
    EXPECT_EQ(GetAppID(), c.active);
  }
}

TEST_F(RecordingTest, TheAdasSettingRouteComesBackToLiveAndAsksToRecord) {
  Enter(0);
  Live()->AdasOn();
  EXPECT_TRUE(Has(RequestIds(), 268));
  // No answer is sent, so the wait runs out. The route then ends on a fresh live menu, and 262
  // asks for the recording that 268 had stopped.
  Advance(15000);
  EXPECT_EQ(GetAppID(), GUI_APP_RECORDING);
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
  EXPECT_TRUE(Has(RequestIds(), 262));
  Send(2031);  // late
  // The wait is already over when this answer comes, so it must not start the route a second time.
  EXPECT_EQ(F().uiStatus, LIVE_GUI_STEP_LIVEMENU);
  EXPECT_TRUE(log_.Has("DRIVE Stopped, but no stop was waited for. Skip"));
}

}  // namespace
