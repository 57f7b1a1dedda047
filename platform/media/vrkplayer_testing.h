// Test and benchmark controls of the player.
#pragma once
#include <cstdint>

#include "media/vrkplayer.h"

struct VRKPLAYER_TEST_STATS {
  int64_t shown;     // pictures shown since the play started
  int64_t late;      // of them, shown more than a picture's time after due
  int32_t ended;     // channels that reached the end of their file
  int32_t channels;  // channels of the play
};

// on 1 (before Play): the clock is left out: every channel decodes and
// shows its pictures as fast as it can, and the end of the stream comes
// when every channel has reached the end of its file.
int VRKPLAYER_TestFreeRun(VRKPLAYER_HANDLE handle, int on);
int VRKPLAYER_TestGetStats(VRKPLAYER_HANDLE handle, VRKPLAYER_TEST_STATS* stats);
