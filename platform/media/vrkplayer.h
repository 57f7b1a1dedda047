// The media player: plays up to four recorded channels at once on the
// display's video layer, or shows one JPEG picture.
//
// Media. A file per channel (multidec 1: path slot k is channel k, its
// first video track), or one file whose video tracks (00dc, 01dc ...) are
// the channels (multidec 0: slot 0). Files are read by board path through
// libavformat (media_source.h); each channel has a threaded H.264/H.265
// decoder of its own (video_decoder.h) and a thread that shows its pictures
// when they are due.
//
// Clock. Playing runs a clock from 0 at one times real time, held while
// paused. The position never passes the duration (the longest channel);
// reaching it gives the end-of-stream event once, until a seek or a new
// play. Seek is absolute, Forward and Rewind jump from the position; each
// decodes from the key picture at or before the target and shows the
// picture the target falls on.
//
// Display. VRKPLAYER_SetDisplay places a channel's window on the screen
// (display_writer.h). A call with the primary flag begins a new layout:
// every other channel's window is off until it is given again, and the
// zoom is off. Without any layout channel 0 fills the screen. Zoom crops
// the primary channel's source to the rectangle given.
//
// Events reach the callback on the player's own thread, never while the
// player holds a lock, so the callback may call the player: 1 when a play
// starts, 2 when it stops, 3 at the end of the stream, 99 when a channel
// cannot be read or decoded (value: the libav error), after which that
// channel shows nothing more.
//
// Every call returns 0 for success or a negative VRKPLAYER_ERR_*.
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct VRKPLAYER* VRKPLAYER_HANDLE;

enum {
  VRKPLAYER_MAX_TRACK = 4,
  VRKPLAYER_PATH_SIZE = 64,
};

enum {
  VRKPLAYER_ERR_PARAM = -1,         // a bad handle or argument
  VRKPLAYER_ERR_STATE = -2,         // not in this state (no media, not playing)
  VRKPLAYER_ERR_MEDIA = -3,         // a file cannot be read or decoded
  VRKPLAYER_ERR_IO = -4,            // a file cannot be written
  VRKPLAYER_ERR_NOT_SUPPORTED = -5, // nothing in this edition does it
};

enum {
  VRK_EVT_NONE = 0,
  VRK_EVT_START = 1,
  VRK_EVT_STOP = 2,
  VRK_EVT_EOS = 3,
  VRK_EVT_POS = 4,
  VRK_EVT_DFLOW = 64,
  VRK_EVT_ERR = 99,
};

// track: the channel of the event (-1 for the whole player).
typedef void (*VRKPLAYER_CALLBACK)(VRKPLAYER_HANDLE handle, void* user, int track, int event, int64_t value);

struct VRKPLAYER_MEDIA_PARAM {
  char path[VRKPLAYER_MAX_TRACK][VRKPLAYER_PATH_SIZE];  // each ended by a zero byte
  int32_t count;                                     // paths given
  uint8_t reserved260[4];
  int32_t multidec;                                  // 1: a file per channel
  uint8_t picture;                                   // 1: path 0 is a JPEG picture
  uint8_t reserved269[7];
  uint8_t reusedec;
  uint8_t zoomSupport;                               // filled by the player
  uint8_t reserved278[2];
};
static_assert(sizeof(VRKPLAYER_MEDIA_PARAM) == 280);
static_assert(offsetof(VRKPLAYER_MEDIA_PARAM, count) == 256);
static_assert(offsetof(VRKPLAYER_MEDIA_PARAM, multidec) == 264);
static_assert(offsetof(VRKPLAYER_MEDIA_PARAM, picture) == 268);
static_assert(offsetof(VRKPLAYER_MEDIA_PARAM, reusedec) == 276);
static_assert(offsetof(VRKPLAYER_MEDIA_PARAM, zoomSupport) == 277);

struct VRKPLAYER_DISPLAY_PARAM {
  int32_t screenX;       // 0
  int32_t screenW;       // 480
  int32_t screenH;       // 320
  int32_t reserved3[4];
  int32_t x, y, w, h;    // the channel's window
  int32_t zorder;        // higher covers lower
  int32_t enable;
  int32_t reserved13;
  int32_t flags;         // 0
  int32_t channel;
};
static_assert(sizeof(VRKPLAYER_DISPLAY_PARAM) == 64);
static_assert(offsetof(VRKPLAYER_DISPLAY_PARAM, x) == 28);
static_assert(offsetof(VRKPLAYER_DISPLAY_PARAM, zorder) == 44);
static_assert(offsetof(VRKPLAYER_DISPLAY_PARAM, enable) == 48);
static_assert(offsetof(VRKPLAYER_DISPLAY_PARAM, channel) == 60);

// Zoom: the part of the primary channel's source picture to show; all
// zero shows the whole picture.
struct VRKPLAYER_ZOOM_RECT {
  int32_t x, y, w, h;
};
static_assert(sizeof(VRKPLAYER_ZOOM_RECT) == 16);

struct VRKPLAYER_TRACK_INFO {
  int32_t width;
  int32_t height;
  uint8_t reserved8[540];
  int32_t durationMs;
  uint8_t reserved552[44];
};
static_assert(sizeof(VRKPLAYER_TRACK_INFO) == 596);
static_assert(offsetof(VRKPLAYER_TRACK_INFO, durationMs) == 548);

// What VRKPLAYER_GetMediaInfo tells of one file.
struct VRKPLAYER_MEDIA_INFO {
  int32_t reserved0;
  int32_t durationMs;        // the longest video track
  int32_t reserved8;
  int32_t hasAudio;          // 1 when audioDurationMs holds the sound's length
  int32_t videoTracks;       // at most 4 are described
  uint8_t reserved20[556];
  int32_t audioDurationMs;
  uint8_t reserved580[20];
  VRKPLAYER_TRACK_INFO track[VRKPLAYER_MAX_TRACK];
};
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, durationMs) == 4);
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, hasAudio) == 12);
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, videoTracks) == 16);
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, audioDurationMs) == 576);
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, track) == 600);
static_assert(offsetof(VRKPLAYER_MEDIA_INFO, track[0].durationMs) == 1148);

// A handle, or nullptr when the player cannot be made.
VRKPLAYER_HANDLE VRKPLAYER_Init(VRKPLAYER_CALLBACK callback, void* user);
int VRKPLAYER_Deinit(VRKPLAYER_HANDLE handle);
// Stops what plays and takes the media: each file is opened and its tracks
// read. VRKPLAYER_ERR_MEDIA when a file cannot be read (no media then).
int VRKPLAYER_SetMedia(VRKPLAYER_HANDLE handle, VRKPLAYER_MEDIA_PARAM* param);
// index: the file (0 with multidec 0).
int VRKPLAYER_GetMediaInfo(VRKPLAYER_HANDLE handle, int index, VRKPLAYER_MEDIA_INFO* info);
int VRKPLAYER_SetDisplay(VRKPLAYER_HANDLE handle, int channel, const VRKPLAYER_DISPLAY_PARAM* param, int primary);
// Plays the media from 0 (again, when it plays).
int VRKPLAYER_Play(VRKPLAYER_HANDLE handle);
// Ends the play: the clock goes back to 0, the layer holds no video.
int VRKPLAYER_Stop(VRKPLAYER_HANDLE handle, int mode);
int VRKPLAYER_Pause(VRKPLAYER_HANDLE handle);
int VRKPLAYER_Resume(VRKPLAYER_HANDLE handle);
// Stops and forgets the media.
int VRKPLAYER_Reset(VRKPLAYER_HANDLE handle);
// mode 1: position in ms from the start (the only mode).
int VRKPLAYER_Seek(VRKPLAYER_HANDLE handle, int mode, int64_t ms);
int VRKPLAYER_Forward(VRKPLAYER_HANDLE handle, int64_t ms);
int VRKPLAYER_Rewind(VRKPLAYER_HANDLE handle, int64_t ms);
int VRKPLAYER_GetDuration(VRKPLAYER_HANDLE handle, int64_t* ms);
int VRKPLAYER_GetPlayPos(VRKPLAYER_HANDLE handle, int64_t* ms);
int VRKPLAYER_Zoom(VRKPLAYER_HANDLE handle, const VRKPLAYER_ZOOM_RECT* rect);
// Writes the shown picture as a JPEG of quality 1-100 at the board path:
// into a new file beside it, then renamed over it. VRKPLAYER_ERR_STATE
// while nothing is shown.
int VRKPLAYER_Capture(VRKPLAYER_HANDLE handle, const char* path, int quality);
// Frames out of a recording: no record of this edition defines one, so
// VRKPLAYER_ERR_NOT_SUPPORTED.
int VRKPLAYER_ExtractFrame(VRKPLAYER_HANDLE handle, void* request);
