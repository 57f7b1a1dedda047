/*
 * Builds the main menu and the settings screens from tables of parts, and holds the values those
 * screens share with other code. The list and item pages come from one routine driven by a
 * ListLayout, which also stores the record being shown. Text that varies is left as -1 in the
 * table and the part is given a draw callback. The record, the time being set and the three
 * warning lines live in file-level variables, reached through the setters and getters at the end,
 * so there is one of each for the whole program.
 */
#include "builders/setting_windows.h"

#include "builders/builder_kit.h"
#include "builders/draw_callbacks.h"
#include "settings/settings.h"

namespace {

// Borrowed, never deleted here; the record has to stay alive as long as anything may fetch it.
LISTSETTING_VARIABLE* g_record = nullptr;
// All zero until SetTimeSetTm is called, which in a struct tm means year 1900 and day 0, not a
// valid date.
struct tm g_timeSet = {};
struct Line {
  int previous, current;
};
// Each line keeps two positions, both 0 at the start, so a reader can get the former place as well
// as the present one.
Line g_horizon = {}, g_bonnet = {}, g_centre = {};

// The list and item pages: one layout, their own events, pictures and
// callbacks.
struct ListLayout {
  // The two layouts below are filled by position, so a field added or moved here must be changed
  // in both.
  const char* name;
  int titleStripX;
  // The page numbers serve both as identifier and as event of their arrows.
  int back, high, pageUp, pageDown;
  GuiDrawCallback arrows;
  // firstRow is the number of the top row; the other four rows take the numbers after it.
  int firstRow, rowNormal, rowPressed, rowStripX, rowStripW;
  GuiDrawCallback rows;
};
constexpr ListLayout kListPage = {"ListSetting List Value", 21, 1332, 1333, 1344, 1345,
                                  GuiComListSettingListUpDownUpdate, 1334, 173, 174, 39, 170,
                                  GuiComListSettingListUpdate};
// The rows use 1350 to 1354 and the arrows start at 1355, so a sixth row would clash with page up.
constexpr ListLayout kItemPage = {"ListSetting Item Value", 17, 1348, 1349, 1355, 1356,
                                  GuiComListSettingItemUpDownUpdate, 1350, 176, 177, 17, 380,
                                  GuiComListSettingItemUpdate};

CWindowBase* ListPage(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, LISTSETTING_VARIABLE* var,
                      const ListLayout& l) {
  // Stored even when null, and shared by both kinds of page: the latest page built decides what
  // GuiComListSettingRecord returns.
  g_record = var;
  auto* window = new CWindowBase(0, l.name, x, y, w, h, s, f);
  // A null record still gives a page, with -1 in place of the title's string index.
  const int title = var != nullptr ? var->main.title : -1;
  // The arrows' callbacks tell page up from page down by the identifier.
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 38),
      GuiKey(1331, 6, 4, 408, 33, 172, 172).On(-1).Strip(l.titleStripX, 4, 380, 33).Text(title, 16, 36, 1, 0),
      GuiPicture(417, 0, 60, 43, 180, 181).On(l.back),
      GuiPicture(417, 43, 60, 43, 182, 183).On(l.high),
      GuiPicture(417, 118, 60, 48, 184, 185).Id(l.pageUp).On(l.pageUp).Call(l.arrows),
      GuiPicture(417, 195, 60, 48, 187, 188).Id(l.pageDown).On(l.pageDown).Call(l.arrows),
  };
  GuiAddParts(window, parts);
  // Rows are 52 high and 55 apart, leaving 3 pixels between them; the last ends at 314, inside a
  // 320 screen.
  const int rowY[5] = {42, 97, 152, 207, 262};
  for (int i = 0; i < 5; ++i) {
    // The number tells the shared callback which row it has: the third row of the list page is
    // 1334 + 2 = 1336.
    GuiAddPart(window, GuiKey(l.firstRow + i, 6, rowY[i], 408, 52, l.rowNormal, l.rowPressed)
                           .Strip(l.rowStripX, rowY[i], l.rowStripW, 52)
                           .Text(-1, 16, 37, 1, 0).Colours(37, 38)
                           .Call(l.rows));
  }
  return window;
}

}  // namespace

CWindowBase* GuiComCreateMainMenuWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  auto* window = new CWindowBase(0, "Main Main", x, y, w, h, s, f);
  // The pressed picture is taken as the one after the normal picture, so 43 brings in 44. Pictures
  // must stay in such pairs.
  auto button = [](int event, int bx, int by, int stripY, int normal, int string) {
    return GuiKey(event, bx, by, 140, 140, normal, normal + 1).Strip(bx, stripY, 140, 14).Text(string, 14, 21);
  };
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 38),
      button(200, 31, 21, 130, 43, 8),
      button(209, 172, 21, 130, 53, 2),
      button(204, 313, 21, 130, 39, 11),
      button(205, 31, 161, 269, 47, 9),
      button(203, 172, 161, 269, 41, 10),
      button(206, 313, 161, 269, 45, 12),
  };
  GuiAddParts(window, parts);
  return window;
}

CWindowBase* GuiComCreateSettingMainWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  auto* window = new CWindowBase(0, "Setting Main", x, y, w, h, s, f);
  // Tiles differ in size here, so each gives its own text strip as well as its rectangle.
  auto button = [](int event, int bx, int by, int bw, int bh, int sx, int sy, int sw, int normal, int string) {
    return GuiKey(event, bx, by, bw, bh, normal, normal + 1).Strip(sx, sy, sw, 14).Text(string, 14, 23);
  };
  // Event 309 is a tall tile, y 12 to 209, and 301 another, 111 to 310; the tiles around them are
  // placed to fit.
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 38),
      button(302, 14, 12, 113, 98, 14, 85, 113, 142, 17),
      button(305, 127, 12, 113, 98, 127, 85, 113, 144, 20),
      button(309, 241, 12, 114, 197, 241, 183, 114, 146, 22),
      button(304, 14, 111, 113, 98, 14, 183, 113, 152, 19),
      button(303, 127, 111, 113, 98, 127, 183, 113, 154, 18),
      button(300, 14, 210, 226, 100, 31, 284, 30, 156, 15),
      button(306, 241, 210, 114, 100, 241, 284, 114, 158, 21),
      button(307, 355, 12, 113, 98, 355, 85, 113, 148, 12),
      button(301, 355, 111, 113, 199, 355, 284, 113, 162, 16),
  };
  GuiAddParts(window, parts);
  return window;
}

CWindowBase* GuiComCreateListSettingListWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                            LISTSETTING_VARIABLE* var) {
  return ListPage(s, f, x, y, w, h, var, kListPage);
}

CWindowBase* GuiComCreateListSettingItemWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                            LISTSETTING_VARIABLE* var) {
  return ListPage(s, f, x, y, w, h, var, kItemPage);
}

CWindowBase* GuiComCreateListSettingTimeValueWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  auto* window = new CWindowBase(0, "Timeset Value", x, y, w, h, s, f);
  // The page arrows' places are filled by single pictures without an event, as there is nothing to
  // page through.
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 38),
      GuiKey(1331, 6, 4, 408, 33, 172, 172).On(-1).Strip(17, 4, 380, 33).Text(55, 16, 36, 1, 0),
      GuiPicture(417, 0, 60, 43, 180, 181).On(1144),
      GuiPicture(417, 43, 60, 43, 182, 183).On(1145),
      GuiPicture(417, 118, 60, 48, 186),
      GuiPicture(417, 195, 60, 48, 189),
      GuiPicture(5, 143, 413, 71, 190),
  };
  GuiAddParts(window, parts);
  // Year, month, day, hour and minute: the up and down pictures, and the
  // value fields, which are never hit (their button is empty).
  const int fieldX[5] = {5, 97, 177, 257, 337};
  // Each down event is one below its up event: the year goes up with 1127 and down with 1126.
  const int up[5] = {1127, 1129, 1131, 1133, 1135}, down[5] = {1126, 1128, 1130, 1132, 1134};
  const int stripX[5] = {6, 99, 179, 259, 338}, stripW[5] = {89, 76, 76, 76, 76};
  for (int i = 0; i < 5; ++i) {
    // The wider year column ends at 5 + 92 = 97, where the month begins; the 80-wide columns then
    // follow edge to edge up to 417.
    const int w0 = i == 0 ? 92 : 80;
    // Each field takes two pictures, so the month has 193 and 194 for up and 203 and 204 for down.
    // Five fields use up 191 to 200 exactly; a sixth would run into the down pictures.
    GuiAddPart(window, GuiPicture(fieldX[i], 100, w0, 43, 191 + 2 * i, 192 + 2 * i).On(up[i]));
    GuiAddPart(window, GuiPicture(fieldX[i], 214, w0, 45, 201 + 2 * i, 202 + 2 * i).On(down[i]));
  }
  // Fields 1117 to 1121 run from year to minute, in the gap between the up pictures, which end at
  // y 143, and the down pictures, which start at 214.
  for (int i = 0; i < 5; ++i) {
    GuiAddPart(window, GuiKey(1117 + i, 0, 0, 0, 0, -1, -1)
                           .On(-1)
                           .Back(39)
                           .Strip(stripX[i], 179, stripW[i], 20)
                           .Text(-1, 20, 40)
                           .Call(GuiComListSettingTimeSetUpdate));
  }
  return window;
}

CWindowBase* GuiComCreateSettingSystemInfoWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  auto* window = new CWindowBase(0, "System Info", x, y, w, h, s, f);
  // Only the text block 1301 is filled by a callback; the heading and the keys are fixed.
  const GuiPart parts[] = {
      GuiPicture(x, y, w, h, 211),
      GuiPicture(34, 34, 37, 37, 212),
      GuiLabel(80, 40, 260, 24, 35, 24, 43, 1, 0).Back(41),
      GuiLabel(80, 82, 260, 200, -1, 16, 43, 1, 0).Id(1301).Back(41).Call(GuiComSysInfoUpdate),
      GuiKey(1300, 343, 16, 121, 142, 221, 222).Text(37, 20, 44),
      GuiKey(1303, 343, 158, 121, 143, 223, 224).Text(28, 20, 44),
  };
  GuiAddParts(window, parts);
  return window;
}

CWindowBase* GuiComCreateSettingWarningCalibrationWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  auto* window = new CWindowBase(0, "warning live", x, y, w, h, s, f);
  // Read once while building, so a language change shows only in a newly built window. Language 0
  // takes 239, any other 240.
  const int bonnet = GetLanguageTypeValue() == 0 ? 239 : 240;
  const GuiPart parts[] = {
      GuiBox(x, y, w, h).Call(GuiComSettingWarningLive),
      GuiPicture(22, 8, 60, 30, 227, 228).On(1240),
      GuiPicture(97, 8, 60, 30, 225, 226).On(1241),
      GuiPicture(172, 8, 60, 30, 229, 230).On(1238),
      GuiPicture(247, 8, 60, 30, 231, 232).On(1239),
      GuiPicture(0, 219, 480, 21, bonnet).Id(1237).Call(GuiComSettingWarningBonnet),
      // 12 points: drawn with the 16-point font.
      GuiKey(1231, 322, 8, 60, 30, 233, 234).Text(29, 12, 44),
      GuiKey(1233, 397, 8, 60, 30, 235, 236).Text(30, 12, 44),
  };
  GuiAddParts(window, parts);
  return window;
}

// Copied by value in both directions, so changing the caller's struct later has no effect until it
// is set again.
void SetTimeSetTm(struct tm tm) { g_timeSet = tm; }
struct tm GetTimeSetTm() { return g_timeSet; }

// The old current value is not moved to previous; the caller supplies both. After (100, 110)
// GetWarningLine gives 110 and GetWarningLinePrevious 100.
void SetWarningHorizonLine(int previous, int current) { g_horizon = {previous, current}; }
void SetWarningBonnetLine(int previous, int current) { g_bonnet = {previous, current}; }
void SetWarningCenterLine(int previous, int current) { g_centre = {previous, current}; }
// All three pointers are written without a test, so none may be null.
void GetWarningLine(int* horizon, int* bonnet, int* centre) {
  *horizon = g_horizon.current, *bonnet = g_bonnet.current, *centre = g_centre.current;
}
void GetWarningLinePrevious(int* horizon, int* bonnet, int* centre) {
  *horizon = g_horizon.previous, *bonnet = g_bonnet.previous, *centre = g_centre.previous;
}

// Null before the first list or item page is built, and again after one is built with a null
// record.
LISTSETTING_VARIABLE* GuiComListSettingRecord() { return g_record; }
