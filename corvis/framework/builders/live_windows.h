// The live view's window and overlays: the live menu window, and the
// immediate drawers the live screen calls for its status bar, status line,
// live area, warning banners, park-event notice, screen savers and the
// touch calibration's pictures. The drawers draw onto the surface they are
// given and push only where said; they keep no state and make no window.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>

#include "display/gui_types.h"
#include "records/wire_time.h"

class CWindowBase;

// The status bar's record, filled by the live screen.
struct LIVE_ICON_INFO {
  int32_t recordIcon;   // recording-mode icon state
  int32_t snapshotOn;
  int32_t voiceRecord;  // microphone state
  int32_t rearConnect;  // rear-camera state
  int32_t gpsState;
  int32_t word5;
  int32_t adasOn;       // warning icon state
  int32_t word7;
  int32_t speakerVolume;
  int32_t word9;
  int32_t push;         // nonzero: push the bar
  int32_t co2State;
};
static_assert(sizeof(LIVE_ICON_INFO) == 12 * 4);

// The status line's record (28 words).
struct DATETIME_INFO {
  int32_t bpp;
  float voltage;  // volts
  int32_t speed;
  int32_t temperature;  // degrees C
  int32_t words4to15[12];
  int32_t debugForm;  // > 0: the counters' form
  int32_t counterB, counterF;
  int32_t word19;
  int32_t push;  // nonzero: push both halves
  int32_t word21;
  int32_t counterE;
  int32_t co2Ppm;
  int32_t co2Show;   // > 0: show the CO2 value
  int32_t co2Level;  // 0 to 4
  int32_t words26to27[2];
};
static_assert(sizeof(DATETIME_INFO) == 28 * 4);

// The screen savers' record (83 words).
struct SCREENSAVER_INFO {
  int32_t full;  // > 0 full redraw, else update
  int32_t type;  // 1 clock, 4 picture
  char path[128];  // the picture's device path; need not end in a zero
  WIRE_TM now;
  WIRE_TM previous;  // the time drawn last
  int32_t x, y, w, h;
  int32_t words60to67[8];
  int32_t speed, maxSpeed, distance;
  int32_t speedUnit;  // its first byte nonzero: miles
  int32_t words72to77[6];
  int32_t co2Now;
  int32_t words79to80[2];
  int32_t co2Max, co2Min;
};
static_assert(sizeof(SCREENSAVER_INFO) == 83 * 4);

// "Live Main": Manual (101), Channel (103), Menu (104) and the microphone
// (106, or 107 while audio recording is off) over the video.
CWindowBase* GuiComCreateLiveWnd(SDL_Surface* s, TTF_Font** f);
// The live area (0, 0, 480, 320) and the status bar (0, 295, 480, 25).
void GuiComGetLiveArea(int* x, int* y, int* w, int* h);
void GuiComGetLiveStatusArea(int* x, int* y, int* w, int* h);

// One picture at the rectangle's origin; the rectangle pushed when asked.
void GuiComLiveTitleBarIcon(SDL_Surface* s, int mode, UI_RECT rect, int image, int push);
// A status icon by its state; a state outside the icon's table draws and
// pushes nothing (the record icon shows regular recording for those).
void GuiComLiveWarningIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveOBDIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveWifiIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveGPSIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveRearCamIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveMicIcon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveRecordIcon(SDL_Surface* s, int mode, int state, int flag, int push);
void GuiComLiveTitleBarAllIcon(SDL_Surface* s, int mode, LIVE_ICON_INFO info);

// The live area: black (on < 1), dark grey pushed at once (mode 3), else
// transparent over the video; pushed when asked.
void GuiComLiveOnOff(SDL_Surface* s, int on, int mode, int x, int y, int w, int h, int push);
// Date and time in UTC, supply and temperature on the left of the bar, the
// CO2 value beside it.
void GuiComLiveDateTime(SDL_Surface* s, TTF_Font** f, DATETIME_INFO info);

// The clock face of the savers at a kind's vertical offset (kinds 2 and 5:
// 30, kind 3: 34, else 0), all of it (full > 0) or what changed since
// previous. Returns the offset.
int GuiComLiveScreenSaverClock(SDL_Surface* s, TTF_Font** f, int full, int kind, const char* path,
                               const WIRE_TM* now, const WIRE_TM* previous, int x, int y, int w, int h);
// Picture (type 4) or clock (type 1) saver.
void GuiComLiveScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info);
// The clock with a band of three values: speeds and distance (km or miles,
// 0 to 9999), or CO2 now, highest and lowest (0 to 99999).
void GuiComLiveGPSScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info);
void GuiComLiveCO2ScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info);

// Banners, not pushed (the live screen pushes after them).
void GuiComLiveWarningInfo(SDL_Surface* s, TTF_Font** f, int warningEvent);
void GuiComLiveCO2WarningInfo(SDL_Surface* s, TTF_Font** f, int level);
// The park-event notice, drawn and pushed straight away; always null.
CWindowBase* GuiComLiveEventInfo(SDL_Surface* s, TTF_Font** f, int impactEvents, int motionEvents,
                                 const char* startTime, const char* endTime);

// The touch calibration's background and its target (state 0, 1 or 2;
// another state draws nothing), both pushed.
void GuiComCalibrationWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
void GuiComCalibrationCross(SDL_Surface* s, TTF_Font** f, int x, int y, int state);

// Empty in this edition.
void GuiComLiveCO2Icon(SDL_Surface* s, int mode, int state, int push);
void GuiComLiveTemp(SDL_Surface* s, TTF_Font** f, int temperature);
void GuiComLiveUsageInfo(SDL_Surface* s, TTF_Font** f, int cpu, int memory);
void GuiComLiveScreenSaverUpdate(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info);
// Never ends a saver: 0.
int GuiComLiveScreenSaverCheck(int eventId, int x, int y);
