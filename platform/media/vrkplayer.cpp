// The VRKPLAYER_ calls over one Player each. A handle's calls are taken one
// at a time.
#include "media/vrkplayer.h"

#include <mutex>
#include <new>

#include "media/player.h"
#include "media/vrkplayer_testing.h"

struct VRKPLAYER {
  std::mutex mu;
  bb::media::Player* player = nullptr;
};

namespace {

// Runs f on the handle's player under the handle's lock and passes its result through. The lock is
// held until f returns, so a second call on the same handle waits, while calls on other handles go
// on.
template <typename F>
int With(VRKPLAYER_HANDLE h, F f) {
  if (h == nullptr || h->player == nullptr) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(h->mu);
  return f(*h->player);
}

}  // namespace

// The handle is made before its Player because the Player is given it at construction, to name it
// in callbacks. Running out of memory gives nullptr, not an exception.
VRKPLAYER_HANDLE VRKPLAYER_Init(VRKPLAYER_CALLBACK callback, void* user) {
  auto* h = new (std::nothrow) VRKPLAYER;
  if (h == nullptr) return nullptr;
  h->player = new (std::nothrow) bb::media::Player(h, callback, user);
  if (h->player == nullptr) {
    // Without a Player the handle is of no use, so it is freed here and the caller has nothing to
    // release.
    delete h;
    return nullptr;
  }
  return h;
}

// Ends the Player first and the handle last. No other call may be using the handle, and none may
// follow.
int VRKPLAYER_Deinit(VRKPLAYER_HANDLE h) {
  if (h == nullptr) return VRKPLAYER_ERR_PARAM;
  {
    // The inner block ends before the handle is deleted: the mutex lives inside it, and destroying
    // a locked mutex is undefined.
    std::lock_guard<std::mutex> lock(h->mu);
    delete h->player;
    h->player = nullptr;
  }
  delete h;
  return 0;
}

int VRKPLAYER_SetMedia(VRKPLAYER_HANDLE h, VRKPLAYER_MEDIA_PARAM* p) {
  return With(h, [&](bb::media::Player& pl) { return pl.SetMedia(p); });
}
int VRKPLAYER_GetMediaInfo(VRKPLAYER_HANDLE h, int index, VRKPLAYER_MEDIA_INFO* info) {
  return With(h, [&](bb::media::Player& pl) { return pl.GetMediaInfo(index, info); });
}
int VRKPLAYER_SetDisplay(VRKPLAYER_HANDLE h, int channel, const VRKPLAYER_DISPLAY_PARAM* p, int primary) {
  // Checked here because the lambda dereferences p to pass it by reference.
  if (p == nullptr) return VRKPLAYER_ERR_PARAM;
  return With(h, [&](bb::media::Player& pl) { return pl.SetDisplay(channel, *p, primary != 0); });
}
int VRKPLAYER_Play(VRKPLAYER_HANDLE h) {
  return With(h, [](bb::media::Player& pl) { return pl.Play(); });
}
// The mode is ignored: whatever its value, the play is stopped in the same way.
int VRKPLAYER_Stop(VRKPLAYER_HANDLE h, int) {
  return With(h, [](bb::media::Player& pl) { return pl.Stop(); });
}
int VRKPLAYER_Pause(VRKPLAYER_HANDLE h) {
  return With(h, [](bb::media::Player& pl) { return pl.Pause(); });
}
int VRKPLAYER_Resume(VRKPLAYER_HANDLE h) {
  return With(h, [](bb::media::Player& pl) { return pl.Resume(); });
}
int VRKPLAYER_Reset(VRKPLAYER_HANDLE h) {
  return With(h, [](bb::media::Player& pl) { return pl.Reset(); });
}
int VRKPLAYER_Seek(VRKPLAYER_HANDLE h, int mode, int64_t ms) {
  if (mode != 1) return VRKPLAYER_ERR_PARAM;
  return With(h, [&](bb::media::Player& pl) { return pl.Seek(ms); });
}
int VRKPLAYER_Forward(VRKPLAYER_HANDLE h, int64_t ms) {
  // A negative distance is refused, so Forward cannot turn into a rewind.
  if (ms < 0) return VRKPLAYER_ERR_PARAM;
  return With(h, [&](bb::media::Player& pl) { return pl.Jump(ms); });
}
int VRKPLAYER_Rewind(VRKPLAYER_HANDLE h, int64_t ms) {
  if (ms < 0) return VRKPLAYER_ERR_PARAM;
  // Rewind is a jump with the sign turned: 5000 becomes Jump(-5000). The check above also keeps
  // the negation from overflowing.
  return With(h, [&](bb::media::Player& pl) { return pl.Jump(-ms); });
}
int VRKPLAYER_GetDuration(VRKPLAYER_HANDLE h, int64_t* ms) {
  return With(h, [&](bb::media::Player& pl) { return pl.GetDuration(ms); });
}
int VRKPLAYER_GetPlayPos(VRKPLAYER_HANDLE h, int64_t* ms) {
  return With(h, [&](bb::media::Player& pl) { return pl.GetPlayPos(ms); });
}
int VRKPLAYER_Zoom(VRKPLAYER_HANDLE h, const VRKPLAYER_ZOOM_RECT* rect) {
  if (rect == nullptr) return VRKPLAYER_ERR_PARAM;
  return With(h, [&](bb::media::Player& pl) { return pl.Zoom(*rect); });
}
int VRKPLAYER_Capture(VRKPLAYER_HANDLE h, const char* path, int quality) {
  if (path == nullptr) return VRKPLAYER_ERR_PARAM;
  return With(h, [&](bb::media::Player& pl) { return pl.Capture(path, quality); });
}
int VRKPLAYER_ExtractFrame(VRKPLAYER_HANDLE h, void*) {
  // Going through With lets a null handle still give VRKPLAYER_ERR_PARAM.
  return With(h, [](bb::media::Player&) { return static_cast<int>(VRKPLAYER_ERR_NOT_SUPPORTED); });
}
int VRKPLAYER_TestFreeRun(VRKPLAYER_HANDLE h, int on) {
  return With(h, [&](bb::media::Player& pl) { return pl.SetFreeRun(on != 0); });
}
int VRKPLAYER_TestGetStats(VRKPLAYER_HANDLE h, VRKPLAYER_TEST_STATS* stats) {
  return With(h, [&](bb::media::Player& pl) { return pl.GetStats(stats); });
}
