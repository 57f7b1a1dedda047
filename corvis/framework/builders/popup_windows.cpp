/*
 * Builds message windows out of pictures, labels and keys. Most builders describe their message as
 * a Notice and hand it to Popup, which unpacks it for GuiComCreatePopupBaseWnd; Confirm goes the
 * same way and then adds two keys. The sensor and rear camera messages go on through DrawnAtOnce,
 * so no window outlives the call, and one message skips windows and paints the surface itself.
 * Positions are fixed numbers for a 480 by 320 screen; the rectangle passed in sizes the window
 * and its background but does not scale the rest.
 */
#include "builders/popup_windows.h"

#include "builders/builder_kit.h"
#include "builders/draw_callbacks.h"
#include "display/gui_draw.h"

namespace {

namespace kit = corvis::builders;

// Icons of the family.
constexpr int kCaution = 327, kNotice = 328, kError = 329;

// A notice of the family: title, icon and up to four lines (0 ends them).
struct Notice {
  // Both are indices, the title into the strings and the icon into the pictures.
  int title, icon;
  // A shorter list in the braces is filled up with zeros by the language, and Count relies on
  // that: {222, 223} is stored as 222, 223, 0, 0.
  int lines[4];
  int Count() const {
    // Stops at the first zero, so a zero between two lines would hide the later one. The bound is
    // tested before the array is read, which lets a full notice such as 234, 235, 230, 266 end at
    // 4 without a terminating zero.
    int n = 0;
    while (n < 4 && lines[n] != 0) ++n;
    return n;
  }
};

// withButtons only selects the layout that leaves room for keys; adding them is up to the caller,
// as Confirm and the card choice do.
CWindowBase* Popup(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, const Notice& n, int withButtons) {
  return GuiComCreatePopupBaseWnd(s, f, x, y, w, h, n.icon, withButtons, n.title, n.Count(), n.lines[0],
                                  n.lines[1], n.lines[2], n.lines[3]);
}

// A confirmation: the popup with buttons, then Yes and No.
CWindowBase* Confirm(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, const Notice& n, int yes, int no) {
  // The 1 moves the text up, clear of the keys at y 224. Two lines start at 165 and 189, three at
  // 145, 169 and 193, the last ending at 213. A fourth would run from 217 to 237, into the keys,
  // so a confirmation should keep to three lines.
  CWindowBase* window = Popup(s, f, x, y, w, h, n, 1);
  // The keys meet without a gap: Yes covers x 14 to 239 and No starts at 239 and ends at 464.
  const GuiPart row[] = {
      GuiKey(yes, 14, 224, 225, 77, 313, 314).Text(26, 24, 44),
      GuiKey(no, 239, 224, 225, 77, 315, 316).Text(27, 24, 44),
  };
  GuiAddParts(window, row);
  return window;
}

// Built, drawn at once and deleted.
void DrawnAtOnce(CWindowBase* window) {
  // The window must be complete before it gets here, since parts added later would not be drawn.
  // The pointer is dead after the delete, which is why the builders using this return nothing.
  window->DrawAll(0);
  window->Update();
  delete window;
}

// Gives a real window without parts instead of null, so a caller can draw and delete it like any
// other.
CWindowBase* Placeholder(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  return new CWindowBase(0, "dummy ui", x, y, w, h, s, f);
}

}  // namespace

// Adds the background first, then title, icon and lines. The height of the icon and of the first
// line depends on withButtons and lineCount together, so change the two formulas as a pair or the
// icon will run into the text.
CWindowBase* GuiComCreatePopupBaseWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int icon,
                                      int withButtons, int title, int lineCount, int line1, int line2, int line3,
                                      int line4) {
  auto* window = new CWindowBase(0, "Popup Base", x, y, w, h, s, f);
  GuiAddPart(window, GuiPicture(0, 0, w, h, 312));
  if (title > 0) GuiAddPart(window, GuiLabel(32, 20, 200, 20, title, 20, 42, 1, 0));
  if (icon > 0) {
    // The icon is 83 high and has to end above the first line. With buttons and three lines it
    // covers 60 to 143 and the text starts at 145; with two lines it ends at 153 and the text
    // starts at 165. Without buttons it ends at 172, above both 180 and 195.
    const int iconY = withButtons == 0 ? 89 : lineCount < 3 ? 70 : 60;
    GuiAddPart(window, GuiPicture(194, iconY, 92, 83, icon));
  }
  if (lineCount >= 1) {
    // Without buttons four lines start at 180 instead of 195, which puts them at 180, 204, 228 and
    // 252. With buttons the start rises from 170 to 165 to 145 as lines are added.
    int lineY = withButtons == 0 ? (lineCount < 4 ? 195 : 180) : lineCount == 1 ? 170 : lineCount == 2 ? 165 : 145;
    // Gathered in an array so the loop can index them; its second bound keeps a lineCount above
    // four from reading past the end.
    const int lines[4] = {line1, line2, line3, line4};
    // A line left out still takes its place.
    for (int i = 0; i < lineCount && i < 4; ++i, lineY += 24) {
      if (lines[i] > 0) GuiAddPart(window, GuiLabel(14, lineY, 452, 20, lines[i], 20, 43, 1, 1));
    }
  }
  return window;
}

// The body given to the macro uses s, f, x, y, w and h, the parameter names of the generated
// function, so renaming them here breaks each entry below.
#define GUI_NOTICE(name, ...) \
  CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) { return __VA_ARGS__; }
// Read an entry as title, icon, lines: here title 23, the error icon, and strings 222 and 223 at y
// 195 and 219. A final 0 means no keys, so such a window offers no answer and its owner has to
// replace it. Confirm entries end with their two fixed events.
GUI_NOTICE(GuiComCreateNoSDWnd, Popup(s, f, x, y, w, h, {23, kError, {222, 223}}, 0))
GUI_NOTICE(GuiComCreateSDErrorWnd, Popup(s, f, x, y, w, h, {23, kError, {224, 270}}, 0))
GUI_NOTICE(GuiComCreateSDMountErrorWnd, Popup(s, f, x, y, w, h, {23, kError, {224, 272, 273}}, 0))
GUI_NOTICE(GuiComCreateNotSupportSDErrorWnd, Popup(s, f, x, y, w, h, {23, kError, {225, 270}}, 0))
GUI_NOTICE(GuiComCreateSDReverseWnd, Popup(s, f, x, y, w, h, {23, kError, {268, 269, 270}}, 0))
GUI_NOTICE(GuiComCreateFileDeleteConfirmWnd, Confirm(s, f, x, y, w, h, {25, kCaution, {240}}, 402, 403))
GUI_NOTICE(GuiComCreateFileDeleteWaitWnd, Popup(s, f, x, y, w, h, {25, kCaution, {241, 266}}, 0))
GUI_NOTICE(GuiComCreateFolderEmptyWaitWnd, Popup(s, f, x, y, w, h, {71, kCaution, {241, 266}}, 0))
GUI_NOTICE(GuiComCreateSettingSystemInitConfirmWnd,
           Confirm(s, f, x, y, w, h, {36, kCaution, {229, 267}}, 1306, 1307))
GUI_NOTICE(GuiComCreateSettingSystemInitWaitWnd, Popup(s, f, x, y, w, h, {36, kCaution, {229, 266}}, 0))
GUI_NOTICE(GuiComCreateSystemResetWnd, Popup(s, f, x, y, w, h, {23, kNotice, {231, 266}}, 0))
GUI_NOTICE(GuiComCreateAssignMemoryResetWnd, Popup(s, f, x, y, w, h, {72, kNotice, {256, 257, 266}}, 0))
GUI_NOTICE(GuiComCreateBitrateFormatWaitWnd, Popup(s, f, x, y, w, h, {38, kNotice, {261, 262, 266}}, 0))
GUI_NOTICE(GuiComCreateSystemPowerOffWnd, Popup(s, f, x, y, w, h, {23, kNotice, {230, 266}}, 0))
GUI_NOTICE(GuiComCreateBatCutSystemPowerOffWnd, Popup(s, f, x, y, w, h, {23, kNotice, {233, 230, 266}}, 0))
GUI_NOTICE(GuiComCreateTempCutSystemPowerOffWnd, Popup(s, f, x, y, w, h, {23, kNotice, {234, 235, 230, 266}}, 0))
GUI_NOTICE(GuiComCreateRecordingStopWnd, Popup(s, f, x, y, w, h, {23, kNotice, {226, 266}}, 0))
GUI_NOTICE(GuiComCreateRecordingStartWnd, Popup(s, f, x, y, w, h, {23, kNotice, {227, 266}}, 0))
GUI_NOTICE(GuiComCreatePrepareWaitWnd, Popup(s, f, x, y, w, h, {23, kNotice, {232, 266}}, 0))
#undef GUI_NOTICE

CWindowBase* GuiComCreateSDFormatConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int yes,
                                            int no) {
  // The events come from the caller, which must handle the same two numbers it passed.
  return Confirm(s, f, x, y, w, h, {24, kCaution, {228, 267}}, yes, no);
}

CWindowBase* GuiComCreateSDFormatWaitWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int) {
  // The last argument is ignored; the message differs from the confirmation in its second line and
  // in having no keys.
  return Popup(s, f, x, y, w, h, {24, kCaution, {228, 266}}, 0);
}

CWindowBase* GuiComCreateSDSelectWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int drive, int park,
                                     int all, int cancel) {
  // One line with buttons puts the icon at y 70 and the text at 170, above the four keys.
  CWindowBase* window = Popup(s, f, x, y, w, h, {79, kNotice, {271}}, 1);
  // The keys touch and together span x 14 to 464, the same as the Yes and No pair. Park is 114
  // wide and the others 112, so changing one width means moving each key to its right.
  const GuiPart row[] = {
      GuiKey(drive, 14, 224, 112, 77, 319, 320).Strip(14, 280, 112, 16).Text(202, 16, 44),
      // This strip starts 2 pixels right of its button.
      GuiKey(park, 126, 224, 114, 77, 321, 322).Strip(128, 280, 114, 16).Text(204, 16, 44),
      GuiKey(all, 240, 224, 112, 77, 323, 324).Strip(240, 280, 112, 16).Text(201, 16, 44),
      GuiKey(cancel, 352, 224, 112, 77, 325, 326).Strip(352, 280, 112, 16).Text(30, 16, 44),
  };
  GuiAddParts(window, row);
  return window;
}

CWindowBase* GuiComCreateFolderEmptyConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                               int folder) {
  // Unknown numbers fall through to 242, so 0 or 9 still gives a complete message.
  const int first = folder == 1 ? 243 : folder == 2 ? 244 : folder == 3 ? 245 : folder == 4 ? 246 : 242;
  return Confirm(s, f, x, y, w, h, {71, kCaution, {first, 247}}, 404, 405);
}

CWindowBase* GuiComCreateAssignMemoryConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int yes,
                                                int no) {
  return Confirm(s, f, x, y, w, h, {72, kCaution, {253, 254, 255}}, yes, no);
}

CWindowBase* GuiComCreateBitrateFormatConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int,
                                                 int yes, int no) {
  // The unnamed int before yes is ignored. All three are plain ints, so the compiler will not
  // notice arguments in the wrong order.
  return Confirm(s, f, x, y, w, h, {38, kCaution, {258, 259, 260}}, yes, no);
}

CWindowBase* GuiComCreateKSIntegrityPrepareWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind) {
  // Only kind 1 selects 282; the second line is the same for both.
  return Popup(s, f, x, y, w, h, {23, kNotice, {kind == 1 ? 282 : 281, 266}}, 0);
}

void GuiComCreateFrontSensorErrorWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  // A single line without buttons: the icon sits at y 89 and the text at 195.
  DrawnAtOnce(Popup(s, f, x, y, w, h, {34, kError, {263}}, 0));
}
void GuiComCreateRearSensorErrorWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  DrawnAtOnce(Popup(s, f, x, y, w, h, {34, kError, {264}}, 0));
}
void GuiComCreateNoRearCameraWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) {
  DrawnAtOnce(Popup(s, f, x, y, w, h, {23, kNotice, {265}}, 0));
}

// Ignores the rectangle and always covers 480 by 320. The clear has to come first, as it would
// wipe the pictures and text, and the push last, once the picture is complete.
int GuiComCreateSDErrorFormatRequestWnd(SDL_Surface* s, TTF_Font** f, int, int, int, int) {
  kit::Clear(s, 0, 0, 480, 320);
  kit::Picture(s, 341, 26, 130);
  kit::Picture(s, 342, 34, 135);
  kit::Text(s, f, 98, 135, 328, 20, 224, 16, 0, 0, 1);
  kit::Text(s, f, 98, 160, 328, 20, 274, 16, 0, 0, 1);
  kit::Push(s, 0, 0, 480, 320);
  return 0;
}

CWindowBase* GuiComCreateUpgradeWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int mode) {
  auto* window = new CWindowBase(0, "Firmware Upgrade", x, y, w, h, s, f);
  // One flag picks the background, the icon and its callback, so the two sets of pictures cannot
  // be mixed. Modes 1 and 7 act alike.
  const bool resources = mode == 0;
  const GuiPart parts[] = {
      GuiPicture(0, 0, w, h, resources ? 312 : 347),
      GuiPicture(206, 100, 68, 68, resources ? 332 : 348)
          .Id(3004)
          .Call(resources ? GuiComUpgradeProgressUpdate : GuiComUpgradeModeUpgradeProgressUpdate),
      GuiLabel(32, 20, 400, 20, 32, 20, 42, 1, 0),
      GuiLabel(32, 206, 416, 20, 236, 20, 43, 1, 1),
      GuiLabel(32, 230, 416, 20, 266, 20, 43, 1, 1),
  };
  GuiAddParts(window, parts);
  return window;
}

CWindowBase* GuiComCreateSystemPowerOnWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int) {
  auto* window = new CWindowBase(0, "Power on", x, y, w, h, s, f);
  // The last argument is not used. Only picture 3003 has a callback; the two labels below it are
  // fixed text.
  const GuiPart parts[] = {
      GuiPicture(x, y, w, h, 38).Id(3002),
      GuiPicture(167, 65, 145, 139, 330).Id(3003).Call(GuiComPowerOnUpdate),
      GuiLabel(0, 228, 480, 24, 275, 24, 0, 1, 1),
      GuiLabel(0, 260, 480, 24, 276, 24, 0, 1, 1),
  };
  GuiAddParts(window, parts);
  return window;
}

// The included list is expanded here into definitions and in the header into declarations, so a
// name added there gets both.
#define GUI_PLACEHOLDER(name) \
  CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h) { return Placeholder(s, f, x, y, w, h); }
#define GUI_PLACEHOLDER_KIND(name)                                                \
  CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int) { \
    return Placeholder(s, f, x, y, w, h);                                         \
  }
#include "builders/placeholder_windows.def"
#undef GUI_PLACEHOLDER
#undef GUI_PLACEHOLDER_KIND

CWindowBase* GuiComCreateLivePIPWnd(SDL_Surface* s, TTF_Font** f) { return Placeholder(s, f, 0, 0, 480, 274); }

// These return null, unlike the placeholders, so a caller must test the result before drawing.
CWindowBase* GuiComCreateParkOffPopupWnd(SDL_Surface*, TTF_Font**, int, int, int, int, int) { return nullptr; }
CWindowBase* GuiComCreateParkOnPopupWnd(SDL_Surface*, TTF_Font**, int, int, int, int, int) { return nullptr; }
CWindowBase* GuiComCalibrationSuccessWnd(SDL_Surface*, TTF_Font**, int, int, int, int) { return nullptr; }
CWindowBase* GuiComCalibrationFailWnd(SDL_Surface*, TTF_Font**, int, int, int, int) { return nullptr; }
CWindowBase* GuiComCreateSettingTimeValueWnd(SDL_Surface*, TTF_Font**, int, int, int, int) { return nullptr; }
void GuiComAddHelpMsg(CWindowBase*, int) {}
