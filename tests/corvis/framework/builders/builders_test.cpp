// The built windows against their layout tables (name, and per component
// kind, rectangle, identifier, event, pictures and text), the cases where
// a builder chooses (line positions, folders, views, modes), every placed
// picture against its component, and the placeholders.
#include <array>
#include <functional>
#include <map>

#include "builder_fixture.h"
#include "builders/gui_player.h"
#include "builders/live_windows.h"
#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"

namespace {

using namespace corvistest;

// One expected window of the parameter table. The builder is held as a function because the
// surface and the fonts exist only once SetUp() has run, long after the table itself is filled in.
// The tests call it, read the window back with RowsOf() and compare that with the rows after
// InKindOrder(), so only the order within one kind matters when a table is written.
struct WindowCase {
  const char* label;
  std::function<CWindowBase*(SDL_Surface*, TTF_Font**)> build;
  const char* name;
  std::vector<Row> rows;  // in the layout's order
};
// GoogleTest finds this overload by its name and prints the label in failure messages in place of
// the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.label; }

// The first list is taken by value, so calls can be nested on temporaries: Join(Join(Head, Lines),
// YesNo) keeps the parts in that order, which the comparison needs for components of the same
// kind.
std::vector<Row> Join(std::vector<Row> a, const std::vector<Row>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The generic popup's background, title and icon; its lines.
std::vector<Row> Head(int title, int icon, int iconY) {
  // The background has to come before the icon, since both are images and keep their order; the
  // title may stand anywhere. The icon is centred: (480 - 92) / 2 = 194. Its y is a parameter
  // because popups with buttons place it higher than plain notices do.
  return {Img(0, 0, 480, 320, 312), Str(32, 20, 200, 20, title), Img(194, iconY, 92, 83, icon)};
}
// Lines are 24 pixels apart: Lines(195, {222, 223}) gives rows at y 195 and 219. An id of 0 or
// less adds no row but still uses up its 24 pixels, so the lines after it keep their places.
std::vector<Row> Lines(int y, std::vector<int> strings) {
  std::vector<Row> out;
  for (int s : strings) {
    if (s > 0) out.push_back(Str(14, y, 452, 20, s));
    y += 24;
  }
  return out;
}
// The two buttons meet without a gap: Yes starts at 14 and is 225 wide, so No starts at 239. The
// arguments are the events, and Btn() uses each one as the identifier too.
std::vector<Row> YesNo(int yes, int no) {
  return {Btn(yes, 14, 224, 225, 77, 313, 314, 26), Btn(no, 239, 224, 225, 77, 315, 316, 27)};
}
// The five rows of a list page, item page or integrity list.
std::vector<Row> FiveRows(int first, int normal, int pressed, bool touchable) {
  // A row that cannot be touched has event -1 but keeps its identifier, so its component can still
  // be told apart. With first = 1334 the identifiers run from 1334 to 1338. The tops are 55 apart
  // and the rows 52 high, which leaves 3 pixels between them.
  std::vector<Row> out;
  const int ys[5] = {42, 97, 152, 207, 262};
  for (int i = 0; i < 5; ++i) {
    out.push_back(Btn(touchable ? first + i : -1, 6, ys[i], 408, 52, normal, pressed, -1, first + i));
  }
  return out;
}

// The call is written with the names s and f, which are the lambda's own parameters. Its commas
// sit inside the call's parentheses, so the macro still sees a single argument. The stated return
// type turns whatever pointer type a builder returns into CWindowBase*.
#define BUILD(call) [](SDL_Surface* s, TTF_Font** f) -> CWindowBase* { return call; }

// The list and item builders remember the address of the record they are given (see
// GuiComListSettingRecord below), so the table's record has static storage and outlives each
// window. Title 15 is the text expected in the heading button of both pages.
LISTSETTING_VARIABLE g_var = [] {
  LISTSETTING_VARIABLE v{};
  v.main.title = 15;
  return v;
}();

// The list page and the item page share one shape and differ in events and row picture. The back
// and high arguments are events only, so those images keep identifier -1, while up and down serve
// as event and identifier both. The pressed row picture is the one after the normal one: 173 gives
// 173 and 174.
std::vector<Row> ListLayout(int back, int high, int up, int down, int firstRow, int rowImage) {
  return Join({Img(0, 0, 480, 320, 38), Btn(-1, 6, 4, 408, 33, 172, 172, 15, 1331), Img(417, 0, 60, 43, 180, 181, back),
               Img(417, 43, 60, 43, 182, 183, high), Img(417, 118, 60, 48, 184, 185, up, up),
               Img(417, 195, 60, 48, 187, 188, down, down)},
              FiveRows(firstRow, rowImage, rowImage + 1, true));
}

// This part follows the rows or tiles in both views of the play list. Each image here has its
// event as its identifier.
std::vector<Row> PlayListCommon() {
  std::vector<Row> out = {Img(407, 40, 6, 206, 64, 64, 2015, 2015),  Img(417, 0, 60, 43, 65, 66, 2016, 2016),
                          Img(417, 46, 60, 48, 67, 68, 2018, 2018),  Img(417, 98, 60, 48, 70, 71, 2019, 2019),
                          Img(417, 150, 60, 48, 73, 74, 2022, 2022), Img(417, 202, 60, 48, 76, 77, 2023, 2023)};
  // After the first step of 70 the tabs stand 68 apart but are 70 wide, so neighbours overlap by 2
  // pixels from the second on. Event, pictures and text all follow from i: the third tab (i = 2)
  // has event 2028, pictures 83 and 84 and text 203.
  const int xs[5] = {4, 74, 142, 210, 278};
  for (int i = 0; i < 5; ++i) out.push_back(Btn(2026 + i, xs[i], 247, 70, 73, 79 + 2 * i, 80 + 2 * i, 201 + i));
  return out;
}

// Each control is {x, event, normal picture, pressed picture}, and its event is also its
// identifier. The picture area and the strip behind the controls are images with picture -1, that
// is, components without a picture. The bar is appended last, since images are compared in the
// order they were added.
std::vector<Row> PlayVideo(int area, std::vector<std::array<int, 4>> controls, bool bar) {
  std::vector<Row> out = {Img(0, 0, 480, 263, -1, -1, -1, area), Str(5, 10, 470, 30, -1, 2100),
                          Img(0, 263, 480, 57, -1)};
  for (const auto& c : controls) out.push_back(Img(c[0], 263, 51, 51, c[2], c[3], c[1], c[1]));
  if (bar) out.push_back(Img(0, 316, 480, 4, 95, 95, -1, 2102));
  return out;
}

// The snapshot with zoom controls: no play/pause, no progress bar.
std::vector<Row> SnapshotZoom() {
  // Two cases use this table: mode 3, and mode 9, which has to give the same window as 3.
  return PlayVideo(2117,
                   {{83, 2212, 130, 131},
                    {136, 2211, 128, 129},
                    {189, 2210, 126, 127},
                    {242, 2213, 132, 133},
                    {295, 2206, 140, 141},
                    {348, 2201, 138, 139}},
                   false);
}

// The expected values are written out by hand rather than taken from the builders, so a change in
// a layout has to be made here as well. Nothing is built while this table is filled in; each
// window is made inside its test. Where a builder depends on the language, the rows are those for
// language 1, which the fixture sets.
const WindowCase kWindows[] = {
    {"two_line_notice", BUILD(GuiComCreateNoSDWnd(s, f, 0, 0, 480, 320)), "Popup Base",
     Join(Head(23, 329, 89), Lines(195, {222, 223}))},
    {"first_line_left_out",
     BUILD(GuiComCreatePopupBaseWnd(s, f, 0, 0, 480, 320, 328, 0, 23, 2, 0, 223, 0, 0)), "Popup Base",
     {Img(0, 0, 480, 320, 312), Str(32, 20, 200, 20, 23), Img(194, 89, 92, 83, 328), Str(14, 219, 452, 20, 223)}},
    {"no_title_no_icon", BUILD(GuiComCreatePopupBaseWnd(s, f, 0, 0, 480, 320, 0, 1, 0, 1, 240, 0, 0, 0)),
     "Popup Base", {Img(0, 0, 480, 320, 312), Str(14, 170, 452, 20, 240)}},
    {"four_line_notice", BUILD(GuiComCreateTempCutSystemPowerOffWnd(s, f, 0, 0, 480, 320)), "Popup Base",
     Join(Head(23, 328, 89), Lines(180, {234, 235, 230, 266}))},
    {"three_line_notice", BUILD(GuiComCreateSDMountErrorWnd(s, f, 0, 0, 480, 320)), "Popup Base",
     Join(Head(23, 329, 89), Lines(195, {224, 272, 273}))},
    {"one_line_confirm", BUILD(GuiComCreateFileDeleteConfirmWnd(s, f, 0, 0, 480, 320)), "Popup Base",
     Join(Join(Head(25, 327, 70), Lines(170, {240})), YesNo(402, 403))},
    {"two_line_confirm", BUILD(GuiComCreateSDFormatConfirmWnd(s, f, 0, 0, 480, 320, 912, 913)), "Popup Base",
     Join(Join(Head(24, 327, 70), Lines(165, {228, 267})), YesNo(912, 913))},
    {"three_line_confirm", BUILD(GuiComCreateAssignMemoryConfirmWnd(s, f, 0, 0, 480, 320, 951, 952)), "Popup Base",
     Join(Join(Head(72, 327, 60), Lines(145, {253, 254, 255})), YesNo(951, 952))},
    {"bitrate_confirm", BUILD(GuiComCreateBitrateFormatConfirmWnd(s, f, 0, 0, 480, 320, 7, 545, 546)),
     "Popup Base", Join(Join(Head(38, 327, 60), Lines(145, {258, 259, 260})), YesNo(545, 546))},
    {"system_init_confirm", BUILD(GuiComCreateSettingSystemInitConfirmWnd(s, f, 0, 0, 480, 320)), "Popup Base",
     Join(Join(Head(36, 327, 70), Lines(165, {229, 267})), YesNo(1306, 1307))},
    {"sd_select", BUILD(GuiComCreateSDSelectWnd(s, f, 0, 0, 480, 320, 406, 407, 408, 409)), "Popup Base",
     Join(Join(Head(79, 328, 70), Lines(170, {271})),
          {Btn(406, 14, 224, 112, 77, 319, 320, 202), Btn(407, 126, 224, 114, 77, 321, 322, 204),
           Btn(408, 240, 224, 112, 77, 323, 324, 201), Btn(409, 352, 224, 112, 77, 325, 326, 30)})},
    {"integrity_prepare_deleted", BUILD(GuiComCreateKSIntegrityPrepareWnd(s, f, 0, 0, 480, 320, 1)), "Popup Base",
     Join(Head(23, 328, 89), Lines(195, {282, 266}))},
    {"integrity_prepare_tamper", BUILD(GuiComCreateKSIntegrityPrepareWnd(s, f, 0, 0, 480, 320, 3)), "Popup Base",
     Join(Head(23, 328, 89), Lines(195, {281, 266}))},
    {"upgrade", BUILD(GuiComCreateUpgradeWnd(s, f, 0, 0, 480, 320, 0)), "Firmware Upgrade",
     {Img(0, 0, 480, 320, 312), Img(206, 100, 68, 68, 332, 332, -1, 3004), Str(32, 20, 400, 20, 32),
      Str(32, 206, 416, 20, 236), Str(32, 230, 416, 20, 266)}},
    {"upgrade_mode", BUILD(GuiComCreateUpgradeWnd(s, f, 0, 0, 480, 320, 1)), "Firmware Upgrade",
     {Img(0, 0, 480, 320, 347), Img(206, 100, 68, 68, 348, 348, -1, 3004), Str(32, 20, 400, 20, 32),
      Str(32, 206, 416, 20, 236), Str(32, 230, 416, 20, 266)}},
    {"power_on", BUILD(GuiComCreateSystemPowerOnWnd(s, f, 0, 0, 480, 320, 1)), "Power on",
     {Img(0, 0, 480, 320, 38, 38, -1, 3002), Img(167, 65, 145, 139, 330, 330, -1, 3003),
      Str(0, 228, 480, 24, 275), Str(0, 260, 480, 24, 276)}},
    {"live_menu", BUILD(GuiComCreateLiveWnd(s, f)), "Live Main",
     {Btn(101, 25, 194, 85, 85, 28, 29, 2), Btn(103, 140, 194, 85, 85, 26, 27, 4),
      Btn(104, 255, 194, 85, 85, 30, 31, 5), Btn(106, 370, 194, 85, 85, 34, 36, 6)}},
    {"main_menu", BUILD(GuiComCreateMainMenuWnd(s, f, 0, 0, 480, 320)), "Main Main",
     {Img(0, 0, 480, 320, 38), Btn(200, 31, 21, 140, 140, 43, 44, 8), Btn(209, 172, 21, 140, 140, 53, 54, 2),
      Btn(204, 313, 21, 140, 140, 39, 40, 11), Btn(205, 31, 161, 140, 140, 47, 48, 9),
      Btn(203, 172, 161, 140, 140, 41, 42, 10), Btn(206, 313, 161, 140, 140, 45, 46, 12)}},
    {"setting_main", BUILD(GuiComCreateSettingMainWnd(s, f, 0, 0, 480, 320)), "Setting Main",
     {Img(0, 0, 480, 320, 38), Btn(302, 14, 12, 113, 98, 142, 143, 17), Btn(305, 127, 12, 113, 98, 144, 145, 20),
      Btn(309, 241, 12, 114, 197, 146, 147, 22), Btn(304, 14, 111, 113, 98, 152, 153, 19),
      Btn(303, 127, 111, 113, 98, 154, 155, 18), Btn(300, 14, 210, 226, 100, 156, 157, 15),
      Btn(306, 241, 210, 114, 100, 158, 159, 21), Btn(307, 355, 12, 113, 98, 148, 149, 12),
      Btn(301, 355, 111, 113, 199, 162, 163, 16)}},
    {"list_page", BUILD(GuiComCreateListSettingListWnd(s, f, 0, 0, 480, 320, &g_var)), "ListSetting List Value",
     ListLayout(1332, 1333, 1344, 1345, 1334, 173)},
    {"item_page", BUILD(GuiComCreateListSettingItemWnd(s, f, 0, 0, 480, 320, &g_var)), "ListSetting Item Value",
     ListLayout(1348, 1349, 1355, 1356, 1350, 176)},
    {"time_set", BUILD(GuiComCreateListSettingTimeValueWnd(s, f, 0, 0, 480, 320)), "Timeset Value",
     [] {
       // The rows come from a lambda called on the spot, because the five columns are easier to
       // give as a loop than as a list.
       std::vector<Row> rows = {Img(0, 0, 480, 320, 38),         Btn(-1, 6, 4, 408, 33, 172, 172, 55, 1331),
                                Img(417, 0, 60, 43, 180, 181, 1144), Img(417, 43, 60, 43, 182, 183, 1145),
                                Img(417, 118, 60, 48, 186),       Img(417, 195, 60, 48, 189),
                                Img(5, 143, 413, 71, 190)};
       // Each event in up belongs to a column's upper arrow, and the lower arrow's event is one
       // less: the first column has 1127 above and 1126 below.
       const int xs[5] = {5, 97, 177, 257, 337}, up[5] = {1127, 1129, 1131, 1133, 1135};
       for (int i = 0; i < 5; ++i) {
         // The first column is 92 wide and the others 80. For i = 1 the upper arrow is at x 97
         // with pictures 193 and 194 and event 1129, the lower one has pictures 203 and 204 and
         // event 1128.
         rows.push_back(Img(xs[i], 100, i == 0 ? 92 : 80, 43, 191 + 2 * i, 192 + 2 * i, up[i]));
         rows.push_back(Img(xs[i], 214, i == 0 ? 92 : 80, 45, 201 + 2 * i, 202 + 2 * i, up[i] - 1));
       }
       // The five value fields, identifiers 1117 to 1121, are buttons of no size, with no event,
       // picture or text.
       for (int i = 0; i < 5; ++i) rows.push_back(Btn(-1, 0, 0, 0, 0, -1, -1, -1, 1117 + i));
       return rows;
     }()},
    {"system_info", BUILD(GuiComCreateSettingSystemInfoWnd(s, f, 0, 0, 480, 320)), "System Info",
     {Img(0, 0, 480, 320, 211), Img(34, 34, 37, 37, 212), Str(80, 40, 260, 24, 35), Str(80, 82, 260, 200, -1, 1301),
      Btn(1300, 343, 16, 121, 142, 221, 222, 37), Btn(1303, 343, 158, 121, 143, 223, 224, 28)}},
    {"warning_calibration", BUILD(GuiComCreateSettingWarningCalibrationWnd(s, f, 0, 0, 480, 320)), "warning live",
     {{GUI_COMPONENT_RECT, -1, 0, 0, 480, 320, -1}, Img(22, 8, 60, 30, 227, 228, 1240),
      Img(97, 8, 60, 30, 225, 226, 1241), Img(172, 8, 60, 30, 229, 230, 1238), Img(247, 8, 60, 30, 231, 232, 1239),
      Img(0, 219, 480, 21, 240, 240, -1, 1237), Btn(1231, 322, 8, 60, 30, 233, 234, 29),
      Btn(1233, 397, 8, 60, 30, 235, 236, 30)}},
    {"play_list_rows", BUILD(GuiComCreatePlayListWnd(s, f, 0, 0, 480, 320, 0, 0, 1)), "Play List",
     Join({Img(0, 0, 480, 320, 38), Btn(-1, 6, 4, 408, 33, 55, 55, -1, 2000), Btn(2002, 6, 41, 397, 49, 56, 57, -1),
           Btn(2003, 6, 93, 397, 49, 56, 57, -1), Btn(2004, 6, 145, 397, 49, 56, 57, -1),
           Btn(2005, 6, 197, 397, 49, 56, 57, -1)},
          PlayListCommon())},
    {"play_list_tiles", BUILD(GuiComCreatePlayListWnd(s, f, 0, 0, 480, 320, 1, 0, 1)), "Play List",
     Join({Img(0, 0, 480, 320, 38), Btn(-1, 6, 4, 408, 33, 55, 55, -1, 2000),
           Img(6, 40, 128, 101, 59, 60, 2009, 2009), Img(141, 40, 128, 101, 59, 60, 2010, 2010),
           Img(276, 40, 128, 101, 59, 60, 2011, 2011), Img(6, 145, 128, 101, 59, 60, 2012, 2012),
           Img(141, 145, 128, 101, 59, 60, 2013, 2013), Img(276, 145, 128, 101, 59, 60, 2014, 2014)},
          PlayListCommon())},
    {"play_video", BUILD(GuiComCreatePlayVideoWnd(s, f, 0, 0, 480, 320, 0, 0)), "Play Video",
     PlayVideo(2101,
               {{54, 2104, 98, 99},
                {107, 2105, 100, 101},
                {160, 2106, 102, 103},
                {213, 2109, 106, 107},
                {266, 2110, 108, 109},
                {319, 2111, 110, 111},
                {372, 2103, 96, 97}},
               true)},
    {"play_video_zoom", BUILD(GuiComCreatePlayVideoWnd(s, f, 0, 0, 480, 320, 1, 2)), "Play Video",
     PlayVideo(2117,
               {{55, 2124, 130, 131},
                {108, 2123, 128, 129},
                {161, 2106, 134, 135},
                {214, 2122, 126, 127},
                {267, 2125, 132, 133},
                {320, 2118, 140, 141},
                {373, 2103, 138, 139}},
               true)},
    {"play_snapshot", BUILD(GuiComCreatePlayVideoWnd(s, f, 0, 0, 480, 320, 2, 0)), "Play Video",
     PlayVideo(2101, {{157, 2202, 118, 119}, {210, 2203, 120, 121}, {263, 2201, 116, 117}}, false)},
    {"play_snapshot_zoom", BUILD(GuiComCreatePlayVideoWnd(s, f, 0, 0, 480, 320, 3, 0)), "Play Video",
     SnapshotZoom()},
    {"play_mode_above_3", BUILD(GuiComCreatePlayVideoWnd(s, f, 0, 0, 480, 320, 9, 0)), "Play Video",
     SnapshotZoom()},
    {"integrity_list", BUILD(GuiComCreateKSIntegrityWnd(s, f, 0, 0, 480, 320, 1)), "KS Integrity",
     Join({Img(0, 0, 480, 320, 38), Btn(-1, 6, 4, 408, 33, 172, 172, 218), Img(417, 0, 60, 43, 180, 181, 3011),
           Img(417, 43, 60, 43, 182, 183, 3012), Img(417, 118, 60, 48, 184, 185, 3013),
           Img(417, 195, 60, 48, 187, 188, 3014)},
          FiveRows(3015, 179, 179, false))},
    {"integrity_report_deleted_none", BUILD(GuiComCreateKSIntegrityReportWnd(s, f, 0, 0, 480, 320, 1, 7, 0)),
     "Popup Base",
     {Img(0, 0, 480, 320, 312), Str(32, 20, 400, 20, 218), Img(194, 70, 92, 83, 328), Str(32, 170, 416, 20, 280),
      Btn(3010, 14, 224, 450, 77, 317, 318, 31)}},
    {"integrity_report_tampered", BUILD(GuiComCreateKSIntegrityReportWnd(s, f, 0, 0, 480, 320, 2, 7, 0)),
     "Popup Base",
     {Img(0, 0, 480, 320, 312), Str(32, 20, 400, 20, 217), Img(194, 70, 92, 83, 328), Str(32, 170, 416, 20, 277),
      Btn(3008, 14, 224, 450, 77, 317, 318, 31)}},
};

// The fixture's SetUp() and TearDown() run around each case, so every window is built on a fresh
// board with the language set again.
class WindowLayout : public BuilderTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowLayout, HoldsTheComponentsOfItsTable) {
  const WindowCase& c = GetParam();
  std::unique_ptr<CWindowBase> w(c.build(surface(), GuiGetFont()));
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->GetName(), c.name);
  EXPECT_EQ(w->GetId(), 0);
  // RowsOf() already returns the kinds in order, so only the table is sorted. The sort is stable,
  // which means that two components of one kind swapped in a builder still fail here.
  EXPECT_EQ(RowsOf(*w), InKindOrder(c.rows));
}

// Every picture a window places lies inside its component: an Image's at
// its origin, a Button's at its picture position.
TEST_P(WindowLayout, EveryPictureFitsItsComponent) {
  const WindowCase& c = GetParam();
  // The sizes come from the generated resource map, keyed by picture index, so no picture file has
  // to be decoded for this check.
  std::map<int, ResourceEntry> sizes;
  for (const auto& e : ResourceMap()) sizes[e.index] = e;
  std::unique_ptr<CWindowBase> w(c.build(surface(), GuiGetFont()));
  // The lambda returns nothing because ASSERT_TRUE leaves only the function it stands in: an
  // unknown index ends this one check, and the loops below go on. A negative index means no
  // picture and is skipped. Touching edges count as inside, so a picture of exactly the
  // component's size fits.
  auto fits = [&](int image, int ix, int iy, int x, int y, int width, int height) {
    if (image < 0) return;
    ASSERT_TRUE(sizes.count(image)) << image;
    const ResourceEntry& e = sizes[image];
    EXPECT_TRUE(ix >= x && iy >= y && ix + e.width <= x + width && iy + e.height <= y + height)
        << "picture " << image << " (" << e.width << "x" << e.height << ") at (" << ix << ", " << iy
        << ") in (" << x << ", " << y << ") " << width << "x" << height;
  };
  for (int i = 0; i < corvis::testing::ComponentCount(*w, GUI_COMPONENT_IMAGE); ++i) {
    auto* r = static_cast<const QV_IMAGE*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_IMAGE, i));
    for (int image : {r->imageNormal, r->imagePressed}) fits(image, r->x, r->y, r->x, r->y, r->width, r->height);
  }
  for (int i = 0; i < corvis::testing::ComponentCount(*w, GUI_COMPONENT_BUTTON); ++i) {
    auto* r = static_cast<const QV_BUTTON*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_BUTTON, i));
    if (r->width == 0) continue;  // never drawn by the window: its callback draws
    for (int image : {r->imageNormal, r->imagePressed}) {
      // A button's picture position is in the same coordinates as the button itself, not relative
      // to its corner, so the two can be compared directly.
      fits(image, r->imageX, r->imageY, r->x, r->y, r->width, r->height);
    }
  }
}

// The label becomes part of the test's name, so it has to be unique in the table and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builders, WindowLayout, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BuilderTest, FolderEmptyConfirmAsksAboutTheDrivingFolderForAnyOtherFolder) {
  // Each pair is the folder and the text of the first line. Folders 1 to 4 give 242 + folder, so
  // folder 3 gives 245. Folder 0 and the values just outside the range, -1 and 5, all give 242.
  const std::pair<int, int> cases[] = {{0, 242}, {5, 242}, {-1, 242}, {1, 243}, {2, 244}, {3, 245}, {4, 246}};
  for (const auto& [folder, first] : cases) {
    std::unique_ptr<CWindowBase> w(GuiComCreateFolderEmptyConfirmWnd(surface(), GuiGetFont(), 0, 0, 480, 320, folder));
    EXPECT_EQ(RowsOf(*w), InKindOrder(Join(Join(Head(71, 327, 70), Lines(165, {first, 247})), YesNo(404, 405))))
        << "folder " << folder;
  }
}

TEST_F(BuilderTest, SdChoiceGivesItsEventsLeftToRightWithTheParkStripMoved) {
  std::unique_ptr<CWindowBase> w(GuiComCreateSDSelectWnd(surface(), GuiGetFont(), 0, 0, 480, 320, 1, 2, 3, 4));
  // These are the midpoints of the four buttons: the second starts at 126 and is 114 wide, so 126
  // + 57 = 183. The events passed in are 1 to 4, which lets i + 1 stand for the event expected
  // from both press and release.
  const int centres[4] = {70, 183, 296, 408};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Click(*w, centres[i], 260), std::make_pair(i + 1, i + 1));
  // The text strips start at the left edge of their buttons except the second, which starts at 128
  // while its button starts at 126.
  const int strips[4] = {14, 128, 240, 352};
  for (int i = 0; i < 4; ++i) {
    auto* b = static_cast<const QV_BUTTON*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_BUTTON, i));
    EXPECT_EQ(std::make_tuple(b->textX, b->textY, b->textHeight, b->fontSize), std::make_tuple(strips[i], 280, 16, 16));
  }
}

TEST_F(BuilderTest, TheUpgradeModeReadsOnlyTheUpgradeFolder) {
  for (int mode : {1, 0}) {
    std::unique_ptr<CWindowBase> w(GuiComCreateUpgradeWnd(surface(), GuiGetFont(), 0, 0, 480, 320, mode));
    // Called after the window is built, so that only pictures decoded by DrawAll() are looked at.
    Forget();
    w->DrawAll(0);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(decoded_.empty());
    for (const auto& path : decoded_) {
      // rfind with position 0 can match only at the start of the path, so a result of 0 means that
      // the path begins with the folder.
      EXPECT_EQ(path.rfind(mode == 1 ? "/mnt/blackbox/upgrade/" : "/mnt/blackbox/res/", 0), 0u) << path;
    }
  }
}

TEST_F(BuilderTest, TheLiveMenuTextMovesUpForLanguagesAfterEnglish) {
  for (auto [language, stripY] : {std::pair{0, 255}, {1, 255}, {2, 250}, {3, 250}}) {
    // The language has to be set before the window is built, since the text position is read from
    // the component without any drawing. The last round leaves language 3 behind, but SetUp() sets
    // 1 again for the next test.
    ASSERT_EQ(SetLanguageTypeValue(language), 0);
    std::unique_ptr<CWindowBase> w(GuiComCreateLiveWnd(surface(), GuiGetFont()));
    for (int i = 0; i < 4; ++i) {
      auto* b = static_cast<const QV_BUTTON*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_BUTTON, i));
      EXPECT_EQ(b->textY, stripY) << "language " << language;
      EXPECT_EQ(b->bgColorNormal, 14);
      EXPECT_EQ(b->bgColorPressed, 14);
    }
  }
}

TEST_F(BuilderTest, TheBonnetLinePictureFollowsTheLanguage) {
  for (auto [language, image] : {std::pair{0, 239}, {1, 240}, {2, 240}}) {
    ASSERT_EQ(SetLanguageTypeValue(language), 0);
    std::unique_ptr<CWindowBase> w(GuiComCreateSettingWarningCalibrationWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
    // Index 4 is the fifth image the builder adds, after the four arrow pictures. The identifier
    // is checked first, so a change in that order shows up as such and not as a wrong picture.
    auto* line = static_cast<const QV_IMAGE*>(corvis::testing::ComponentOf(*w, GUI_COMPONENT_IMAGE, 4));
    EXPECT_EQ(line->identifier, 1237);
    EXPECT_EQ(line->imageNormal, image) << "language " << language;
  }
}

TEST_F(BuilderTest, TimeFieldsCannotBeTouchedOnlyTheirArrows) {
  std::unique_ptr<CWindowBase> w(GuiComCreateListSettingTimeValueWnd(surface(), GuiGetFont(), 0, 0, 480, 320));
  // All three points lie in the year's column, x 5 to 96. The upper arrow covers y 100 to 142 and
  // the lower one 214 to 258; y 189 falls between them, where a touch has to give 0 for press and
  // release alike.
  EXPECT_EQ(Click(*w, 50, 189), std::make_pair(0, 0));  // the year's value
  EXPECT_EQ(Click(*w, 50, 120), std::make_pair(1127, 1127));
  EXPECT_EQ(Click(*w, 50, 230), std::make_pair(1126, 1126));
}

TEST_F(BuilderTest, ThePlacedRecordsAreRememberedAndTheStoresGiveTheCurrentHalves) {
  LISTSETTING_VARIABLE a{}, b{};
  // The window is deleted at once because only the remembered address matters. The record stays
  // the caller's and has to survive the window. Both builders write to the same place, so the
  // second address replaces the first.
  delete GuiComCreateListSettingListWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &a);
  EXPECT_EQ(GuiComListSettingRecord(), &a);
  delete GuiComCreateListSettingItemWnd(surface(), GuiGetFont(), 0, 0, 480, 320, &b);
  EXPECT_EQ(GuiComListSettingRecord(), &b);

  // Each setter takes two values, and GetWarningLine() has to give back the second. The bonnet
  // pair goes down, from 230 to 219, so returning the larger of the two would fail.
  SetWarningHorizonLine(150, 160);
  SetWarningBonnetLine(230, 219);
  SetWarningCenterLine(240, 250);
  int horizon = 0, bonnet = 0, centre = 0;
  GetWarningLine(&horizon, &bonnet, &centre);
  EXPECT_EQ(std::make_tuple(horizon, bonnet, centre), std::make_tuple(160, 219, 250));
  struct tm t{};
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 2;
  SetTimeSetTm(t);
  t.tm_mday = 9;  // a copy was kept
  EXPECT_EQ(GetTimeSetTm().tm_mday, 2);
}

TEST_F(BuilderTest, ThePlayRecordIsClearedAndResetForARescan) {
  GUI_PLAYER* p = GetGuiPlayer();
  // listType is set to 1 so that the two calls can be told apart: GuiPlayerListReset() clears the
  // counts, takes the new file list type and leaves listType alone, while GuiPlayerInit() clears
  // that too.
  p->totalNum = 10, p->currNum = 7, p->listType = 1;
  GuiPlayerListReset(3);
  EXPECT_EQ(std::make_tuple(p->fileListType, p->totalNum, p->currNum, p->listType), std::make_tuple(3, 0, 0, 1));
  GuiPlayerInit();
  EXPECT_EQ(std::make_tuple(p->fileListType, p->listType), std::make_tuple(0, 0));
  // The record is cleared in place, so pointers taken before GuiPlayerInit() still point to the
  // current one.
  EXPECT_EQ(GetGuiPlayer(), p);
}

// ---- placeholders ----

struct Placeholder {
  const char* name;
  // Unlike the builders in WindowCase, these take the area as arguments, so that the test can
  // choose it and compare it with what is pushed.
  std::function<CWindowBase*(SDL_Surface*, TTF_Font**, int, int, int, int)> build;
};
// The .def file is a list of macro calls, and each one expands here to a name and a lambda. The
// second macro is for builders that take one more argument, which is 7 here.
// GuiComCreateLivePIPWnd takes no area, so its entry is written out and drops the four numbers.
const Placeholder kPlaceholders[] = {
#define GUI_PLACEHOLDER(name) {#name, [](SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) { return name(s, f, x, y, w, h); }},
#define GUI_PLACEHOLDER_KIND(name) \
  {#name, [](SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) { return name(s, f, x, y, w, h, 7); }},
#include "builders/placeholder_windows.def"
#undef GUI_PLACEHOLDER
#undef GUI_PLACEHOLDER_KIND
    {"GuiComCreateLivePIPWnd", [](SDL_Surface* s, TTF_Font** f, int, int, int, int) { return GuiComCreateLivePIPWnd(s, f); }},
};

TEST_F(BuilderTest, PlaceholdersAreBareWindowsThatPushAndTakeNoTouch) {
  // The total is 65. Adding or removing a line in the .def file makes this fail until the sum is
  // changed as well.
  EXPECT_EQ(std::size(kPlaceholders), 54u + 10u + 1u);
  const UI_RECT rects[] = {Area(0, 0, 480, 320), Area(40, 30, 200, 100)};
  int n = 0;
  for (const Placeholder& p : kPlaceholders) {
    const bool pip = std::string(p.name) == "GuiComCreateLivePIPWnd";
    // The areas alternate from one placeholder to the next, so a builder that ignored its
    // arguments in favour of a fixed area would show up in a run of them. The PIP window has its
    // own area, 480 by 274, and does not advance n.
    const UI_RECT r = pip ? Area(0, 0, 480, 274) : rects[n++ % 2];
    std::unique_ptr<CWindowBase> w(p.build(surface(), GuiGetFont(), r.x, r.y, r.width, r.height));
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_STREQ(w->GetName(), "dummy ui") << p.name;
    EXPECT_EQ(w->GetId(), 0) << p.name;
    for (int kind = 0; kind < kGuiComponentKinds; ++kind) EXPECT_EQ(corvis::testing::ComponentCount(*w, kind), 0);
    // Cleared after building, so that the checks below see only what DrawAll() and Update() do: no
    // drawing, and one push of exactly the window's area.
    pushes_.clear();
    draws_.clear();
    w->DrawAll(0);
    w->Update();
    EXPECT_TRUE(draws_.empty()) << p.name;
    ASSERT_EQ(pushes_.size(), 1u) << p.name;
    EXPECT_EQ(pushes_[0], r) << p.name;
    // A point just inside the corner, the centre, and the screen's origin. For the area at (40,
    // 30) of 200 by 100 these are (41, 31), (140, 80) and (0, 0), the last of them outside the
    // window.
    for (auto [x, y] : {std::pair{r.x + 1, r.y + 1}, {r.x + r.width / 2, r.y + r.height / 2}, {0, 0}}) {
      EXPECT_EQ(Click(*w, x, y), std::make_pair(0, 0)) << p.name;
    }
  }
}

TEST_F(BuilderTest, BuildersThatDoNothingMakeNoWindowAndDrawNothing) {
  // Forget() empties the recorded texts, decoded pictures and pushes, so that the empty lists at
  // the end speak only for the calls made here.
  Forget();
  draws_.clear();
  SDL_Surface* s = surface();
  TTF_Font** f = GuiGetFont();
  EXPECT_EQ(GuiComCreateParkOffPopupWnd(s, f, 0, 0, 480, 320, 0), nullptr);
  EXPECT_EQ(GuiComCreateParkOnPopupWnd(s, f, 0, 0, 480, 320, 0), nullptr);
  EXPECT_EQ(GuiComCalibrationSuccessWnd(s, f, 0, 0, 480, 320), nullptr);
  EXPECT_EQ(GuiComCalibrationFailWnd(s, f, 0, 0, 480, 320), nullptr);
  EXPECT_EQ(GuiComCreateSettingTimeValueWnd(s, f, 0, 0, 480, 320), nullptr);
  // The first argument is null, so this call has to get by without a window and, like the others,
  // leave no trace in the lists below.
  GuiComAddHelpMsg(nullptr, 3);
  EXPECT_TRUE(pushes_.empty());
  EXPECT_TRUE(decoded_.empty());
  EXPECT_TRUE(texts_.empty());
}

}  // namespace
