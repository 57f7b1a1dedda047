// The play list, playback and integrity windows, the integrity list their
// callbacks draw, and the parking guide line. Every builder takes the
// surface, the font table and the window rectangle and returns a new
// window the caller owns; rows, tiles, titles and bars are drawn by the
// draw callbacks from GUI_PLAYER (gui_player.h) and the integrity list.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>

class CWindowBase;

// thumbnailView 0: four rows (2002 to 2005); otherwise six tiles (2009 to
// 2014). The list and sort types are read by the callbacks, not here.
CWindowBase* GuiComCreatePlayListWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int thumbnailView,
                                     int listType, int sortType);
// mode 0 video, 1 video with zoom controls, 2 snapshot, 3 snapshot with
// zoom controls (above 3 as 3, below 0 as 0); snapshots have no progress
// bar and no play/pause. The zoom step is not used here.
CWindowBase* GuiComCreatePlayVideoWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int mode,
                                      int zoomStep);
// kind 1 the deletion check, any other the tamper check.
CWindowBase* GuiComCreateKSIntegrityWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind);
// The report popup; its OK button returns 3010 (kind 1) or 3008.
CWindowBase* GuiComCreateKSIntegrityReportWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int w, int h, int kind,
                                              int tamperCount, int deletionCount);
// Drawn straight away over the video; no window (null).
CWindowBase* GuiComCreateParkGuideLineWnd(SDL_Surface* s, TTF_Font** f, int x, int y, int show);

// The integrity list: five rows; an empty name marks a row not in use.
struct KS_INTEGRITY_UI_ITEM {
  char name[128];
  int32_t status;  // 1 deleted, 2 error, other OK
};
constexpr int kKsIntegrityRows = 5;
KS_INTEGRITY_UI_ITEM* GetKSIntegrityUiList();
// The count the last report was built with (for its message callback).
int GuiComKSIntegrityReportCount();
