// The popups and notices: the generic popup and the family built on it, the
// popups drawn at once, the firmware-upgrade and power-on windows, and the
// placeholders of this edition. Every builder takes the drawing surface,
// the font table and the window rectangle (the screens pass 0, 0, 480, 320)
// and returns a new window that the caller owns (draws with DrawAll(0) and
// Update(), deletes when it replaces or leaves it), unless said otherwise.
// Confirmations take the events of their buttons last.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

class CWindowBase;

// "Popup Base": popup_bg over the window, the title (string index, 0 none)
// at the top left, the icon (image index, 0 none) and up to four centred
// lines (string indices, 0 leaving that line empty). withButtons moves icon
// and lines up for a row of buttons the caller adds below them.
CWindowBase* GuiComCreatePopupBaseWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int icon,
                                      int withButtons, int title, int lineCount, int line1, int line2, int line3,
                                      int line4);

#define GUI_NOTICE(name) CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h)
GUI_NOTICE(GuiComCreateNoSDWnd);
GUI_NOTICE(GuiComCreateSDErrorWnd);
GUI_NOTICE(GuiComCreateSDMountErrorWnd);
GUI_NOTICE(GuiComCreateNotSupportSDErrorWnd);
GUI_NOTICE(GuiComCreateSDReverseWnd);
GUI_NOTICE(GuiComCreateFileDeleteConfirmWnd);  // Yes 402, No 403
GUI_NOTICE(GuiComCreateFileDeleteWaitWnd);
GUI_NOTICE(GuiComCreateFolderEmptyWaitWnd);
GUI_NOTICE(GuiComCreateSettingSystemInitConfirmWnd);  // Yes 1306, No 1307
GUI_NOTICE(GuiComCreateSettingSystemInitWaitWnd);
GUI_NOTICE(GuiComCreateSystemResetWnd);
GUI_NOTICE(GuiComCreateAssignMemoryResetWnd);
GUI_NOTICE(GuiComCreateBitrateFormatWaitWnd);
GUI_NOTICE(GuiComCreateSystemPowerOffWnd);
GUI_NOTICE(GuiComCreateBatCutSystemPowerOffWnd);
GUI_NOTICE(GuiComCreateTempCutSystemPowerOffWnd);
GUI_NOTICE(GuiComCreateRecordingStopWnd);
GUI_NOTICE(GuiComCreateRecordingStartWnd);
GUI_NOTICE(GuiComCreatePrepareWaitWnd);
#undef GUI_NOTICE
CWindowBase* GuiComCreateSDFormatConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int yes,
                                            int no);
CWindowBase* GuiComCreateSDFormatWaitWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int unused);
// The card choice: Drive, Park, All and Cancel, left to right.
CWindowBase* GuiComCreateSDSelectWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int drive, int park,
                                     int all, int cancel);
// folder 1 event, 2 manual, 3 parking, 4 photo, any other the driving
// folder. Yes 404, No 405.
CWindowBase* GuiComCreateFolderEmptyConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int folder);
CWindowBase* GuiComCreateAssignMemoryConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int yes,
                                                int no);
CWindowBase* GuiComCreateBitrateFormatConfirmWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                                 int unused, int yes, int no);
// kind 1 deletion check, any other the tamper check.
CWindowBase* GuiComCreateKSIntegrityPrepareWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind);

// Drawn at once and deleted: the picture stays on the screen.
void GuiComCreateFrontSensorErrorWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
void GuiComCreateRearSensorErrorWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
void GuiComCreateNoRearCameraWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
// Drawn straight onto the surface over a cleared screen and pushed; no
// window. Returns 0.
int GuiComCreateSDErrorFormatRequestWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);

// "Firmware Upgrade": mode 0 from the resource folder; any other mode only
// from /mnt/blackbox/upgrade. Its icon 3004 animates when redrawn.
CWindowBase* GuiComCreateUpgradeWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int mode);
// "Power on": its button 3003 alternates when redrawn; the flag is unused.
CWindowBase* GuiComCreateSystemPowerOnWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int flag);

// The placeholders (placeholder_windows.def), and the picture-in-picture
// window, the same bare window at (0, 0, 480, 274).
#define GUI_PLACEHOLDER(name) CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
#define GUI_PLACEHOLDER_KIND(name) \
  CWindowBase* name(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind);
#include "builders/placeholder_windows.def"
#undef GUI_PLACEHOLDER
#undef GUI_PLACEHOLDER_KIND
CWindowBase* GuiComCreateLivePIPWnd(SDL_Surface* s, TTF_Font** f);

// Builders that do nothing in this edition: no window, nothing drawn.
CWindowBase* GuiComCreateParkOffPopupWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind);
CWindowBase* GuiComCreateParkOnPopupWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind);
CWindowBase* GuiComCalibrationSuccessWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
CWindowBase* GuiComCalibrationFailWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingTimeValueWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
void GuiComAddHelpMsg(CWindowBase* window, int number);
