// The menu and settings windows, and the two stores the settings screen
// shares with them: the date and time being set, and the ADAS calibration
// lines. Every builder takes the surface, the font table and the window
// rectangle and returns a new window the caller owns. Rows, values and
// lines are drawn by the draw callbacks from the stores, the settings
// store and the settings screen's record.
//
// The stores and the remembered record are plain file-scope data of the
// thread that runs the screens; they start zeroed.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <ctime>

#include "builders/listsetting.h"

class CWindowBase;

CWindowBase* GuiComCreateMainMenuWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingMainWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
// The list and item pages remember the record for their callbacks.
CWindowBase* GuiComCreateListSettingListWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                            LISTSETTING_VARIABLE* var);
CWindowBase* GuiComCreateListSettingItemWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h,
                                            LISTSETTING_VARIABLE* var);
CWindowBase* GuiComCreateListSettingTimeValueWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingSystemInfoWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingWarningCalibrationWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h);

// The time-set store.
void SetTimeSetTm(struct tm tm);
struct tm GetTimeSetTm();

// The ADAS line store: each line's previous and current position (the
// horizon and bonnet lines' y, the centre line's x). GetWarningLine gives
// the current ones.
void SetWarningHorizonLine(int previous, int current);
void SetWarningBonnetLine(int previous, int current);
void SetWarningCenterLine(int previous, int current);
void GetWarningLine(int* horizon, int* bonnet, int* centre);

// For the draw callbacks: the previous positions, and the record the last
// list or item page was built with (null before).
void GetWarningLinePrevious(int* horizon, int* bonnet, int* centre);
LISTSETTING_VARIABLE* GuiComListSettingRecord();
