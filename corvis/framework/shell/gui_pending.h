// Hand-offs to the rooms of corvis that are not built yet: the recorded-file
// list, the shared play record, the window builders the start modes use and
// the popup test. Each logs its call with "not there yet" and does nothing
// else; the builders make no window. Their rooms replace them.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

class CWindowBase;

// The recorded-file list.
void FileListInit();
void FileListDeinit();
// The shared play record: cleared, or its source type set and its counts
// cleared before a rescan.
void GuiPlayerInit();
void GuiPlayerListReset(int type);
// The park-event notice and the integrity report popup.
CWindowBase* GuiComLiveEventInfo(SDL_Surface* surface, TTF_Font** fonts, int impactEvents, int motionEvents,
                                 const char* from, const char* to);
CWindowBase* GuiComCreateKSIntegrityReportWnd(SDL_Surface* surface, TTF_Font** fonts, int x, int y, int w, int h,
                                              int kind, int tamperCount, int deletionCount);
// The POPUP (capture 0) and CAPTURE (capture 1) start modes.
void GuiDisplayPopupTest(int capture);
