// The recording pipeline: per video channel a camera, an H.264 encoder and
// the recordings of that channel on the cards; one microphone whose sound
// goes into every recording; the sensor samples; JPEG snapshots and
// thumbnails. The recorder drives it through these calls and answers its
// callbacks.
//
// Every call takes the handle first and returns 0 for success and a
// negative result for failure.
//
// Files. A recording is one AVI file per channel (see avi_writer.h). Its
// name comes from the card's name callback (a board path such as
// "/mnt/mmc/INF/20230704_093015_INF_1.tmp"); the pipeline writes it, tells
// the file-opened callback, and hands every file it closes to the done
// callback with its kind, channel and a bad-file flag. Channels are 0-based
// at the calls of this interface and 1-based (front = 1) at the name, done,
// file-opened and JPEG callbacks.
//
// Status (VRKBB_SetStatus): 1 drive recording, 16 ready (the cameras run
// and keep the pre-event seconds, no file is written), 4 park: with park
// time-lapse configured the time-lapse recording, else one park event file
// (pre-park and park seconds) after which the pipeline is ready again;
// 2 event and 8 manual start an event file of that kind (pre-event and
// event seconds) next to whatever runs. A drive or time-lapse file closes
// when its duration is reached and the next one opens at the same picture
// (its first picture is a key picture), so nothing is lost between files.
//
// Threads. In normal operation the pipeline runs on its own threads: one
// that captures, encodes and writes, one that finishes closed files and
// encodes JPEGs. The callbacks run on those threads, never while the
// pipeline holds a lock, so a callback may call back into the pipeline
// (VRKBB_CaptureJpegCustom from the file-opened callback, for one); only
// VRKBB_Stop and VRKBB_Deinit must not be called from a callback.
//
// Memory. What waits in memory is bounded whatever the configuration
// asks: the pre-event seconds by size as well as by time; sensor samples
// and thumbnails are refused (VRKBB_ERR_STATE, or the thumbnail callback
// without a JPEG) while too many wait for the pipeline's threads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/yuv_frame.h"

typedef struct VRKBB_PIPELINE* VRKBB_HANDLE;

enum {
  VRKBB_MAX_VIDEO = 4,
  VRKBB_MAX_CARDS = 2,
  VRKBB_PATH_MAX = 256,
};

// Results besides 0.
enum {
  VRKBB_ERR_PARAM = -1,     // a bad handle or argument
  VRKBB_ERR_STATE = -2,     // not allowed in the pipeline's state
  VRKBB_ERR_DEVICE = -3,    // an encoder or file could not be set up
  VRKBB_ERR_CARD = -4,      // the card check refused the card
  VRKBB_ERR_NONAME = -5,    // the name callback gave no name
};

// Status words and recording kinds.
enum {
  VRKBB_STATUS_DRIVE = 1,
  VRKBB_STATUS_EVENT = 2,
  VRKBB_STATUS_PARK = 4,
  VRKBB_STATUS_MANUAL = 8,
  VRKBB_STATUS_READY = 16,
  VRKBB_START_LIVE = 64,  // start type: cameras and stream only
};

// JPEG kinds of VRKBB_CaptureJpeg.
enum { VRKBB_JPEG_EVENT = 2, VRKBB_JPEG_PARK = 4, VRKBB_JPEG_USER = 8 };

// Stop codes the pipeline reports through the stop callback.
enum {
  VRKBB_STOP_OK = 1,          // the pipeline keeps up again after drops
  VRKBB_STOP_FRAME_DROP = 67, // pictures were dropped: the encoder fell behind
  VRKBB_STOP_WRITE = 96,      // a recording could not be written
  VRKBB_STOP_CARD = 99,       // the card check failed
};

// ---- callbacks ------------------------------------------------------------

// File name for a new recording of kind (1, 2, 4, 8) on channel (1-based):
// writes a board path into out and returns 0; anything else, or an empty
// name, means no file.
typedef int (*VRKBB_NAME_CB)(void* manager, int channel, int kind, char* out, size_t size);
// A recording was closed. bad 0: good; VRKBB_DONE_UNFINISHED: it holds
// pictures but could not be finished (index or trailer not written), kept
// under its temporary name for repair; other values above 0: too short (2:
// shorter than the event's pre-event time), to be removed; below 0: the
// size limit cut it (complete).
enum { VRKBB_DONE_UNFINISHED = 3 };
typedef void (*VRKBB_DONE_CB)(void* manager, int kind, const char* path, int channel, int bad);
// A recording was opened (its file exists with the headers written).
typedef void (*VRKBB_OPENED_CB)(void* manager, int kind, const char* path, int channel);
// File name for a JPEG of kind (2, 4, 8), and the JPEG written.
typedef int (*VRKBB_JPEG_NAME_CB)(void* manager, int channel, int kind, char* out, size_t size);
typedef void (*VRKBB_JPEG_DONE_CB)(void* manager, int kind, const char* path, int channel);
// Card check, at every start: 0 lets the card record.
typedef int (*VRKBB_CARD_CHECK_CB)(void* manager);
// Stop and error reports (codes above).
typedef void (*VRKBB_STOP_CB)(int code, const char* text);

// Per picture of a channel with text overlay on: draw into frame.
typedef void (*VRKBB_TEXT_OVERLAY_CB)(YUV_FRAME* frame, int rear, int channel, int width, int height);
// With the pipeline's own font: the text of the line to draw (at most size
// - 1 characters).
typedef int (*VRKBB_FONT_TEXT_CB)(char* out, int size, int rear);
// In image-tuning debug mode: draw the tuning text into the frame.
typedef void (*VRKBB_ISP_DEBUG_CB)(YUV_FRAME* frame, const char* text, int width, int height);

// Motion detection result of a channel (0-based): value 0-100, the share of
// the picture that changed.
typedef void (*VRKBB_MOTION_CB)(int channel, int value);
// Driver-assistance results; the engine's inner working is outside this
// pipeline, which only passes what the engine gives.
typedef void (*VRKBB_ADAS_VALUE_CB)(int channel, int value);
struct VRKBB_ADAS_CONFIG {
  int32_t speedValid;
  int32_t speed;
  int32_t enable;
  int32_t mark;
};
struct VRKBB_ADAS_RESULT {
  int32_t channel;
  int32_t valid;
  int32_t ldws;   // 1 left, 2 right
  int32_t fcws;
  int32_t fvsa;
  int32_t tlds;   // 1 red, 2 green
  int32_t rcws;
  int32_t processMs;
};
// result nullptr: the engine asks for its configuration (fill config and
// return 1 with enable 1 to analyse this picture; 0 or enable 0 and it
// gives no result for it). header (VRKBB_ADAS_HEADER_SIZE bytes) comes with
// every call: bytes 0-7 the analysed picture's media time in ms (int64),
// bytes 10-13 the speed in km/h the engine was given (int32, -1 none).
enum { VRKBB_ADAS_HEADER_SIZE = 32 };
typedef int (*VRKBB_ADAS_CB)(int channel, VRKBB_ADAS_CONFIG* config, const uint8_t* header,
                             const VRKBB_ADAS_RESULT* result);
// The engine's set-up (given with the media set-up). Its warnings run while
// any of ldws, fcws, third or rcws is on, or while the lane or stop-and-go
// analysis of VRKBB_AdasControl runs; then at each analysed picture it
// asks the front channel (and channel 1 with rcws on) for its
// configuration and gives one result each. The simulated pipeline's engine
// plays the board's scenario (adas_script.h) instead of looking at the
// pictures.
struct VRKBB_ADAS_SETUP {
  char model[16];
  int32_t wdr;
  int32_t vertical;        // region offsets
  int32_t horizontal;
  int32_t ldws, fcws, third, rcws;
  int32_t sensitivityLeft, sensitivityRight;
  int32_t mode;            // 1, or 2 with stop-and-go tuning
  int32_t values[6];       // passed through to the engine
  int32_t ldwsSpeed, fcwsSpeed, rcwsSpeed;  // km/h
};
// Captured sound while peeking is on.
typedef void (*VRKBB_AUDIO_CB)(const uint8_t* pcm, size_t size);
// A custom JPEG (thumbnail): jpeg nullptr and size 0 when it failed.
typedef void (*VRKBB_CUSTOM_JPEG_CB)(const char* tag, const uint8_t* jpeg, size_t size);

// Entries of the recorder that the pipeline calls by name.
struct VRKBB_HOOKS {
  void (*errorReport)(int type);            // the pipeline cannot go on
  void (*requestTimelapseNextFile)();       // a time-lapse file ended without seamless switching
  void (*sendRecordUpdate)();               // a long pipeline operation is still running
  void (*startDiskManager)();
  void (*stopDiskManager)();
  void (*netPost)(int result);
  void (*setSDFileOpenError)();
  int (*adasDebugText)(char* out, int size, int channel);
};

// ---- set-up ----------------------------------------------------------------

struct VRKBB_INIT_PARAM {
  int videoCount;  // 1-4
  int audio;       // 1: a microphone
  VRKBB_HOOKS hooks;
};

struct VRKBB_VIDEO_PARAM {
  int enable;
  int channel;             // 0 front
  int deviceIndex;
  char device[32];         // "/dev/video0"
  int width;               // capture and encoding size
  int height;
  int driveBitrate;        // bits per second
  int parkBitrate;
  int driveCaptureRate;    // pictures a second from the camera
  int parkCaptureRate;
  int driveEncodeRate;     // pictures a second into the file (at most the capture rate)
  int parkEncodeRate;
  int gop;                 // pictures from key picture to key picture (0: one second)
  int pCount;
  int encoderValues[5];    // passed through
  int userData;            // sensor samples into this channel's recordings
  int motionDetect;
  int mdParam1;
  int mdParam2;
  int rawCallback;
  int textOverlay;         // call textOverlay for every picture
  int jpeg;                // JPEG snapshots of this channel
  int eventJpeg;
  int userJpeg;
  int jpegText;
  int wifi;
  int adas[9];
  int rawDebug;
  char captureFormat[8];   // "NV21"
  char encoder[8];         // "H264"
  int previewWidth;
  int previewHeight;
  uint32_t* statusWord;    // running count of pictures encoded on this channel
  VRKBB_TEXT_OVERLAY_CB textOverlay_cb;
  VRKBB_ISP_DEBUG_CB ispDebug_cb;
  VRKBB_MOTION_CB motion_cb;
  VRKBB_ADAS_CB adas_cb;
  VRKBB_ADAS_VALUE_CB raw_cb;
  VRKBB_ADAS_VALUE_CB stopngo_cb;
};

struct VRKBB_AUDIO_PARAM {
  int enable;
  char device[32];         // "default"
  int sampleRate;          // 16000
  int bits;                // 16
  int channels;            // 1 or 2
  int frameCount;          // samples a block (2400)
  int volume;              // 0-100
  int mute;
  VRKBB_AUDIO_CB dump_cb;  // peeked sound
};

struct VRKBB_FONT_PARAM {
  int enable;              // 1: the pipeline draws the overlay line itself
  char file[128];          // font file (board path)
  int size;                // pixel size
  int x;
  int y;
  int direct;
  VRKBB_FONT_TEXT_CB text_cb;
};

struct VRKBB_MEDIA_PARAM {
  int videoCount;
  VRKBB_VIDEO_PARAM video[VRKBB_MAX_VIDEO];
  VRKBB_AUDIO_PARAM audio;
  int userDataRate;        // samples a second (20)
  VRKBB_FONT_PARAM font;
  uint32_t* generalStatus; // running count of seconds recorded
  VRKBB_ADAS_SETUP adas;
  // Image-tuning debug: a mode other than 0 draws the driver-assistance
  // debug line (hooks.adasDebugText) under the overlay of the front
  // picture; the OPD test file ("" none) is handed to the image processor.
  int ispDebugMode;
  char opdPath[128];
  int codecClock;          // the video codec's clock, 0 for its default
  int codecTrick;
};

struct VRKBB_TIMELAPSE {
  int enable;
  int captureRate;         // pictures a second taken
  int playRate;            // pictures a second in the file
  int gop;
  int pCount;
  int durationMs;          // time taken per file
};

struct VRKBB_CARD_PARAM {
  int enable;
  int noOverwrite;
  int deleteShortDrive;    // 1: a drive file under a second is removed
  char name[8];            // "SD-1"
  char maker[8];
  int recordTypes;         // bits 1 drive, 2 event, 4 park, 8 manual
  int startType;           // 1 drive, 4 park, 16 ready (motion park), 64 live
  int driveMs;
  int preEventMs;
  int eventMs;
  int preParkMs;
  int parkMs;
  int preUserMs;
  int userMs;
  int marginMs;
  int syncFlush;           // 1: sync the recordings to the card every second
  int64_t fileSize[4];     // size limit per kind (drive, event, park, manual); 0 none
  VRKBB_TIMELAPSE driveTimelapse;
  VRKBB_TIMELAPSE parkTimelapse;
  int parkControl;
  int motionUse;
  void* manager;           // handed back to the callbacks
  VRKBB_NAME_CB name_cb;
  VRKBB_DONE_CB done_cb;
  VRKBB_JPEG_NAME_CB jpegName_cb;
  VRKBB_JPEG_DONE_CB jpegDone_cb;
  VRKBB_OPENED_CB opened_cb;
  VRKBB_CARD_CHECK_CB cardCheck_cb;
  VRKBB_STOP_CB stop_cb;
};

struct VRKBB_START_PARAM {
  VRKBB_CARD_PARAM card[VRKBB_MAX_CARDS];
};

// One display window per channel.
struct VRKBB_DISPLAY_WINDOW {
  int32_t startx, starty, width, height, enable, flip, top, lr, zoom;
};
struct VRKBB_DISPLAY_PARAM {
  VRKBB_DISPLAY_WINDOW window[VRKBB_MAX_VIDEO];
};

// Driver-assistance control: motion detection per channel and the lane and
// stop-and-go analyses.
struct VRKBB_MOTION_CONTROL {
  int32_t enable;
  int32_t threshold;
  int32_t interval;
};
struct VRKBB_ADAS_CONTROL {
  VRKBB_MOTION_CONTROL motion[VRKBB_MAX_VIDEO];
  int32_t ldws;            // 1 on
  int32_t stopngo;         // 1 on
  int32_t analysisWidth;
  int32_t analysisHeight;
  int32_t rate;
  int32_t region[4];
  char weightFile[128];
  int32_t values[16];      // passed through to the engine
};

// Streaming control (command 1 live, 2 recorded file, 3 track, 4 stop).
// The pipeline sends the stream as RTP/H.264 to address:port: a live
// stream the pictures that channel encodes for its recordings (no second
// encoder), from its next key picture; a recorded file the video chunks of
// one video stream (track, 0 the first) of the AVI file at path (or the
// play list's first entry), at the file's own rate, once. Command 3
// changes the camera of a live stream and the track of a recorded file,
// both given in track, at the next key picture. Channels count from 0
// (front). Each start writes the stream's description (SDP) to
// RuntimeDir()/stream.sdp; a stop ends the sending and removes it. On the
// simulated board only loopback addresses are taken.
typedef const char* (*VRKBB_PLAYLIST_CB)(int index);
struct VRKBB_STREAM_CONTROL {
  int32_t command;
  const char* mount;
  int32_t port;
  char interface[16];
  int32_t channel;
  int32_t audio;
  const char* path;
  VRKBB_PLAYLIST_CB playlist;
  int32_t track;
  char address[32];        // IPv4 destination, dotted quad
};
struct VRKBB_STREAM_INFO {
  char address[32];
  int32_t port;
  char mount[16];
  int32_t channel;
  int32_t width;
  int32_t height;
};

// ---- operations -------------------------------------------------------------

int VRKBB_Init(VRKBB_HANDLE* handle, const VRKBB_INIT_PARAM* param);
int VRKBB_Deinit(VRKBB_HANDLE handle);
// In force for the next start; refused while running.
int VRKBB_SetMedia(VRKBB_HANDLE handle, const VRKBB_MEDIA_PARAM* param);
int VRKBB_Start(VRKBB_HANDLE handle, const VRKBB_START_PARAM* param);
// Closes every open file through the done callback before it returns, and
// writes the JPEGs already named (from one more picture); fast leaves out
// the thumbnails still waiting (their callbacks get no picture).
int VRKBB_Stop(VRKBB_HANDLE handle, int fast);
int VRKBB_SetStatus(VRKBB_HANDLE handle, int status);
int VRKBB_SetSeamless(VRKBB_HANDLE handle, int on);
int VRKBB_SetDisplay(VRKBB_HANDLE handle, const VRKBB_DISPLAY_PARAM* param);
int VRKBB_SetDisplayReverse(VRKBB_HANDLE handle, int reverse);
int VRKBB_SetVBitRate(VRKBB_HANDLE handle, int channel, int bitsPerSecond);
int VRKBB_SetISP(VRKBB_HANDLE handle, const char* path, const char* tuningText);
// A 72-byte sensor sample (stream 0), stored in the open recordings and
// the pre-event seconds at the moment it arrives.
int VRKBB_PutData(VRKBB_HANDLE handle, int stream, const void* data, size_t size);
int VRKBB_CaptureJpeg(VRKBB_HANDLE handle, int kind);
int VRKBB_CaptureJpegCustom(VRKBB_HANDLE handle, int channel, int width, int height, int quality,
                            size_t maxBytes, const char* tag, VRKBB_CUSTOM_JPEG_CB cb);
int VRKBB_AdasControl(VRKBB_HANDLE handle, const VRKBB_ADAS_CONTROL* control);
// Refused (VRKBB_ERR_PARAM) when the region would leave the picture.
int VRKBB_AdasSetProperty(VRKBB_HANDLE handle, int channel, int vertical, int horizontal, int save,
                          int display);
int VRKBB_StreamingControl(VRKBB_HANDLE handle, const VRKBB_STREAM_CONTROL* control);
int VRKBB_StreamingGetInfo(VRKBB_HANDLE handle, VRKBB_STREAM_INFO* info);
int VRKBB_Pause(VRKBB_HANDLE handle);
int VRKBB_Resume(VRKBB_HANDLE handle);
// cb nullptr ends peeking.
int VRKBB_PeekAudio(VRKBB_HANDLE handle, VRKBB_AUDIO_CB cb);
