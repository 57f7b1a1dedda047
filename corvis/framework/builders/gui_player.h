// GUI_PLAYER: the shared play record of the play list and playback
// screens and the play request thread. One static record, zeroed at start
// and kept for the whole process, so returning from a playback shows the
// page of the file just played. No lock: one play screen is active at a
// time, on the thread that runs the screens.
#pragma once
#include <cstdint>
#include <ctime>

#include "records/cormira.h"

constexpr int kGuiPlayerRows = 6;

struct GUI_PLAYER {
  // The play list.
  int32_t listType;      // 0 list view, 1 thumbnail view
  int32_t fileListType;  // source type: 0 all, 1 drive, 2 event, 3 park, 4 manual, 5 snapshot, 12 the user's
  int32_t sortType;
  int32_t totalNum;         // files in the list
  int32_t currNum;          // 1-based number of the page's first file (during a playback: the file played)
  int32_t listSelectIndex;  // selected row of the page, from 0
  int32_t pageMax;          // rows a page: 4 list view, 6 thumbnail view
  char fileName[kGuiPlayerRows][256];
  struct tm fileTime[kGuiPlayerRows];
  int32_t fileType[kGuiPlayerRows];
  int32_t thumbStatus[kGuiPlayerRows];  // 0 not loaded, 1 loaded, 2 failed
  int32_t thumbIndex;                   // row whose thumbnail is loading
  // The playback.
  char filePath[256];
  struct tm playTm;
  int32_t playStatus;  // 0 stopped, 1 playing, 2 paused
  int32_t totalTime;   // length and position, ms
  int32_t currTime;
  int32_t playFileType;  // 5: a snapshot
  CORMIRA_ZOOM zoom;
  int32_t playSpeed;
  int32_t pipPos;
  int32_t pipType;
  int32_t playerReady;  // 1 once the player answered the current request
  int32_t playChNum;
  int32_t chWidth[4];
  int32_t chHeight[4];
};

// Zeroes the record (once, before the screens' threads start).
void GuiPlayerInit();
GUI_PLAYER* GetGuiPlayer();
// Before a rescan of the cards: the source type set, the counts cleared.
void GuiPlayerListReset(int type);
