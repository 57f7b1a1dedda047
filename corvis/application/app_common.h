// What the screens of corvis/application share: their name block and log
// level, the screen rectangle, the notices every screen names in its log,
// and the wall clock and random numbers the screens read (which tests
// replace through app_testing.h).
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <ctime>

#include "display/gui_types.h"

// The whole display.
constexpr int kAppScreenX = 0, kAppScreenY = 0, kAppScreenW = 480, kAppScreenH = 320;

// A 128-byte block from bbMemAlloc holding a copy of name (the screens'
// name field); freed with bbMemFree.
char* AppNameCopy(const char* name);
// The integer value of the environment variable, 0 when it is unset.
int AppDebugLevel(const char* variable);

// The events every screen takes note of in its log (SD, heat, GPS, record
// and event notices): their log name, or nullptr for other ids.
const char* AppNoticeName(int eventId);

// The board's wall clock in seconds.
time_t AppWallClock();
// Sets the board's wall clock (never the host's); 0 on success.
int AppSetWallClock(time_t seconds);
// srandom / random.
void AppSeedRandom(unsigned seed);
long AppRandom();

// The resources' TrueType font at a size of its own (the screens that do not
// draw with the font table), or nullptr (logged); closed with TTF_CloseFont.
TTF_Font* AppOpenFont(int points);
// A rectangle from ints, and colour index's text colour.
UI_RECT AppRect(int x, int y, int w, int h);
UI_COLOR AppColour(int index);
// The part of r on the screen (the drawing layer refuses a rectangle past
// its edges).
UI_RECT AppOnScreen(UI_RECT r);
// The picture-in-picture layout after `type` in the cycle of the screens over
// the live picture, by the number of rear cameras.
int AppNextLiveLayout(int type, int rearNum);
