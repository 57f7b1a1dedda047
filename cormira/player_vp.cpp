/*
 * Drives one media player through a file-wide handle that PLAYER_VP_Init creates and
 * PLAYER_VP_DeInit clears. The calls in between check the handle first, so a request without a
 * player ends in a logged error instead of a player call. The usual path is SetParam for the
 * files, then Play, which can place the channels through SetDisplay before it starts. Events come
 * back through PLAYER_VP_Cb, which logs them and passes some on as messages.
 */
#include "player_vp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ipc/ids_cormira.h"
#include "media/vrk_core.h"
#include "player_ipc.h"
#include "player_layout.h"
#include "player_log.h"
#include "util/ksr_trace.h"

namespace {

VRKPLAYER_HANDLE g_handle = nullptr;
// What the last SetParam handed over.
VRKPLAYER_MEDIA_PARAM g_media;

bool Handle() {
  if (g_handle != nullptr) return true;
  PLAYER_VP_LOG(-1, "No player handle!\n");
  return false;
}

// The screen size matches the 480 by 320 that the layout table's rectangles are built for.
// Clearing the struct first leaves any field not set here at zero.
VRKPLAYER_DISPLAY_PARAM DisplayOf(const VIDEO_SETTING_ENTRY& e, int channel) {
  VRKPLAYER_DISPLAY_PARAM d;
  std::memset(&d, 0, sizeof d);
  d.screenW = 480;
  d.screenH = 320;
  d.x = e.x;
  d.y = e.y;
  d.w = e.w;
  d.h = e.h;
  d.zorder = e.zorder;
  d.enable = e.enable;
  d.flags = e.reserved;
  d.channel = channel;
  return d;
}

// Logs a player call's start and end at level 3 and its failure always.
int Call(const char* name, const char* error, int (*call)(VRKPLAYER_HANDLE)) {
  if (!Handle()) return -1;
  PLAYER_VP_LOG(3, "%s - Start\n", name);
  int r = call(g_handle);
  // The text goes through "%s" so that it is never read as a format itself.
  if (r != 0) PLAYER_VP_LOG(-1, "%s", error);
  PLAYER_VP_LOG(3, "%s - End(%d)\n", name, r);
  return r;
}

}  // namespace

int PLAYER_VP_Init() {
  // The log comes first so that the lines below have their level and buffer.
  PlayerVpLog().Init("PLAYER_VP");
  PLAYER_VP_LOG(0, "Init - Start\n");
  std::memset(&g_media, 0, sizeof g_media);
  KSR_TraceInit(0);
  KSR_TraceSetFromEnv(nullptr);
  vrk_init(std::getenv("VRK_PLGCACHE_PATH"));
  g_handle = VRKPLAYER_Init(PLAYER_VP_Cb, nullptr);
  if (g_handle == nullptr) {
    PLAYER_VP_LOG(-1, "Player create failed, will be destroy\n");
    PLAYER_VP_LOG(-1, "Init Error - End\n");
    return 0;
  }
  PLAYER_VP_LOG(0, "Init - End\n");
  return 1;
}

void PLAYER_VP_DeInit() {
  // The player goes before the vrk library is shut down, and the log buffer goes last. A null
  // handle is accepted, so this also cleans up after an Init that made no player.
  if (g_handle != nullptr) VRKPLAYER_Deinit(g_handle);
  g_handle = nullptr;
  KSR_TraceEnd();
  vrk_deinit();
  PlayerVpLog().Free();
}

int PLAYER_VP_SetParam(const char (*paths)[64], int count, int picture) {
  if (!Handle()) return -1;
  // The cap must precede the loop below, since list has only VRKPLAYER_MAX_TRACK places.
  if (count > VRKPLAYER_MAX_TRACK) {
    PLAYER_VP_LOG(-1, "filenum(%d) is over than VRKPLAYER_MAX_TRACK(%d)\n", count, VRKPLAYER_MAX_TRACK);
    count = VRKPLAYER_MAX_TRACK;
  }
  // The given paths in order; empty ones count as none.
  int given = 0;
  const char* list[VRKPLAYER_MAX_TRACK] = {};
  for (int i = 0; i < count; ++i) {
    // Closes the gaps: for "a", "", "c" the list becomes "a", "c" and given is 2. Only pointers
    // are kept, so the paths must stay valid until they are copied below.
    if (paths[i][0] != '\0') list[given++] = paths[i];
  }
  std::memset(&g_media, 0, sizeof g_media);
  if (given < 2) {
    // With a single file every slot names that file, and count stays the number of channels asked
    // for: "a", "" with count 2 gives count 2 and multidec 0. Without any file only the terminator
    // is copied, as the slots are already zero.
    for (auto& slot : g_media.path) std::memcpy(slot, given > 0 ? list[0] : "", given > 0 ? sizeof slot : 1);
    g_media.count = count;
    g_media.multidec = 0;
  } else {
    for (int i = 0; i < given; ++i) std::memcpy(g_media.path[i], list[i], sizeof g_media.path[i]);
    // With separate files the count is the number of paths found, which can be less than the count
    // asked for.
    g_media.count = given;
    g_media.multidec = 1;
  }
  g_media.picture = picture == 1 ? 1 : 0;
  g_media.reusedec = 1;
  int r = VRKPLAYER_SetMedia(g_handle, &g_media);
  PLAYER_VP_LOG(0, "playerParam.media - multidec: %d, reusedec: %d, zoom-support: %d\n", g_media.multidec,
                g_media.reusedec, g_media.zoomSupport);
  return r;
}

// Sends the main channel first, and only that call has 1 as its last argument. With more than two
// channels the largest follows, then the rest in ascending order. For count 3 and type 0, entry 1
// is main and entry 0 the largest, so the order is 1, 0, 2, and channel 2 is sent as disabled.
int PLAYER_VP_SetDisplay(int count, int type) {
  if (!Handle()) return 1;
  const VIDEO_SETTING layout = GetPlayPipPositionValue(count, type);
  const int main = PlayerLayoutMain(layout);
  const int largest = PlayerLayoutLargest(layout);
  VRKPLAYER_DISPLAY_PARAM none;
  std::memset(&none, 0, sizeof none);
  if (count < 1) {
    // Without channels, the main entry's channel gets an all-zero parameter, which has enable 0.
    VRKPLAYER_SetDisplay(g_handle, main, &none, 1);
    return 1;
  }
  const int n = count > 4 ? 4 : count;
  VRKPLAYER_DISPLAY_PARAM params[4] = {none, none, none, none};
  for (int ch = 0; ch < n; ++ch) params[ch] = DisplayOf(layout.entry[ch], ch);
  VRKPLAYER_SetDisplay(g_handle, main, &params[main], 1);
  if (n <= 2) {
    if (main != 0) VRKPLAYER_SetDisplay(g_handle, 0, &params[0], 0);
    if (n == 2 && main != 1) VRKPLAYER_SetDisplay(g_handle, 1, &params[1], 0);
    return 1;
  }
  if (largest != main) VRKPLAYER_SetDisplay(g_handle, largest, &params[largest], 0);
  for (int ch = 0; ch < n; ++ch) {
    if (ch != main && ch != largest) VRKPLAYER_SetDisplay(g_handle, ch, &params[ch], 0);
  }
  return 1;
}

int PLAYER_VP_Play(int count, int type, int display) {
  if (!Handle()) return -1;
  PLAYER_VP_LOG(0, "Play - Start(chnum:%d,pip:%d,display:%d)\n", count, type, display);
  // The layout is handed over before playback starts; with display 0 or less the player keeps what
  // it was last given.
  if (display > 0) PLAYER_VP_SetDisplay(count, type);
  int r = VRKPLAYER_Play(g_handle);
  if (r != 0) PLAYER_VP_LOG(-1, "Play - VRKPLAYER_Play error\n");
  PLAYER_VP_LOG(0, "Play - End(%d)\n", r);
  return r;
}

int PLAYER_VP_Stop() {
  // The lambda supplies the second argument of VRKPLAYER_Stop. It captures nothing, so it still
  // converts to the plain function pointer Call takes.
  return Call("Stop", "Play - VRKPLAYER_Stop error\n", [](VRKPLAYER_HANDLE h) { return VRKPLAYER_Stop(h, 0); });
}
int PLAYER_VP_Pause() { return Call("Pause", "Play - VRKPLAYER_Pause error\n", VRKPLAYER_Pause); }
int PLAYER_VP_Resume() { return Call("Resume", "Play - VRKPLAYER_Resume error\n", VRKPLAYER_Resume); }
int PLAYER_VP_Reset() { return Call("Reset", "Play - VRKPLAYER_Reset error\n", VRKPLAYER_Reset); }

int PLAYER_VP_Seek(int position) {
  if (!Handle()) return -1;
  PLAYER_VP_LOG(0, "Seek ++ (type:%d, pos:%d)\n", 1, position);
  int r = VRKPLAYER_Seek(g_handle, 1, static_cast<int64_t>(position));
  if (r != 0) PLAYER_VP_LOG(-1, "Play - VRKPLAYER_Seek error\n");
  PLAYER_VP_LOG(0, "Seek --\n");
  return r;
}

int PLAYER_VP_FF(int type, int duration, int sync) {
  if (!Handle()) return -1;
  PLAYER_VP_LOG(0, "FF ++ (type:%d, duration:%d, sync:%d)\n", type, duration, sync);
  // The direction lies in the function called, so only the size of duration counts: -5000 moves
  // forward by 5000. Widening before the absolute value keeps the smallest int in range. type and
  // sync are only logged.
  int r = VRKPLAYER_Forward(g_handle, std::llabs(static_cast<long long>(duration)));
  if (r != 0) PLAYER_VP_LOG(-1, "Play - VRKPLAYER_FF error\n");
  PLAYER_VP_LOG(0, "FF --\n");
  return r;
}

int PLAYER_VP_Rewind(int type, int duration, int sync) {
  if (!Handle()) return -1;
  PLAYER_VP_LOG(0, "Rewind ++ (type:%d, duration:%d, sync:%d)\n", type, duration, sync);
  // The sign is dropped as in PLAYER_VP_FF, so a negative duration still rewinds.
  int r = VRKPLAYER_Rewind(g_handle, std::llabs(static_cast<long long>(duration)));
  if (r != 0) PLAYER_VP_LOG(-1, "Play - VRKPLAYER_Rewind error\n");
  PLAYER_VP_LOG(0, "Rewind --\n");
  return r;
}

int PLAYER_VP_GetLen(int* out) {
  int64_t ms = 0;
  // On failure *out keeps its old value, so the caller must look at the result first.
  if (g_handle == nullptr || VRKPLAYER_GetDuration(g_handle, &ms) != 0) {
    PLAYER_VP_LOG(-1, "GetLen Error - End\n");
    return 0;
  }
  *out = static_cast<int>(static_cast<uint32_t>(ms));
  return 1;
}

int PLAYER_VP_GetPos(int* out) {
  int64_t ms = 0;
  // *out is left alone on failure here too, but the result is the reverse of PLAYER_VP_GetLen's: 0
  // is success.
  if (g_handle == nullptr || VRKPLAYER_GetPlayPos(g_handle, &ms) != 0) {
    PLAYER_VP_LOG(-1, "GetPos Error - End\n");
    return 1;
  }
  *out = static_cast<int>(static_cast<uint32_t>(ms));
  return 0;
}

int PLAYER_VP_Zoom(const CORMIRA_ZOOM& z) {
  PLAYER_VP_LOG(0, "PLAYER_VP_Zoom. step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,lw:%d,lh:%d\n", z.zoomStep, z.pip,
                z.x, z.y, z.sw, z.sh, z.dw, z.dh, z.lw, z.lh);
  if (!Handle()) return 1;
  VRKPLAYER_ZOOM_RECT rect = {0, 0, 0, 0};
  // Only the origin and lw by lh reach the player; the other sizes are just logged. A step of 0 or
  // less sends the all-zero rectangle.
  if (z.zoomStep > 0) rect = {z.x, z.y, z.lw, z.lh};
  VRKPLAYER_Zoom(g_handle, &rect);
  return 1;
}

int PLAYER_VP_Capture(const char* path, int value) {
  if (!Handle()) return -1;
  return VRKPLAYER_Capture(g_handle, path, value);
}

void PLAYER_VP_GetThumbnail(const void* request, int length) {
  if (request == nullptr || length != PLAYER_VP_THUMB_REQUEST) {
    PLAYER_VP_LOG(-1, "PLAYER_VP_GetThumbnail: Invalid argsize (%d)\n", length);
    return;
  }
  if (!Handle()) return;
  uint8_t frame[PLAYER_VP_THUMB_REQUEST];
  // Works on a copy, because the request is const and the flag byte has to be set. The exact
  // length check above keeps this read within the request.
  std::memcpy(frame, request, sizeof frame);
  frame[PLAYER_VP_THUMB_FLAG] = 1;
  VRKPLAYER_ExtractFrame(g_handle, frame);
}

// Below a count of 2 one file is asked about and each of its video tracks is a channel; otherwise
// each channel is a file of its own and its first track counts. The arrays need room for four
// values. On failure some widths and heights may already be written, but *channels and *total are
// not.
int PLAYER_VP_GetInfo(int count, int* channels, int* widths, int* heights, int* total) {
  if (!Handle()) return 0;
  VRKPLAYER_MEDIA_INFO info;
  if (count < 2) {
    if (VRKPLAYER_GetMediaInfo(g_handle, 0, &info) != 0) return 0;
    int n = info.videoTracks < 0 ? 0 : info.videoTracks > 4 ? 4 : info.videoTracks;
    for (int t = 0; t < n; ++t) {
      widths[t] = info.track[t].width;
      heights[t] = info.track[t].height;
    }
    *total = info.durationMs;
    *channels = n;
    return 1;
  }
  const int n = count > 4 ? 4 : count;
  uint32_t shortest = 0x7FFFFFFF;
  for (int i = 0; i < n; ++i) {
    if (VRKPLAYER_GetMediaInfo(g_handle, i, &info) != 0) return 0;
    widths[i] = info.track[0].width;
    heights[i] = info.track[0].height;
    // The total is the shortest duration, audio included: videos of 60000 and 58000 with audio of
    // 57900 give 57900. As unsigned, a duration of -1 becomes 4294967295 and is never picked.
    shortest = std::min(shortest, static_cast<uint32_t>(info.track[0].durationMs));
    if (info.hasAudio != 0) shortest = std::min(shortest, static_cast<uint32_t>(info.audioDurationMs));
  }
  *total = static_cast<int>(shortest);
  *channels = n;
  return 1;
}

void PLAYER_VP_Cb(VRKPLAYER_HANDLE, void*, int, int event, int64_t value) {
  switch (event) {
    case VRK_EVT_NONE:
      PLAYER_VP_LOG(3, "CB - VRK_EVT_NONE\n");
      break;
    case VRK_EVT_START:
      PLAYER_VP_LOG(0, "CB - VRK_EVT_START\n");
      PlayerVRCommand(IPC_MSG_ID_CORMIRA_CB_START);
      break;
    case VRK_EVT_STOP:
      PLAYER_VP_LOG(0, "CB - VRK_EVT_STOP\n");
      break;
    case VRK_EVT_EOS:
      PLAYER_VP_LOG(0, "CB - VRK_EVT_EOS\n");
      PlayerVRCommand(IPC_MSG_ID_CORMIRA_CB_EOS);
      break;
    case VRK_EVT_POS:
      PLAYER_VP_LOG(0, "CB - VRK_EVT_POS\n");
      // Goes out without a payload, whereas VRK_EVT_ERR sends the same id with a four-byte code.
      PlayerVRCommand(IPC_MSG_ID_CORMIRA_PLAYUPDATE);
      break;
    case VRK_EVT_DFLOW:
      PLAYER_VP_LOG(0, "CB - VRK_EVT_DFLOW\n");
      break;
    case VRK_EVT_ERR: {
      PLAYER_VP_LOG(0, "CB - VRK_EVT_ERR\n");
      // The error's code goes along: a failed play, not a position report.
      int32_t code = value != 0 ? static_cast<int32_t>(value) : -1;
      PlayerVRCommand(IPC_MSG_ID_CORMIRA_PLAYUPDATE, &code, sizeof code);
      break;
    }
    default:
      PLAYER_VP_LOG(-1, "CB - Unknown event : %x\n", event);
      break;
  }
}

// Takes the data and does nothing with it.
void PLAYER_VP_RawCallback(void*, int) {}
