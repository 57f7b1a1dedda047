/*
 * Builds the play list, playback and integrity windows from tables of parts, and holds the static
 * records behind them: the play record, the integrity rows and the last report's count. A
 * component usually carries its event number as its identifier as well, and draw callbacks are
 * attached to the parts whose look can change. The builders do not read the play record; screens
 * and callbacks reach the records through the getters. The park guide line is the exception,
 * painted directly without a window.
 */
#include "builders/play_windows.h"

#include <cstring>

#include "builders/builder_kit.h"
#include "builders/draw_callbacks.h"
#include "builders/gui_player.h"

namespace {

namespace kit = corvis::builders;

GUI_PLAYER g_player;
KS_INTEGRITY_UI_ITEM g_integrity[kKsIntegrityRows];
// One count serves both kinds of report. GuiComCreateKSIntegrityReportWnd overwrites it for each
// new report, and it keeps its value after that window is gone.
int g_reportCount = 0;

// A control of the playback row: its x, event (also its identifier) and
// pictures.
struct Control {
  int x, event, normal, pressed;
};
// Buttons are 51 pixels wide and start 53 apart, which leaves a gap of 2. Seven of them reach from
// x 54 to 423.
constexpr Control kVideo[] = {{54, 2104, 98, 99},   {107, 2105, 100, 101}, {160, 2106, 102, 103},
                              {213, 2109, 106, 107}, {266, 2110, 108, 109}, {319, 2111, 110, 111},
                              {372, 2103, 96, 97}};
// The zoomed row keeps event 2106 with other pictures, so its play and pause button gets the same
// callback as in the plain row.
constexpr Control kVideoZoom[] = {{55, 2124, 130, 131},  {108, 2123, 128, 129}, {161, 2106, 134, 135},
                                  {214, 2122, 126, 127}, {267, 2125, 132, 133}, {320, 2118, 140, 141},
                                  {373, 2103, 138, 139}};
constexpr Control kSnapshot[] = {{157, 2202, 118, 119}, {210, 2203, 120, 121}, {263, 2201, 116, 117}};
constexpr Control kSnapshotZoom[] = {{83, 2212, 130, 131},  {136, 2211, 128, 129}, {189, 2210, 126, 127},
                                     {242, 2213, 132, 133}, {295, 2206, 140, 141}, {348, 2201, 138, 139}};

template <size_t N>
void Controls(CWindowBase* window, const Control (&row)[N]) {
  for (const Control& c : row) {
    // The event doubles as the identifier, so a button can be found by the number it sends.
    GuiPart p = GuiPicture(c.x, 263, 51, 51, c.normal, c.pressed).Id(c.event).On(c.event);
    // Only the video rows contain 2106. The snapshot rows therefore get no callback.
    if (c.event == 2106) p = p.Call(GuiComPlayVideoPlayPauseUpdate);
    GuiAddPart(window, p);
  }
}

}  // namespace

void GuiPlayerInit() { std::memset(&g_player, 0, sizeof g_player); }
GUI_PLAYER* GetGuiPlayer() { return &g_player; }
void GuiPlayerListReset(int type) {
  // Only the type and the counts change. File names, thumbnail states and the selected row keep
  // their old contents, so totalNum has to be checked before the rows are used.
  g_player.fileListType = type;
  g_player.totalNum = 0;
  g_player.currNum = 0;
}

// Hands out the static array itself. Writes through the pointer are seen by every later caller,
// and it must not be freed.
KS_INTEGRITY_UI_ITEM* GetKSIntegrityUiList() { return g_integrity; }
int GuiComKSIntegrityReportCount() { return g_reportCount; }

// The play list's touchable components are named by their events: the
// screen and the callbacks find tiles, rows and bars by them.
CWindowBase* GuiComCreatePlayListWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int thumbnailView,
                                     int, int) {
  auto* window = new CWindowBase(0, "Play List", x, y, w, h, s, f);
  GuiAddPart(window, GuiPicture(0, 0, w, h, 38));
  // The event of -1 keeps the title from being touched, though it still has identifier 2000.
  GuiAddPart(window, GuiKey(2000, 6, 4, 408, 33, 55, 55)
                         .On(-1)
                         .Strip(15, 4, 390, 33)
                         .Text(-1, 16, 25, 1, 0)
                         .Call(GuiComPlayListTitleUpdate));
  // The list view has 4 rows with events 2002 to 2005, the thumbnail view 6 tiles with events 2009
  // to 2014. These are the two page sizes of the play record, and subtracting the first event
  // gives the row of the page.
  if (thumbnailView == 0) {
    const int rowY[4] = {41, 93, 145, 197};
    for (int i = 0; i < 4; ++i) {
      GuiAddPart(window, GuiKey(2002 + i, 6, rowY[i], 397, 49, 56, 57)
                             .Strip(13, rowY[i] + 15, 340, 16)
                             .Text(-1, 16, 26, 1, 0).Colours(26, 27)
                             .Call(GuiComPlayListUpdate));
    }
  } else {
    const int tileX[3] = {6, 141, 276}, tileY[2] = {40, 145};
    for (int i = 0; i < 6; ++i) {
      // Tiles run left to right, then down: i = 4 is column 1 of row 1, at 141, 145, with event
      // 2013.
      GuiAddPart(window, GuiPicture(tileX[i % 3], tileY[i / 3], 128, 101, 59, 60)
                             .Id(2009 + i)
                             .On(2009 + i)
                             .Call(GuiComPlayListThumbUpdate));
    }
  }
  // These parts are the same in both views. Button 2016 is the one without a draw callback.
  const GuiPart common[] = {
      GuiPicture(407, 40, 6, 206, 64).Id(2015).On(2015).Call(GuiComPlayListScrollUpdate),
      GuiPicture(417, 0, 60, 43, 65, 66).Id(2016).On(2016),
      GuiPicture(417, 46, 60, 48, 67, 68).Id(2018).On(2018).Call(GuiComPlayListControlUpdate),
      GuiPicture(417, 98, 60, 48, 70, 71).Id(2019).On(2019).Call(GuiComPlayListControlUpdate),
      GuiPicture(417, 150, 60, 48, 73, 74).Id(2022).On(2022).Call(GuiComPlayListControlUpdate),
      GuiPicture(417, 202, 60, 48, 76, 77).Id(2023).On(2023).Call(GuiComPlayListControlUpdate),
  };
  GuiAddParts(window, common);
  // Source types 0 to 4: All, Drive, Event, Park, Manual.
  const int typeX[5] = {4, 74, 142, 210, 278};
  for (int i = 0; i < 5; ++i) {
    // The source type is the event minus 2026. Park, type 3, has event 2029, pictures 85 and 86
    // and string 204. The record's types 5 and 12 have no key here.
    GuiAddPart(window, GuiKey(2026 + i, typeX[i], 247, 70, 73, 79 + 2 * i, 80 + 2 * i)
                           .Strip(typeX[i], 293, 70, 14)
                           .Text(201 + i, 14, 28).Colours(28, 29)
                           .Call(GuiComPlayListTypeUpdate));
  }
  return window;
}

CWindowBase* GuiComCreatePlayVideoWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int mode, int) {
  // After the limits 0 and 1 are the plain and zoomed video, 2 and 3 the plain and zoomed
  // snapshot, so the switch's default case is mode 3 alone.
  if (mode > 3) mode = 3;
  if (mode < 0) mode = 0;
  const bool zoom = mode == 1 || mode == 3;
  auto* window = new CWindowBase(0, "Play Video", x, y, w, h, s, f);
  // The picture area's identifier also tells the zoomed window, 2117, from the plain one, 2101.
  const GuiPart parts[] = {
      GuiPicture(0, 0, 480, 263, -1).Id(zoom ? 2117 : 2101).Call(GuiComPlayVideoUpdate),
      GuiLabel(5, 10, 470, 30, -1, 16, 32, 1, 0).Colours(32, 33).Id(2100).Back(1).Call(
          GuiComPlayVideoTitleUpdate),
      GuiPicture(0, 263, 480, 57, -1).Call(GuiComPlayVideoUpdate),
  };
  GuiAddParts(window, parts);
  switch (mode) {
    case 0: Controls(window, kVideo); break;
    case 1: Controls(window, kVideoZoom); break;
    case 2: Controls(window, kSnapshot); break;
    default: Controls(window, kSnapshotZoom);
  }
  // Snapshots have no progress bar. It takes the lowest 4 pixels, below the buttons, which end at
  // y 314.
  if (mode <= 1) GuiAddPart(window, GuiPicture(0, 316, 480, 4, 95).Id(2102).Call(GuiComPlayVideoProgressUpdate));
  return window;
}

CWindowBase* GuiComCreateKSIntegrityWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind) {
  auto* window = new CWindowBase(0, "KS Integrity", x, y, w, h, s, f);
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 38),
      GuiKey(-1, 6, 4, 408, 33, 172, 172).Strip(21, 4, 380, 33).Text(kind == 1 ? 218 : 217, 16, 36, 1, 0),
      GuiPicture(417, 0, 60, 43, 180, 181).On(3011),
      GuiPicture(417, 43, 60, 43, 182, 183).On(3012),
      GuiPicture(417, 118, 60, 48, 184, 185).On(3013).Call(GuiComKSIntegrityListUpDownUpdate),
      GuiPicture(417, 195, 60, 48, 187, 188).On(3014).Call(GuiComKSIntegrityListUpDownUpdate),
  };
  GuiAddParts(window, parts);
  const int rowY[5] = {42, 97, 152, 207, 262};
  // The five rows have identifiers 3015 to 3019, start 55 pixels apart and end at y 314.
  for (int i = 0; i < 5; ++i) {
    // Rows cannot be touched.
    GuiAddPart(window, GuiKey(3015 + i, 6, rowY[i], 408, 52, 179, 179)
                           .On(-1)
                           .Strip(17, rowY[i], 300, 52)
                           .Text(-1, 16, 37, 1, 0).Colours(37, 38)
                           .Call(GuiComKSIntegrityListUpdate));
  }
  return window;
}

CWindowBase* GuiComCreateKSIntegrityReportWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind,
                                              int tamperCount, int deletionCount) {
  auto* window = new CWindowBase(0, "Popup Base", x, y, w, h, s, f);
  const bool deletion = kind == 1;
  // Stored before the message part is added, so that its callback can already ask for the new
  // count.
  g_reportCount = deletion ? deletionCount : tamperCount;
  // Kind 1 reports deletions, other kinds tampering. With kind 0 and 3 tampered files the title is
  // 217, the message 277 and the key's event 3008; with none the message is 278.
  const int message = deletion ? (deletionCount >= 1 ? 279 : 280) : (tamperCount >= 1 ? 277 : 278);
  const int ok = deletion ? 3010 : 3008;
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, 312),
      GuiLabel(32, 20, 400, 20, deletion ? 218 : 217, 20, 42, 1, 0),
      GuiPicture(194, 70, 92, 83, 328),
      GuiLabel(32, 170, 416, 20, message, 20, 43, 1, 1).Call(GuiComKSIntegrityReportStrUpdate),
      GuiKey(ok, 14, 224, 450, 77, 317, 318).Text(31, 24, 44),
  };
  GuiAddParts(window, parts);
  return window;
}

CWindowBase* GuiComCreateParkGuideLineWnd(SDL_Surface* s, TTF_Font**, int, int, int show) {
  // The whole surface is cleared and pushed in either case, so a call with show at 0 takes the
  // guide line off the screen.
  kit::Clear(s, 0, 0, 480, 320);
  if (show > 0) kit::Picture(s, 346, 170, 180);
  kit::Push(s, 0, 0, 480, 320);
  return nullptr;
}
