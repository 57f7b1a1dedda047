// The thumbnail cache of the play list: one decoded RGB picture a slot (a
// row of the page), each slot keyed by the recording's path, so a redraw of
// the page fetches nothing twice. Pictures come from the card's thumbnail
// database (filedb's thumb_file_*), opened at the first fetch after
// ThumbInit and closed by ThumbDeInit. One cache for the program, used only
// on the thread that runs the screens; no lock.
//
// Log lines begin with "[THUMB] " and print when their level is at most
// BB_DEBUG_THUMB (read at ThumbInit; level -1 always prints).
//
// The library decodes to red, green, blue; a slot keeps its picture in the
// byte order of the display's pixels (blue, green, red), which the copies
// write as they are.
#pragma once
#include <cstdint>

#include "filedb/thumb_db.h"

// Slot states: empty, loaded, and failed (a black picture; the path stays,
// so the failed file is not fetched again while it holds the slot).
constexpr int kThumbEmpty = -1;
constexpr int kThumbLoaded = 1;
constexpr int kThumbFailed = 2;

// total slots of width x height pixels. A second call without ThumbDeInit
// is refused and keeps the slots it has.
void ThumbInit(int total, int width, int height);
void ThumbDeInit();
// Every slot empty; the pictures stay allocated.
void ThumbListClear();
// The state of slot index once it holds path's picture: loaded, failed, or
// -1 (not initialised, no path, index outside the slots). A slot already
// holding path fetches nothing.
int GetThumbList(int index, const char* path);
// Copies slot index's picture (or its part at srcX, srcY of cropWidth x
// cropHeight) into a frame buffer of fbWidth x fbHeight pixels of fbBpp
// bytes (at least 3: the picture's bytes go first, further bytes stay) with
// its top-left corner at (fbX, fbY). What falls outside the frame buffer
// or the picture is left out.
void CopyThumb2FB(char* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int index);
void CropThumb2FB(char* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY,
                  int cropWidth, int cropHeight, int index);
void ThumbDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
