/*
 * Stands in for the media player by defining its C functions on top of one shared object. A test
 * sets the results and media data there, runs the wrapper, then compares the lines the calls left
 * behind. Most functions write a line with their arguments and return the shared result, so a
 * single setting makes them fail together. The handle is never read, as there is only one player.
 */
#include "fake_player.h"

#include <cstdio>
#include <cstring>

#include "media/vrk_core.h"

namespace cormira_test {

FakePlayer& Fake() {
  // Created on first use and kept until the process ends, so state carries over from test to test
  // unless a fixture resets it.
  static FakePlayer f;
  return f;
}

std::vector<std::string> FakePlayer::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

}  // namespace cormira_test

using cormira_test::Fake;

namespace {

VRKPLAYER_HANDLE Self() { return reinterpret_cast<VRKPLAYER_HANDLE>(&Fake()); }

int Log(const std::string& line) {
  Fake().calls.push_back(line);
  return Fake().result;
}

}  // namespace

// The comma drops the logged result: starting up and shutting down report 0 even while a test
// makes the control calls fail.
int vrk_init(const char*) { return Log("vrk_init"), 0; }
int vrk_deinit() { return Log("vrk_deinit"), 0; }

VRKPLAYER_HANDLE VRKPLAYER_Init(VRKPLAYER_CALLBACK, void*) {
  Log("Init");
  return Fake().createFails ? nullptr : Self();
}
int VRKPLAYER_Deinit(VRKPLAYER_HANDLE) { return Log("Deinit"), 0; }

int VRKPLAYER_SetMedia(VRKPLAYER_HANDLE, VRKPLAYER_MEDIA_PARAM* p) {
  // Written into the caller's own structure before the copy is kept, so the wrapper can read the
  // answer back after the call.
  p->zoomSupport = 1;
  Fake().media = *p;
  return Log("SetMedia count=" + std::to_string(p->count) + " multidec=" + std::to_string(p->multidec) +
             " picture=" + std::to_string(p->picture));
}

int VRKPLAYER_GetMediaInfo(VRKPLAYER_HANDLE, int index, VRKPLAYER_MEDIA_INFO* info) {
  Log("GetMediaInfo " + std::to_string(index));
  // An index past the prepared entries fails, which lets a test play a file without information by
  // listing fewer entries than files.
  if (index < 0 || index >= static_cast<int>(Fake().info.size())) return VRKPLAYER_ERR_PARAM;
  *info = Fake().info[static_cast<size_t>(index)];
  return 0;
}

int VRKPLAYER_SetDisplay(VRKPLAYER_HANDLE, int channel, const VRKPLAYER_DISPLAY_PARAM* p, int primary) {
  char line[160];
  std::snprintf(line, sizeof line, "SetDisplay %d%s %d,%d %dx%d z%d %s [%d %d %d] ch%d", channel, primary ? "*" : "",
                p->x, p->y, p->w, p->h, p->zorder, p->enable ? "on" : "off", p->screenX, p->screenW, p->screenH,
                p->channel);
  return Log(line);
}

int VRKPLAYER_Play(VRKPLAYER_HANDLE) { return Log("Play"); }
int VRKPLAYER_Stop(VRKPLAYER_HANDLE, int) { return Log("Stop"); }
int VRKPLAYER_Pause(VRKPLAYER_HANDLE) { return Log("Pause"); }
int VRKPLAYER_Resume(VRKPLAYER_HANDLE) { return Log("Resume"); }
int VRKPLAYER_Reset(VRKPLAYER_HANDLE) { return Log("Reset"); }
int VRKPLAYER_Seek(VRKPLAYER_HANDLE, int mode, int64_t ms) {
  return Log("Seek " + std::to_string(mode) + " " + std::to_string(ms));
}
int VRKPLAYER_Forward(VRKPLAYER_HANDLE, int64_t ms) { return Log("Forward " + std::to_string(ms)); }
int VRKPLAYER_Rewind(VRKPLAYER_HANDLE, int64_t ms) { return Log("Rewind " + std::to_string(ms)); }
// The value is stored even when the result is an error, so a caller has to look at the return
// code.
int VRKPLAYER_GetDuration(VRKPLAYER_HANDLE, int64_t* ms) {
  *ms = Fake().duration;
  return Log("GetDuration");
}
int VRKPLAYER_GetPlayPos(VRKPLAYER_HANDLE, int64_t* ms) {
  *ms = Fake().position;
  return Log("GetPlayPos");
}
int VRKPLAYER_Zoom(VRKPLAYER_HANDLE, const VRKPLAYER_ZOOM_RECT* r) {
  return Log("Zoom " + std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->w) + "x" +
             std::to_string(r->h));
}
int VRKPLAYER_Capture(VRKPLAYER_HANDLE, const char* path, int quality) {
  return Log(std::string("Capture ") + path + " " + std::to_string(quality));
}
int VRKPLAYER_ExtractFrame(VRKPLAYER_HANDLE, void* request) {
  const auto* p = static_cast<const uint8_t*>(request);
  // Reads a fixed 184 bytes, so the caller must pass at least that many; the copy outlives the
  // caller's buffer.
  Fake().frameRequest.assign(p, p + 184);
  Log("ExtractFrame");
  return VRKPLAYER_ERR_NOT_SUPPORTED;
}
