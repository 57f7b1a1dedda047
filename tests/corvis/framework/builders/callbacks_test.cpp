// The draw callbacks on the windows that carry them: what each draws (the
// texts with their font size and rectangle, the pictures), the fields they
// step and the events they set, and the values no table or record holds.
#include <cstring>

#include "builder_fixture.h"
#include "builders/draw_callbacks.h"
#include "builders/gui_player.h"
#include "builders/live_windows.h"
#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"
#include "shell/gui_records.h"
#include "thumb/thumb_cache.h"
#include "thumb/thumb_testing.h"

namespace {

using namespace corvistest;
using ::testing::ElementsAre;

// ---- animations and the live menu ----

TEST_F(BuilderTest, UpgradeFramesCountInThePressedPictureAndComeRoundAgain) {
  // Each callback has its own run of eight consecutive pictures, 332 to 339 and 348 to 355, so a
  // callback that used the other's run would fail on its first frame.
  for (int first : {332, 348}) {
    QV_IMAGE r{};
    // The record doubles as the animation's memory: a pressed picture of 0 means nothing has been
    // shown yet, so the first call has to draw picture `first` and leave first + 1 behind.
    r.x = 206, r.y = 100, r.width = r.height = 68, r.imagePressed = 0;
    GuiDrawCallback cb = first == 332 ? GuiComUpgradeProgressUpdate : GuiComUpgradeModeUpgradeProgressUpdate;
    std::vector<uint32_t> shown, expected;
    // Nine calls for eight frames, so the wrap is covered: after the eighth call the field holds
    // `first` again, and the ninth call draws that picture a second time.
    for (int i = 0; i < 9; ++i) {
      cb(surface(), GuiGetFont(), &r, kGuiStateNormal, 0);
      // The probe sits one pixel in from the record's corner at 206,100.
      shown.push_back(At(207, 101));
      expected.push_back(Resource(first + i % 8).colour);
      EXPECT_EQ(r.imagePressed, first + (i + 1) % 8);
    }
    EXPECT_EQ(shown, expected) << first;
  }
}

TEST_F(BuilderTest, PowerOnButtonAlternatesItsTwoPictures) {
  std::unique_ptr<CWindowBase> w(GuiComCreateSystemPowerOnWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0));
  // All three updates go to one window, because the alternation depends on what the previous
  // update left behind. The third one shows that 331 leads back to 330 and not on to 332.
  for (uint32_t image : {330u, 331u, 330u}) {
    w->Update(GUI_COMPONENT_IMAGE, 3003);
    EXPECT_EQ(At(168, 66), Resource(image).colour);
  }
}

TEST_F(BuilderTest, MicrophoneButtonOffersTheOppositeOfTheAudioSetting) {
  for (auto [setting, text, event] : {std::tuple{0, "Audio On", 107}, {1, "Audio Off", 106}}) {
    // The setting is stored before the window is built and drawn, and each pass builds a new
    // window, so no text or picture from the other setting can linger.
    ASSERT_EQ(SaveSettingValue(119, setting), 0);
    std::unique_ptr<CWindowBase> w(GuiComCreateLiveWnd(surface(), GuiGetFont()));
    // What was recorded up to here is dropped, so the texts checked below come from DrawAll alone.
    Forget();
    w->DrawAll(0);
    const auto* t = TextOf(text);
    ASSERT_NE(t, nullptr) << ::testing::PrintToString(Texts());
    EXPECT_EQ(t->points, 14);
    EXPECT_EQ(t->area, Area(370, 255, 85, 14));
    EXPECT_EQ(At(371, 195), Resource(setting == 0 ? 35 : 34).colour);
    // The event is the opposite of the stored value, like the caption: with setting 0 the button
    // says "Audio On" and reports 107, with setting 1 it says "Audio Off" and reports 106.
    EXPECT_EQ(Click(*w, 400, 220), std::make_pair(event, event));
  }
}

// ---- settings pages ----

const LISTSETTING_ITEM_ROW kDefinition[] = {{0, 0, 89}, {0, 1, 90}, {0, 2, 91}};
// The first word of a row is the key of the setting it belongs to. These rows carry -1 instead,
// and the list page shows "Proceed" beside their title rather than a current choice.
const LISTSETTING_ITEM_ROW kFolders[] = {{-1, 0, 177}, {-1, 0, 178}};
const LISTSETTING_ITEM_ROW kShortSense[] = {{37, 0, 107}, {37, 1, 108}};  // a table shorter than the setting
// The last word, a text number in the tables above, is 0 here: the pages label a zone with its
// offset, such as "-03:30", and not with a text from the row.
const LISTSETTING_ITEM_ROW kZones[] = {{130, 0, 0}, {130, 1, 0}, {130, 2, 0}, {130, 3, 0}, {130, 4, 0}};
// The third word of a list must equal the number of rows in the table it points to. The last list
// has no rows and a null table, so a page has to show its "Proceed" without reading any row.
const LISTSETTING_LIST_ROW kLists[] = {
    {0, 1, 3, 38, kDefinition},
    {1, 5, 2, 71, kFolders},
    {2, 1, 2, 42, kShortSense},
    {3, 1, 5, 54, kZones},
    {4, 4, 0, 24, nullptr},
};

// Describes a page of five rows over kLists. The list words and the item words are set separately,
// since the list page goes by the first and the item page by the second; a test that needs another
// table replaces `main` afterwards.
LISTSETTING_VARIABLE Var(int listIndex, int listTotal, int itemIndex = 0, int itemTotal = 0) {
  LISTSETTING_VARIABLE v{};
  v.listIndex = listIndex, v.listPage = 5, v.listTotal = listTotal;
  v.itemIndex = itemIndex, v.itemPage = 5, v.itemTotal = itemTotal;
  v.main = {0, 0, 5, 15, kLists};
  return v;
}

// The zone index of an offset, from the store's own list.
int ZoneOf(int offset) {
  // A negative answer means the offset is not in the list. The check is an EXPECT because a fatal
  // ASSERT can only be used in a function that returns void.
  int i = CompareTimeZoneValue(offset);
  EXPECT_GE(i, 0) << offset;
  return i;
}

TEST_F(BuilderTest, ListRowsShowTitlesAndValuesAndRowsPastTheEndAreEmpty) {
  // Value 2 of setting 0 matches the row {0, 2, 91} of kDefinition, which is why "High definition"
  // is expected beside the first title.
  ASSERT_EQ(SaveSettingValue(0, 2), 0);
  LISTSETTING_VARIABLE var = Var(0, 3);
  std::unique_ptr<CWindowBase> w(GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
  Forget();
  w->DrawAll(0);
  // The dash after "Sense on Drive" comes from kShortSense: the stored choice has no row in that
  // two-row table, so there is no text to show for it.
  EXPECT_THAT(Texts(), ElementsAre("Recording", "Rec. definition", "High definition", "Folder initialize", "Proceed",
                                   "Sense on Drive", "-"));
  // The value beside the title, in the pressed colour, 222 pixels in.
  const auto* value = TextOf("High definition");
  EXPECT_EQ(value->area, Area(6 + 222, 42, 170, 52));
  EXPECT_EQ(value->points, 16);
  EXPECT_EQ(TextOf("Rec. definition")->area, Area(39, 42, 170, 52));
  // Rows 4 and 5 draw the empty row.
  EXPECT_EQ(At(7, 208), Resource(175).colour);
  // Rows are 55 pixels apart from 42, so the fourth starts at 207 and the fifth at 262; each probe
  // is one pixel below its row's top.
  EXPECT_EQ(At(7, 263), Resource(175).colour);
  EXPECT_EQ(At(7, 43), Resource(173).colour);
}

TEST_F(BuilderTest, PageArrowsAreDisabledAtTheFirstAndLastPage) {
  struct Case {
    int listIndex, listTotal;
    int up, down;
  };
  // 186 and 189 are the disabled arrows, 184 and 187 the enabled ones. Up is disabled at index 0,
  // down once index + 5 reaches the total: 5 of 12 leaves two more rows, while 7 of 12 ends
  // exactly at 12 and 5 of 10 exactly at 10. An index need not be a multiple of five.
  const Case cases[] = {{0, 5, 186, 189}, {0, 12, 186, 187}, {5, 12, 184, 187}, {7, 12, 184, 189}, {5, 10, 184, 189}};
  for (const Case& c : cases) {
    LISTSETTING_VARIABLE var = Var(c.listIndex, c.listTotal);
    std::unique_ptr<CWindowBase> w(GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
    w->DrawAll(0);
    EXPECT_EQ(At(418, 119), Resource(c.up).colour) << c.listIndex << "/" << c.listTotal;
    EXPECT_EQ(At(418, 196), Resource(c.down).colour) << c.listIndex << "/" << c.listTotal;
    // The item page reads the item words.
    var = Var(0, 5, c.listIndex, c.listTotal);
    // The list words now stay at 0 of 5, which would give 186 and 189 in every case, so an item
    // page that read them by mistake would fail as soon as the item words say 5 of 12.
    w.reset(GuiComCreateListSettingItemWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
    w->DrawAll(0);
    EXPECT_EQ(At(418, 119), Resource(c.up).colour);
    EXPECT_EQ(At(418, 196), Resource(c.down).colour);
  }
}

TEST_F(BuilderTest, ItemRowsShowTheCurrentChoiceLarger) {
  // Value 1 makes the middle row the current one, so the larger size can be compared with a row
  // that is not chosen, and cannot be mistaken for a special first row.
  ASSERT_EQ(SaveSettingValue(0, 1), 0);
  LISTSETTING_VARIABLE var = Var(0, 5, 0, 3);
  std::unique_ptr<CWindowBase> w(GuiComCreateListSettingItemWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
  Forget();
  w->DrawAll(0);
  EXPECT_THAT(Texts(), ElementsAre("Recording", "Low definition", "Normal definition", "High definition"));
  EXPECT_EQ(TextOf("Low definition")->points, 16);
  EXPECT_EQ(TextOf("Normal definition")->points, 24);
  // The second row lies 55 pixels below the first: 42 + 55 = 97.
  EXPECT_EQ(TextOf("Normal definition")->area, Area(17, 97, 380, 52));
  EXPECT_EQ(At(7, 208), Resource(178).colour);  // row 4: past the three items
}

TEST_F(BuilderTest, TimeZonesShowTheirOffsetsAndAZoneOutsideTheListShowsADash) {
  // Offsets are in seconds: -12600 is three and a half hours behind. The half hour makes sure that
  // the minutes are shown too, and the sign in front of the padded hour.
  const int zone = ZoneOf(-12600);
  ASSERT_EQ(SaveSettingValue(130, zone), 0);
  // Starting at list 3 puts the time zone in the first row, with only "Format" after it.
  LISTSETTING_VARIABLE var = Var(3, 5);
  std::unique_ptr<CWindowBase> w(GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
  Forget();
  w->DrawAll(0);
  EXPECT_NE(TextOf("-03:30"), nullptr) << ::testing::PrintToString(Texts());

  // The item page labels each row with its own zone.
  var = Var(3, 5, zone - 1, 39);
  // Thirty-nine rows cover the zone indices 0 to 38. The item page starts at zone - 1, so the
  // current zone falls on its second row and has a neighbour above it.
  LISTSETTING_ITEM_ROW zones[39];
  for (int i = 0; i < 39; ++i) zones[i] = {130, i, 0};
  const LISTSETTING_LIST_ROW allZones[] = {{0, 1, 39, 54, zones}};
  // The full zone table stands alone as list 0 of 1, so the list words must be moved there from
  // list 3; the item words set above stay as they are.
  var.listIndex = 0, var.listTotal = 1, var.main = {0, 0, 1, 20, allZones};
  w.reset(GuiComCreateListSettingItemWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
  Forget();
  w->DrawAll(0);
  const auto* current = TextOf("-03:30");
  ASSERT_NE(current, nullptr) << ::testing::PrintToString(Texts());
  EXPECT_EQ(current->points, 24);
  EXPECT_EQ(current->area, Area(17, 97, 380, 52));  // the second row

  // A store that answers a zone index outside 0-38.
  for (int bad : {39, -1}) {
    // The reader answers in place of stored values, so the page meets an index just past the end
    // and one below the start. Other keys read 0, which leaves the zone as the only value out of
    // range.
    corvis::testing::SetSettingReader([bad](int key) { return key == 130 ? bad : 0; });
    var = Var(3, 5);
    // The record was rebuilt first because `main` still pointed to the table with a single list,
    // where index 3 does not exist.
    w.reset(GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
    Forget();
    w->DrawAll(0);
    EXPECT_THAT(Texts(), ElementsAre("Recording", "Time zone", "-", "Format", "Proceed")) << bad;
  }
}

TEST_F(BuilderTest, ASettingOutsideItsTableShowsADash) {
  for (int bad : {7, -1}) {
    // This reader gives the bad value for whatever key is asked, so all the settings on the
    // information page are out of range at once.
    corvis::testing::SetSettingReader([bad](int) { return bad; });
    LISTSETTING_VARIABLE var = Var(0, 1);
    std::unique_ptr<CWindowBase> w(GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &var));
    Forget();
    w->DrawAll(0);
    EXPECT_THAT(Texts(), ElementsAre("Recording", "Rec. definition", "-")) << bad;

    std::unique_ptr<CWindowBase> info(GuiComCreateSettingSystemInfoWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
    Forget();
    info->DrawAll(0);
    const std::vector<std::string> texts = Texts();
    // Six of the eight lines show a setting and each must fall back to a dash; the model and
    // version lines do not depend on the settings. Counting the dashes avoids listing the titles
    // between them.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 6) << ::testing::PrintToString(texts);
  }
}

TEST_F(BuilderTest, TheTimeFieldsShowTheTimeBeingSet) {
  struct tm t{};
  // A struct tm counts years from 1900 and months from 0, so 126 and 11 must appear as 2026 and
  // 12. The one-digit day, hour and minute check the leading zeros.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 2, t.tm_hour = 8, t.tm_min = 5;
  SetTimeSetTm(t);
  std::unique_ptr<CWindowBase> w(GuiComCreateListSettingTimeValueWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
  Forget();
  w->DrawAll(0);
  EXPECT_THAT(Texts(), ElementsAre("Time setting", "2026", "12", "02", "08", "05"));
  EXPECT_EQ(TextOf("2026")->area, Area(6, 179, 89, 20));
  EXPECT_EQ(TextOf("2026")->points, 20);
  EXPECT_EQ(At(7, 180), Colour(39));  // the field's background
  Forget();
  // Updating one field must push only that field's rectangle, not the whole row of five.
  w->Update(GUI_COMPONENT_BUTTON, 1121);
  ASSERT_EQ(pushes_.size(), 1u);
  EXPECT_EQ(pushes_[0], Area(338, 179, 76, 20));
}

TEST_F(BuilderTest, SystemInformationHasEightLinesEachTextAfterTheLast) {
  // The model name lives in a shared record and is written before the window is drawn; the size
  // passed to snprintf keeps it within its field.
  std::snprintf(GetBlackBoxAppInfo()->model, sizeof GetBlackBoxAppInfo()->model, "KT-71A");
  ASSERT_EQ(SaveSettingValue(0, 0), 0);
  ASSERT_EQ(SaveSettingValue(37, 3), 0);
  ASSERT_EQ(SaveSettingValue(115, 2), 0);
  std::unique_ptr<CWindowBase> w(GuiComCreateSettingSystemInfoWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
  Forget();
  w->DrawAll(0);
  // The buttons' and the heading's texts come first.
  const std::vector<std::string> all = Texts();
  const auto first = std::find(all.begin(), all.end(), "Model Name : KT-71A");
  ASSERT_NE(first, all.end()) << ::testing::PrintToString(all);
  // Texts() and texts_ are in the same order, so the position found among the strings also leads
  // to the rectangles checked below.
  const size_t at = static_cast<size_t>(first - all.begin());
  const std::vector<std::string> lines(first, all.end());
  // Two lines are a single text each, model and version. The other six are drawn in three parts,
  // title, separator and value: 2 + 6 * 3 = 20.
  ASSERT_EQ(lines.size(), 2u + 18u) << ::testing::PrintToString(lines);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              ElementsAre("Model Name : KT-71A", "Version : 1.00", "Rec. definition", " : ", "Low definition",
                          "Sense on Drive", " : ", "High sensitivity"));
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("SD allocation", " : ", "Event priority"));
  // Lines 20 pixels apart from the record's top, each text where the last
  // one ended.
  EXPECT_EQ(texts_[at].area, Area(80, 82, 260, 20));
  EXPECT_EQ(texts_[at + 1].area.y, 102);
  EXPECT_EQ(texts_[at + 2].area, Area(80, 122, 260, 20));
  EXPECT_GT(texts_[at + 3].area.x, 80);
  // A later part starts further right but its rectangle still ends at the line's right edge, 80 +
  // 260 = 340, so the room left shrinks by what the earlier parts used.
  EXPECT_EQ(texts_[at + 3].area.x + texts_[at + 3].area.width, 80 + 260);
  EXPECT_GT(texts_[at + 4].area.x, texts_[at + 3].area.x);
  // The eighth line is seven steps of 20 below the first.
  EXPECT_EQ(texts_.back().area.y, 82 + 140);
}

TEST_F(BuilderTest, TheBonnetLineIsErasedAtItsOldPlaceOnlyWhenItMoved) {
  // The first number is the place where the line was last drawn, the second where it should be
  // now. Equal numbers mean that it has not moved.
  SetWarningCenterLine(240, 240);
  SetWarningBonnetLine(219, 219);
  std::unique_ptr<CWindowBase> w(GuiComCreateSettingWarningCalibrationWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
  w->DrawAll(0);
  EXPECT_EQ(Alpha(100, 100), 0u);  // the live view shows through
  EXPECT_EQ(At(100, 159), Colour(4));
  // The centre line is two pixels wide around its position: for 240 it covers columns 239 and 240.
  EXPECT_EQ(At(239, 100), Colour(3));
  EXPECT_EQ(At(100, 220), Resource(240).colour);
  Forget();
  w->Update(GUI_COMPONENT_IMAGE, 1237);
  // Old and new places are pushed for both lines even when they coincide. What must not happen is
  // the erase, which the picture still being there shows.
  EXPECT_EQ(pushes_.size(), 4u);
  EXPECT_EQ(At(100, 220), Resource(240).colour);

  SetWarningBonnetLine(219, 250);
  SetWarningCenterLine(240, 300);
  Forget();
  w->Update(GUI_COMPONENT_IMAGE, 1237);
  // Row 225 lies inside the old picture, 219 to 239, and outside the new one, 250 to 270, so only
  // an erase can have cleared it.
  EXPECT_EQ(Alpha(100, 225), 0u);  // the old place erased
  EXPECT_EQ(Alpha(239, 100), 0u);  // the old centre line too
  EXPECT_EQ(At(299, 100), Colour(3));
  EXPECT_EQ(At(100, 251), Resource(240).colour);
  EXPECT_EQ(At(299, 255), Colour(3));  // the centre line crosses the picture
  // The order is part of the check: old and new centre line first, then old and new bonnet line.
  EXPECT_EQ(pushes_, (std::vector<UI_RECT>{Area(239, 40, 2, 280), Area(299, 40, 2, 280), Area(0, 219, 480, 21),
                                           Area(0, 250, 480, 21)}));
}

// ---- play list ----

class PlayCallbackTest : public BuilderTest {
 protected:
  // The player record is shared by the whole program, so it is reset before each test and p_ is
  // fetched afterwards.
  void SetUp() override {
    BuilderTest::SetUp();
    GuiPlayerInit();
    p_ = GetGuiPlayer();
  }
  // The reset is repeated here so that file counts and play states set by one test do not reach
  // tests that use another fixture.
  void TearDown() override {
    GuiPlayerInit();
    BuilderTest::TearDown();
  }
  // Sets a page whose first row is file number `first`, counted from 1, with `select` as a row of
  // that page. Names are filled for all rows, even past `total`, so a row that stays empty shows
  // that the page went by the count and not by a blank name.
  void Files(int total, int first, int select) {
    p_->totalNum = total, p_->currNum = first, p_->listSelectIndex = select;
    for (int r = 0; r < kGuiPlayerRows; ++r) {
      std::snprintf(p_->fileName[r], sizeof p_->fileName[r], "20261202_0805%02d_INF_F.avi", first + r);
    }
  }
  GUI_PLAYER* p_ = nullptr;
};

TEST_F(PlayCallbackTest, ListTitleAndRowsFollowThePage) {
  // The title gives the selected file, not the first one: row 1 of a page starting at 7 is file 8.
  Files(10, 7, 1);
  p_->pageMax = 4;
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0, 1));
  Forget();
  w->DrawAll(0);
  const std::vector<std::string> texts = Texts();
  // Further texts may follow the title and the rows, so only a minimum is required before the
  // first five are taken.
  ASSERT_GE(texts.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(texts.begin(), texts.begin() + 5),
              ElementsAre("[0008/0010]", "20261202_080507_INF_F.avi", "20261202_080508_INF_F.avi",
                          "20261202_080509_INF_F.avi", "20261202_080510_INF_F.avi"));
  EXPECT_EQ(TextOf("[0008/0010]")->area, Area(15, 4, 390, 33));
  EXPECT_EQ(At(7, 94), Resource(57).colour);  // the selected row
  EXPECT_EQ(At(7, 42), Resource(56).colour);

  // Three files left on the last page: the fourth row is empty.
  Files(9, 7, 0);
  // The same window is drawn again without being rebuilt, so the rows have to read the player
  // record at each draw.
  Forget();
  w->DrawAll(0);
  EXPECT_EQ(At(7, 198), Resource(58).colour);
  EXPECT_EQ(TextOf("20261202_080510_INF_F.avi"), nullptr);
  // A press on an empty row draws and pushes nothing.
  Forget();
  // The row still returns its event 2005, so whoever handles it must cope with a row that has no
  // file.
  EXPECT_EQ(w->onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_DOWN, 100, 210)), 2005);
  EXPECT_TRUE(pushes_.empty());
}

TEST_F(PlayCallbackTest, TheThumbnailTitleNamesTheSelectedRowOnlyWhenThereIsOne) {
  Files(10, 5, 2);
  p_->listType = 1;
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 1, 0, 1));
  Forget();
  w->Update(GUI_COMPONENT_BUTTON, 2000);
  EXPECT_THAT(Texts(), ElementsAre("[0007/0010] 20261202_080507_INF_F.avi"));
  // The number is still worked out, 5 + 9 = 14, but the name is left out, because row 9 has no
  // entry to read it from.
  p_->listSelectIndex = 9;  // not a row of the page
  Forget();
  w->Update(GUI_COMPONENT_BUTTON, 2000);
  EXPECT_THAT(Texts(), ElementsAre("[0014/0010] "));
}

TEST_F(PlayCallbackTest, TilesShowTheirThumbnailState) {
  // A library whose every picture is one colour.
  corvis::testing::SetThumbLibrary({[] { return reinterpret_cast<THUMB_FILE*>(1); },
                                    [](THUMB_FILE*, const char* path, THUMB_PICTURE* pic) {
                                      // A path containing "bad" makes the read fail, which is how
                                      // the failed state of tile 3 is produced.
                                      if (std::strstr(path, "bad") != nullptr) return 0;
                                      // Pixels are three bytes each with no padding between rows;
                                      // the bytes written make up the colour 0x123456 looked for
                                      // below.
                                      for (int i = 0; i < pic->width * pic->height; ++i) {
                                        pic->pixels[3 * i] = 0x12, pic->pixels[3 * i + 1] = 0x34,
                                                        pic->pixels[3 * i + 2] = 0x56;
                                      }
                                      return 1;
                                    },
                                    [](THUMB_FILE*) {}});
  ThumbInit(6, 120, 64);
  Files(5, 1, 0);
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/a.avi"), kThumbLoaded);
  EXPECT_EQ(GetThumbList(1, "/mnt/mmc/b.avi"), kThumbLoaded);
  // Slot 2 is never requested, so it has no picture to offer, in line with its status 0.
  EXPECT_EQ(GetThumbList(3, "/mnt/mmc/bad.avi"), kThumbFailed);
  // 1 is loaded, 0 still loading and 2 failed. The last entry says loaded although there are only
  // five files, so tile 5 must be kept plain by the count and not by its status.
  const int status[6] = {1, 1, 0, 2, 1, 1};
  std::memcpy(p_->thumbStatus, status, sizeof status);
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 1, 0, 1));
  w->DrawAll(0);
  // Tile 0, selected: the pressed frame with its thumbnail centred.
  EXPECT_EQ(At(7, 41), Resource(60).colour);
  // The 120 by 64 thumbnail begins 4 pixels in and 18 down, and the next check finds the frame one
  // pixel to its left.
  EXPECT_EQ(At(6 + 4, 40 + 18), 0x123456u);
  EXPECT_EQ(At(6 + 3, 40 + 18), Resource(60).colour);
  // Tile 1: the normal frame and its thumbnail.
  EXPECT_EQ(At(142, 41), Resource(59).colour);
  EXPECT_EQ(At(141 + 64, 40 + 50), 0x123456u);
  EXPECT_EQ(At(277, 41), Resource(61).colour);  // tile 2 still loading
  EXPECT_EQ(At(7, 146), Resource(62).colour);   // tile 3 failed
  EXPECT_EQ(At(142, 146), Resource(59).colour); // tile 4 loaded
  EXPECT_EQ(At(277, 146), Resource(59).colour); // tile 5: past the five files
  // The middle of the tile would show the thumbnail's colour if one had been drawn; it shows the
  // bare frame.
  EXPECT_EQ(At(276 + 64, 145 + 50), Resource(59).colour);
  // A release redraw draws nothing.
  Forget();
  GuiComPlayListThumbUpdate(surface(), GuiGetFont(),
                            const_cast<void*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_IMAGE, 1)),
                            kGuiStateRelease, 1);
  EXPECT_TRUE(pushes_.empty());
  // The cache is closed while the library's functions are still installed; only then are they
  // taken away, so that later tests do not get this one-colour library.
  ThumbDeInit();
  corvis::testing::SetThumbLibrary({});
}

TEST_F(PlayCallbackTest, TheScrollBarStaysOnItsTrack) {
  struct Case {
    int total, pageMax, curr;
    int barY;  // -1: no bar
  };
  // Heights are taken from the pictures, so the expected places follow if the pictures change
  // size.
  const int track = 40, trackH = Resource(64).height, barH = Resource(63).height;
  // The bar's share is (curr - 1) * 100 / (total - pageMax), cut to a whole percent: for file 5 of
  // 10 with 4 rows, 400 / 6 = 66. File 7 gives exactly 100, and file 10 would give 150 and is held
  // at the end. No bar is drawn when everything fits on one page or the page size is zero or
  // negative.
  const Case cases[] = {
      {10, 4, 1, track + 1},
      {10, 4, 10, track + trackH - 1 - barH},
      {10, 4, 5, track + 1 + (2 * 100 / 3) * (trackH - 2 - barH) / 100},
      {10, 4, 7, track + 1 + (100) * (trackH - 2 - barH) / 100},  // the last page
      {4, 4, 1, -1},
      {10, 0, 3, -1},
      {10, -2, 3, -1},
      {0, 4, 0, -1},
  };
  for (const Case& c : cases) {
    p_->totalNum = c.total, p_->pageMax = c.pageMax, p_->currNum = c.curr;
    std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0, 1));
    Forget();
    w->Update(GUI_COMPONENT_IMAGE, 2015);
    const std::vector<int> decoded = Decoded();
    if (c.barY < 0) {
      // Only the track is decoded when there is no bar, so the bar is not even drawn and covered
      // again.
      EXPECT_THAT(decoded, ElementsAre(64)) << c.total << "/" << c.pageMax;
      continue;
    }
    EXPECT_THAT(decoded, ElementsAre(64, 63)) << c.total << "/" << c.pageMax << "/" << c.curr;
    // Inside the pictures' 1-pixel borders.
    EXPECT_EQ(At(410, c.barY + 2), Resource(63).colour) << c.curr;
    // With the bar at the very bottom no track is left below it, and this probe would hit the
    // border.
    if (c.barY + barH + 1 < track + trackH - 1) {
      EXPECT_EQ(At(410, c.barY + barH + 1), Resource(64).colour) << c.curr;
    }
    EXPECT_GE(c.barY, track + 1);
    EXPECT_LE(c.barY + barH, track + trackH - 1);
  }
}

TEST_F(PlayCallbackTest, TheCurrentSourceTypeShowsPressed) {
  p_->fileListType = 2;
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0, 1));
  w->DrawAll(0);
  const int xs[5] = {4, 74, 142, 210, 278};
  for (int i = 0; i < 5; ++i) {
    // Pictures come in pairs from 79, normal then pressed: type 2 shows 84, while its neighbours
    // show 81 and 85.
    EXPECT_EQ(At(xs[i] + 3, 249), Resource(i == 2 ? 80 + 2 * i : 79 + 2 * i).colour) << i;
  }
  EXPECT_NE(TextOf("Event"), nullptr);
}

// ---- playback ----

TEST_F(PlayCallbackTest, TheVideoAreaIsTransparentOnlyWhileThePlayerIsReady) {
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayVideoWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0));
  w->DrawAll(0);
  EXPECT_EQ(At(240, 100), 0x000000u);
  // The colour alone cannot tell black from transparent, so the alpha is checked as well: opaque
  // until the player is ready, then 0 to let the video through.
  EXPECT_EQ(Alpha(240, 100), 0xffu);
  p_->playerReady = 1;
  Forget();
  w->Update(GUI_COMPONENT_IMAGE, 2101);
  EXPECT_EQ(Alpha(240, 100), 0u);
  EXPECT_TRUE(pushes_.empty()) << "it never pushes; Update pushes nothing more";
}

TEST_F(PlayCallbackTest, TheTitleNamesTypeChannelTimeAndPosition) {
  struct Case {
    int fileType, pipType, channels;
    std::vector<std::string> texts;
  };
  // The rear channel is numbered in the cases with more than two channels, R1 and R2, and is a
  // plain R with two. The unlisted type 7 is titled "Event", and a photo has neither a channel nor
  // a position.
  const Case cases[] = {
      {2, 1, 3, {"[0003/0010]", "Event", "R1 2026/12/02 08:05:03 01:05"}},
      {3, 3, 2, {"[0003/0010]", "Park", "R 2026/12/02 08:05:03 01:05"}},
      {1, 6, 4, {"[0003/0010]", "Drive", "R2 2026/12/02 08:05:03 01:05"}},
      {7, 0, 1, {"[0003/0010]", "Event", "F 2026/12/02 08:05:03 01:05"}},
      {5, 11, 4, {"[0003/0010]", "Photo", "2026/12/02 08:05:03"}},
  };
  // The position is in milliseconds: 65000 is shown as 01:05.
  p_->currNum = 3, p_->totalNum = 10, p_->currTime = 65000;
  p_->playTm.tm_year = 126, p_->playTm.tm_mon = 11, p_->playTm.tm_mday = 2;
  p_->playTm.tm_hour = 8, p_->playTm.tm_min = 5, p_->playTm.tm_sec = 3;
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayVideoWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0));
  for (const Case& c : cases) {
    p_->playFileType = c.fileType, p_->pipType = c.pipType, p_->playChNum = c.channels;
    Forget();
    w->Update(GUI_COMPONENT_STRING, 2100);
    EXPECT_EQ(Texts(), c.texts);
    ASSERT_EQ(texts_.size(), 3u);
    EXPECT_EQ(texts_[0].area.x, 10);
    EXPECT_GT(texts_[1].area.x, texts_[0].area.x + 5);
    EXPECT_EQ(texts_[0].points, 16);
  }
}

TEST_F(PlayCallbackTest, TheProgressBarIsRedForTheShareDone) {
  std::unique_ptr<CWindowBase> w(GuiComCreatePlayVideoWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 0, 0));
  auto red = [&] {
    // The lambda redraws the bar first, so each count belongs to the times just set.
    w->Update(GUI_COMPONENT_IMAGE, 2102);
    int n = 0;
    for (int x = 0; x < 480; ++x) n += At(x, 317) == Colour(35);
    return n;
  };
  struct Case {
    int curr, total, red;
  };
  // The red width is curr * 480 / total, held between 0 and 480: 25 of 100 gives 120. In the last
  // case the product is 2,400,000,000, above the largest signed 32-bit value of 2,147,483,647, so
  // it needs a wider type.
  const Case cases[] = {
      {25, 100, 120}, {0, 100, 0}, {-5, 100, 0}, {100, 100, 480}, {150, 100, 480},
      {50, 0, 0},     {50, -3, 0},  // no length: an empty bar
      {5000000, 10000000, 240},     // 83 minutes: more than 32 bits hold times 480
  };
  for (const Case& c : cases) {
    p_->currTime = c.curr, p_->totalTime = c.total;
    EXPECT_EQ(red(), c.red) << c.curr << "/" << c.total;
    EXPECT_EQ(At(479, 317), c.red == 480 ? Colour(35) : Colour(34));
  }
}

TEST_F(PlayCallbackTest, PlayPauseSwapsItsPictureAndEvent) {
  for (int mode : {0, 1}) {
    std::unique_ptr<CWindowBase> w(GuiComCreatePlayVideoWnd(surface(), GuiGetFont(), 0, 0, 480, 320, mode, 0));
    // The two layouts have their own pictures and start one pixel apart. The pressed version of a
    // picture is the next number.
    const int x = mode == 0 ? 160 : 161, play = mode == 0 ? 102 : 134, pause = mode == 0 ? 104 : 136;
    p_->playStatus = 2;  // paused
    w->DrawAll(0);
    EXPECT_EQ(At(x + 1, 264), Resource(play).colour);
    EXPECT_EQ(Click(*w, x + 20, 280), std::make_pair(2106, 2106));
    // The status changes without a redraw, so the press itself has to pick up the new state: it
    // must return the pause event and draw the pressed pause picture over the play picture.
    p_->playStatus = 1;
    EXPECT_EQ(w->onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_DOWN, x + 20, 280)), 2107);
    EXPECT_EQ(At(x + 1, 264), Resource(pause + 1).colour);
    EXPECT_EQ(w->onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_UP, x + 20, 280)), 2107);
    EXPECT_EQ(At(x + 1, 264), Resource(pause).colour);
  }
}

// ---- integrity ----

TEST_F(BuilderTest, IntegrityRowsShowNamesAndStatuses) {
  KS_INTEGRITY_UI_ITEM* list = GetKSIntegrityUiList();
  // The list is shared, so it is cleared here and again at the end. The rows left blank must draw
  // as empty rows.
  std::memset(list, 0, sizeof(KS_INTEGRITY_UI_ITEM) * kKsIntegrityRows);
  std::snprintf(list[0].name, sizeof list[0].name, "20261202_080503_INF_F.avi");
  list[0].status = 1;
  std::snprintf(list[1].name, sizeof list[1].name, "20261202_080603_INF_F.avi");
  list[1].status = 2;
  // A name that fills its field has to stop after 128 letters; reading on to a zero byte would run
  // into the data behind it.
  std::memset(list[2].name, 'a', sizeof list[2].name);  // no ending zero
  list[2].status = 0;
  std::unique_ptr<CWindowBase> w(GuiComCreateKSIntegrityWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 1));
  Forget();
  w->DrawAll(0);
  EXPECT_THAT(Texts(), ElementsAre("Delete detection", "20261202_080503_INF_F.avi", "Deleted",
                                   "20261202_080603_INF_F.avi", "Error", std::string(128, 'a'), "OK"));
  EXPECT_EQ(TextOf("Deleted")->colour.red, 255);
  EXPECT_EQ(TextOf("Deleted")->area, Area(6 + 318, 42, 80, 52));
  EXPECT_EQ(TextOf("Error")->colour.green, 0);
  EXPECT_EQ(TextOf("OK")->colour.green, 255);  // the pressed colour, white
  EXPECT_EQ(At(7, 208), Resource(175).colour);
  std::memset(list, 0, sizeof(KS_INTEGRITY_UI_ITEM) * kKsIntegrityRows);
}

TEST_F(BuilderTest, TheReportCentresItsCountBeforeTheText) {
  struct Case {
    int kind, tamper, deletion, event;
    std::vector<std::string> texts;
  };
  // Kind 1 reports the deletion count and kind 2 the tamper count. The other count is always
  // different, so a swap shows: the first case passes 7 tampered files and must still say that
  // none were deleted.
  const Case cases[] = {
      {1, 7, 0, 3010, {"No deleted file detected."}},
      {1, 0, 7, 3010, {"7 ", " deleted files are detected."}},
      {2, 1000, 7, 3008, {"1000 ", " Tamper files are detected."}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CWindowBase> w(
        GuiComCreateKSIntegrityReportWnd(surface(), GuiGetFont(), 0, 0, 480, 320, c.kind, c.tamper, c.deletion));
    Forget();
    w->DrawAll(0);
    // The button's "OK", the title, then the message.
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2 + c.texts.size()) << ::testing::PrintToString(texts);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()), c.texts);
    if (c.texts.size() == 2) {
      const auto& number = texts_[2];
      const auto& text = texts_[3];
      EXPECT_GT(number.area.x, 32);
      EXPECT_GT(text.area.x, number.area.x);
      EXPECT_EQ(number.area.y, 170);
      // Centred together: as much room to the left as to the right.
      const int right = 32 + 416 - (text.area.x + GuiGetUnicodeStringWidth(GuiGetFont()[2], GetGuiStringByIndex(c.kind == 1 ? 279 : 277)));
      // One pixel of difference is allowed, since an odd remainder cannot be halved evenly.
      EXPECT_LE(std::abs((number.area.x - 32) - right), 1);
    } else {
      // Without a count the message gets the whole box, 416 wide from 32.
      EXPECT_EQ(texts_[2].area, Area(32, 170, 416, 20));
    }
    EXPECT_EQ(Click(*w, 240, 260), std::make_pair(c.event, c.event));
  }
}

TEST_F(BuilderTest, TheEmptyCallbacksDrawNothing) {
  QV_IMAGE r{};
  for (GuiDrawCallback cb : {GuiComWaitProgresseUpdate, GuiComGMTTime, GuiComTimeSetUpdate, GuiComFactoryMenuUpdate}) {
    Forget();
    // The record is all zeros and pushing is asked for with the last argument, yet the callbacks
    // must return 0 and leave no push or picture behind.
    EXPECT_EQ(cb(surface(), GuiGetFont(), &r, kGuiStateNormal, 1), 0);
    EXPECT_TRUE(pushes_.empty());
    EXPECT_TRUE(decoded_.empty());
  }
}

}  // namespace
