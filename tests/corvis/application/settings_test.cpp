// The settings screen, entered as corvis -s SETTING enters it and driven by
// taps where its buttons are drawn: choices, the confirmations a card
// format needs, emptying, both factory resets, the minute's time-out and
// the saved store, the date page under two time zones, the ADAS lines with
// and without corvad's live-view answers, and the other entries.
#include <unistd.h>

#include <cstdlib>

#include "board/board.h"

#include "screen_fixture.h"
#include "settings/list_setting.h"
#include "settings/settings_tree.h"

namespace {

using screentest::Request;

struct Point {
  int x, y;
};
constexpr Point kRecord = {120, 260}, kAudio = {70, 160}, kScreenCat = {70, 60}, kMemory = {183, 160},
                kTime = {183, 60}, kAdas = {410, 210}, kInfo = {298, 260};
// These points belong to the popups and the pages with a back button. kYes and kRecord are the
// same spot, so what a tap there means depends on the page that is open.
constexpr Point kBack = {447, 64}, kYes = {120, 260}, kNo = {350, 260}, kAll = {296, 260}, kNowhere = {240, 150};
constexpr Point kInit = {400, 80}, kInfoBack = {400, 230};
constexpr Point kCentreLeft = {50, 20}, kBonnetUp = {200, 20}, kSave = {350, 20}, kCancel = {425, 20};
// The middle of row i, with rows 55 pixels apart: Row(0) is y 68 and Row(2) is y 178.
Point Row(int i) { return {200, 68 + 55 * i}; }

class SettingsTest : public screentest::ScreenTest {
 protected:
  CListSetting* Screen() { return App<CListSetting>(GUI_APP_LIST_SETTING); }
  void Enter() {
    SetAppID(GUI_APP_LIST_SETTING);
    // The comparison is exact, so a request left in the queue before the entry fails it. Callers
    // must have emptied the queue, and a failed ASSERT leaves just this helper, not the test.
    ASSERT_EQ(Requests(), (std::vector<Request>{{319, 0, 0}}));
  }
  void TapAt(Point p) { Tap(p.x, p.y); }
  std::string Page() { return Screen()->Window() != nullptr ? Screen()->Window()->GetName() : ""; }
  // A category, then one of its lists.
  void Open(Point category, int list) {
    // Both taps assume that the main page is showing, so a list that is open has to be closed
    // first.
    TapAt(category);
    TapAt(Row(list));
  }
  // The stored copy holds key's value: the memory's value is changed and
  // the stored copy loaded again.
  int Stored(int key) {
    const int now = GetSettingValue(key);
    // The memory is made to differ on purpose, or a load that did nothing would look like a saved
    // value. A 2 becomes 0 and a 0 becomes 1 before the load. Loading also replaces unsaved
    // changes to other settings.
    SaveSettingValue(key, now == 0 ? 1 : 0);
    SettingLoad(0);
    return GetSettingValue(key);
  }
};

TEST_F(SettingsTest, AChoiceIsStoredAndTheSameChoiceOnlyTestsAgain) {
  Enter();
  Open(kScreenCat, 0);  // Brightness
  EXPECT_EQ(Page(), "ListSetting Item Value");
  TapAt(Row(2));  // High
  EXPECT_EQ(GetSettingValue(93), 2);
  EXPECT_EQ(Requests(), (std::vector<Request>{{337, 2, 0}}));
  EXPECT_EQ(Page(), "ListSetting List Value");
  EXPECT_TRUE(Screen()->SettingsChanged());
  TapAt(Row(0));
  TapAt(Row(2));
  // Choosing the stored value again posts 337 once more, so the request tries the brightness out
  // and is not tied to a change.
  EXPECT_EQ(Requests(), (std::vector<Request>{{337, 2, 0}})) << "chosen again: tested again";

  TapAt(kBack);
  Open(kAudio, 2);  // Speaker Volume
  TapAt(Row(1));    // the current level
  EXPECT_EQ(Requests(), (std::vector<Request>{{332, GetSpeakerVolumeValue(), 0}}));
  TapAt(kBack);
  Open(kRecord, 3);  // Winter mode
  TapAt(Row(1));
  EXPECT_EQ(GetSettingValue(4), 1);
  // This choice needs no trial, so nothing is posted until the screen is left.
  EXPECT_TRUE(Requests().empty());
  // A row past the list's last item.
  TapAt(Row(3));
  TapAt(Row(4));
  EXPECT_TRUE(log_.Has("Click empty item. 4/2"));
}

TEST_F(SettingsTest, ChoicesThatNeedAFormatWaitForItsConfirmation) {
  struct Case {
    Point category;
    int list, key, item;
    int cards;
  };
  const Case cases[] = {
      {kRecord, 0, 0, 2, 1}, {kRecord, 0, 0, 0, 3}, {kMemory, 0, 115, 1, 1}, {kMemory, 0, 115, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " with cards " << c.cards);
    // Each row saves its choice, so the defaults are put back first. Otherwise the second row on a
    // key would start from the first row's value.
    MakeDefaultSetting();
    GetBlackBoxAppInfo()->sdReady = static_cast<uint8_t>(c.cards);
    Enter();
    const int before = GetSettingValue(c.key);
    Open(c.category, c.list);
    TapAt(Row(c.item));
    TapAt(kNo);
    // Saying no must leave the value alone and lead back to the list page, from which the same
    // choice is made again.
    EXPECT_EQ(GetSettingValue(c.key), before);
    EXPECT_EQ(Page(), "ListSetting List Value");
    TapAt(Row(c.list));
    TapAt(Row(c.item));
    TapAt(kYes);
    EXPECT_EQ(GetSettingValue(c.key), c.item);
    // The reload, 363, comes before the format, 206, so corvad is told of the new settings first.
    // With two cards both are formatted without asking which.
    EXPECT_EQ(Requests(), (std::vector<Request>{{363, 0, 0}, {206, c.cards >= 2 ? 2 : 0, 0}}));
    EXPECT_EQ(Stored(c.key), c.item) << "saved before the format";
    // The screen waits for corvad: no minute's exit.
    TapAt(kNowhere);
    // A release normally starts the minute anew. Here it must not, or the screen could leave while
    // the format is still running.
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);
  }
}

TEST_F(SettingsTest, TheFormatListAsksWhichCardWhenTwoAreUsable) {
  for (int cards : {1, 3}) {
    SCOPED_TRACE(cards);
    GetBlackBoxAppInfo()->sdReady = static_cast<uint8_t>(cards);
    Enter();
    Open(kMemory, 2);  // Format
    // The card has to be chosen before the confirmation appears, so this tap comes first when two
    // cards are usable.
    if (cards >= 2) TapAt(kAll);
    TapAt(kYes);
    EXPECT_EQ(Requests(), (std::vector<Request>{{206, cards >= 2 ? 2 : 0, 0}}));
  }
  Enter();
  Open(kMemory, 1);  // Folder initialize
  TapAt(Row(2));     // the manual folder
  TapAt(kYes);
  // The row number goes out as the folder: row 2 posts 209 with 2.
  EXPECT_EQ(Requests(), (std::vector<Request>{{209, 2, 0}}));
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);
}

TEST_F(SettingsTest, TheFactoryResetFormatsTheCardsOnlyWhenTheCardLayoutChanged) {
  Enter();
  TapAt(kInfo);
  EXPECT_EQ(Page(), "System Info");
  TapAt(kInit);
  TapAt(kYes);
  // Key 0 still has its default, so the reset changes nothing that needs a format and a single
  // confirmation is enough.
  EXPECT_EQ(Requests(), (std::vector<Request>{{321, 0, 0}}));
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);

  // Key 0 is one of the settings whose change needs a format. Moving it off its default makes the
  // reset ask a second question, and nothing is posted until that is answered.
  SaveSettingValue(0, 2);
  Enter();
  TapAt(kInfo);
  TapAt(kInit);
  TapAt(kYes);  // the reset, then the format question
  EXPECT_TRUE(Requests().empty());
  TapAt(kYes);
  EXPECT_EQ(GetSettingValue(0), GetSettingDefaultValue(0));
  EXPECT_EQ(Requests(), (std::vector<Request>{{363, 0, 0}, {206, 2, 0}}));
  EXPECT_EQ(Stored(0), GetSettingDefaultValue(0));
}

TEST_F(SettingsTest, AStoreThatCannotBeSavedIsNotAnnounced) {
  // A directory in the place of the file makes the save fail, as a regular file can't be written
  // over it.
  ASSERT_EQ(::mkdir(board().Path("/mnt/userdata/config.bin").c_str(), 0755), 0);
  Enter();
  Open(kRecord, 3);
  TapAt(Row(1));
  TapAt({447, 21});  // live
  // The request to record, 323, still goes out, but 363 is held back because there is no new store
  // to load.
  EXPECT_EQ(Requests(), (std::vector<Request>{{323, 0, 0}}));
  EXPECT_TRUE(log_.Has("the settings could not be saved"));
}

TEST_F(SettingsTest, TheMinuteWithoutATouchSavesThenAsksCorvadToReloadAndRecord) {
  Enter();
  Open(kRecord, 3);
  TapAt(Row(1));  // winter mode on
  Advance(59000);
  TapAt(kNowhere);  // a release starts the minute again
  // Together 118 s have passed, but just 59 since the last release, so the screen is still open.
  // One more second completes the minute.
  Advance(59000);
  EXPECT_TRUE(Requests().empty());
  Advance(1000);
  // The order is part of the check: corvad reloads the settings before it starts to record with
  // them.
  EXPECT_EQ(Requests(), (std::vector<Request>{{363, 0, 0}, {323, 0, 0}}));
  EXPECT_EQ(Stored(4), 1) << "in the board's config.bin";
  // The file is polled for, since it may appear on the board a little after the save.
  EXPECT_TRUE(bbtest::Eventually([&] { return ::access(board().Path("/mnt/userdata/config.bin").c_str(), F_OK) == 0; }));

  // Leaving any other way saves without telling corvad.
  Enter();
  Open(kRecord, 3);
  TapAt(Row(0));
  Send(2061);  // corvad ends the settings (power off)
  EXPECT_FALSE(Screen()->SettingsChanged());
  EXPECT_EQ(Stored(4), 0);
  // Entering again also checks the way out before it: Enter accepts 319 alone, so a request posted
  // on leaving would fail here.
  Enter();
  Open(kRecord, 3);
  TapAt(Row(1));
  SetAppID(GUI_APP_NOTIFICATION, 1);
  EXPECT_EQ(Stored(4), 1);
  EXPECT_TRUE(Requests().empty());
}

time_t Utc(int year, int month, int day, int hour, int minute) {
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever TZ
  // says, so the expected values are the same in both zones.
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
  return timegm(&t);
}

TEST_F(SettingsTest, TheDatePageSetsTheBoardClockInAnyTimeZone) {
  // The ids run in pairs from 1126, down and then up, in the order of the fields. The lambda that
  // places the buttons relies on this.
  enum { kYearDown = 1126, kYearUp, kMonthDown, kMonthUp, kDayDown, kDayUp, kHourDown, kHourUp, kMinDown, kMinUp };
  struct Case {
    time_t clock;
    std::vector<int> buttons;
    time_t set;
  };
  // Each field wraps by itself without carrying: 31 December 2030 at 23:59 becomes 2020 at 00:00.
  // The day is cut to the month's length, so 29 February 2020 plus a year is the 28th. A clock at
  // 2009 makes the page start from 1 January 2015, 12:00.
  const Case cases[] = {
      {Utc(2020, 2, 29, 10, 0), {kYearUp}, Utc(2021, 2, 28, 10, 0)},
      {Utc(2024, 3, 1, 8, 30), {kDayDown}, Utc(2024, 3, 31, 8, 30)},
      {Utc(2024, 3, 31, 8, 30), {kMonthUp}, Utc(2024, 4, 30, 8, 30)},
      {Utc(2024, 1, 31, 8, 30), {kMonthUp}, Utc(2024, 2, 29, 8, 30)},
      {Utc(2030, 12, 31, 23, 59), {kYearUp, kMinUp, kHourUp}, Utc(2020, 12, 31, 0, 0)},
      {Utc(2021, 1, 1, 0, 0), {kYearDown, kMonthDown, kDayDown, kHourDown, kMinDown}, Utc(2020, 12, 31, 23, 59)},
      {Utc(2009, 6, 1, 8, 0), {kMinUp}, Utc(2015, 1, 1, 12, 1)},
  };
  // Where each button is drawn.
  auto at = [](int button) {
    // For the month-up button, 1129, this gives (1129 - 1126) / 2 = 1, the second column, and the
    // odd remainder puts it in the upper row: the point is 137, 120.
    const int field = (button - kYearDown) / 2;
    const int x[5] = {50, 137, 217, 297, 377};
    return Point{x[field], (button - kYearDown) % 2 == 1 ? 120 : 236};
  };
  // Seoul is nine hours ahead of UTC, so mixing local time and UTC anywhere on the way would show
  // as a shift of hours.
  for (const char* zone : {"UTC", "Asia/Seoul"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << zone << " " << c.clock);
      ASSERT_EQ(bb::board::SetWallClockUs(static_cast<int64_t>(c.clock) * 1000000), 0);
      Enter();
      Open(kTime, 2);
      ASSERT_EQ(Page(), "Timeset Value");
      for (int b : c.buttons) TapAt(at(b));
      struct tm edited = Screen()->EditedTime();
      EXPECT_EQ(timegm(&edited), c.set);
      TapAt(kBack);
      EXPECT_EQ(Requests(), (std::vector<Request>{{316, 0, 0}}));
      const int64_t now = bb::board::WallClockUs() / 1000000;
      EXPECT_GE(now, c.set);
      // The clock runs on after it is set, so a few seconds more are allowed.
      EXPECT_LE(now, c.set + 5);
    }
  }
  ::unsetenv("TZ");
  ::tzset();

  // A clock that cannot be set: logged, and corvad is not told.
  corvis::testing::SetWallClock(nullptr, [](time_t) { return -1; });
  Enter();
  Open(kTime, 2);
  TapAt(at(kMinUp));
  TapAt(kBack);
  // Entering, editing and going back are the same as above, so the missing 316 comes from the
  // clock that refuses to be set.
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(log_.Has("the clock could not be set"));
}

TEST_F(SettingsTest, TheAdasLinesChangeOnSaveAloneAndTheLiveViewWaitsAreBounded) {
  SaveSettingValue(58, 500);  // a bonnet line outside the page's bounds
  SaveSettingValue(59, 300);
  Enter();
  Open(kAdas, 3);
  EXPECT_EQ(Requests(), (std::vector<Request>{{344, 0, 0}}));
  // The exit timer is stopped while the live view is awaited and shown, and it must run again once
  // the list is back.
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);
  int horizon, bonnet, centre;
  Screen()->Lines(&horizon, &bonnet, &centre);
  EXPECT_EQ(bonnet, GetSettingDefaultValue(58)) << "the page starts from the default";
  EXPECT_EQ(centre, 300);
  EXPECT_EQ(GetSettingValue(58), 500) << "the stored line stays";
  EXPECT_EQ(Page(), "Popup Base");
  // The waiting popup stays for 15 s, then the page opens even without corvad's answer, so a
  // silent corvad can't lock the user in.
  Advance(14999);
  EXPECT_EQ(Page(), "Popup Base");
  Advance(1);  // no live start from corvad
  EXPECT_EQ(Page(), "warning live");
  TapAt(kBonnetUp);
  TapAt(kCancel);
  // Cancel ends the live view with 345 just as save does. The checks below show that the moved
  // bonnet line was not stored.
  EXPECT_EQ(Requests(), (std::vector<Request>{{345, 0, 0}}));
  Send(2036);  // live stopped
  EXPECT_EQ(Page(), "ListSetting List Value");
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 1);
  EXPECT_EQ(GetSettingValue(58), 500);
  EXPECT_EQ(GetSettingValue(59), 300);

  TapAt(Row(3));
  Send(2035);  // live started
  EXPECT_EQ(Page(), "warning live");
  TapAt(kBonnetUp);
  TapAt(kCentreLeft);
  TapAt(kSave);
  EXPECT_EQ(GetSettingValue(56), GetSettingDefaultValue(56));
  // One tap moves a line by 5. Up lowers the bonnet value, and left takes the centre from 300 to
  // 295. The bonnet starts from the default because the stored 500 was out of bounds.
  EXPECT_EQ(GetSettingValue(58), GetSettingDefaultValue(58) - 5);
  EXPECT_EQ(GetSettingValue(59), 295);
  // Both requests of this visit are read together: 344 when the page was opened again and 345 from
  // the save.
  EXPECT_EQ(Requests(), (std::vector<Request>{{344, 0, 0}, {345, 0, 0}}));
  Advance(15000);  // no live stop from corvad
  EXPECT_EQ(Page(), "ListSetting List Value");
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 1);
  Send(2035);  // late
  // By now no live start is awaited, so the answer must not open the page over the list.
  EXPECT_EQ(Page(), "ListSetting List Value");
  EXPECT_TRUE(log_.Has("live start not waited for. Skip"));
}

TEST_F(SettingsTest, TheOtherEntriesAndTheCutoffTexts) {
  SetAppID(GUI_APP_CALIBRATION);
  // This entry goes straight to a list page and skips the main page, so the exit timer has to be
  // started here as well.
  GotoSettingAppFromTouchCalibration();
  EXPECT_EQ(Page(), "ListSetting List Value");
  EXPECT_EQ(GetListSettingVariable()->mainIndex, 3);
  EXPECT_EQ(GetListSettingVariable()->listIndex, 5) << "the page of the calibration list";
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 1);

  GotoSettingAppFromKSIntegrity();
  EXPECT_EQ(Page(), "System Info");
  TapAt(kInfoBack);
  // Back from this page leads to the settings' main page, even though the user came from the
  // integrity report.
  EXPECT_EQ(Page(), "Setting Main");

  for (int volts : {12, 24}) {
    GetBlackBoxAppInfo()->voltageType = volts;
    Enter();
    // The table's text depends on the supply voltage, so the voltage is set before each entry: 12
    // gives text 92 and 24 gives 96.
    EXPECT_EQ(SettingMainTable()[0].listTable[1].items[0].text, volts == 12 ? 92 : 96);
  }
}

}  // namespace
