// Shared by the media layer's own files: its state, the pipeline handle,
// the channels' picture sizes and rates, the pipeline's set-up and the
// image-tuning choice.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/record_media.h"
#include "media/vrkbb.h"
#include "records/correx_info.h"

// The layer's state, under mu.
struct VvrState {
  std::mutex mu;
  VRKBB_HANDLE handle = nullptr;
  int channels = 1;
  bool running = false;
  bool lowMemory = false;
  char audioDump[65] = {0};
  void (*audioDumpDone)(const char* name) = nullptr;
  std::string isp[4];
  bool ispRead = false;
  int ispWdr = -1;
  int mdParam1[4] = {0, 0, 0, 0};
  int mdParam2[4] = {0, 0, 0, 0};
  int32_t driveBitrate[4] = {0, 0, 0, 0};
  int32_t parkBitrate[4] = {0, 0, 0, 0};
  VRKBB_DISPLAY_PARAM display{};  // the windows as the record sets them
  bool displayOff = false;
  int stop67 = 0;
  int startKind = 0;
  int startType = 0;  // the pipeline's start type of the running recording
  VRKBB_ADAS_CONTROL adas{};
};

VvrState& Vvr();
// The pipeline (nullptr before RECORD_VVR_Init), taken under the lock.
VRKBB_HANDLE VvrHandle();
// Set by a fast stop, cleared at every start; read without the lock by the
// pipeline's threads.
extern std::atomic<bool> g_vvrFastStop;

// The video channels of a record: the front camera and each rear one.
inline int VvrChannelCount(const CORREX_INFO& i) {
  return 1 + (i.rearConnect[0] ? 1 : 0) + (i.rearConnect[1] ? 1 : 0) + (i.rearConnect[2] ? 1 : 0);
}

// Resolution classes: sizes and the index of each class's name in
// "UHD", "QHD", "SFHD", "FHD", "HD", "D1".
struct VvrResClass {
  int width, height, nameIndex;
};
constexpr VvrResClass kVvrClasses[6] = {{1920, 1080, 3}, {1280, 720, 4}, {720, 480, 5},
                                        {2560, 1440, 1}, {3840, 2160, 0}, {2304, 1296, 2}};

// The picture size of a channel: the record's encoding size of the mode,
// else its capture size, else the size of the camera's class. False when
// the channel has none.
bool VvrChannelSize(const CORREX_INFO& i, int ch, bool park, int* w, int* h);

// A rate of the record, or fallback when the record gives 0.
inline int VvrRate(uint8_t r, int fallback) { return r > 0 ? r : fallback; }

// The pipeline's media set-up from the record, for a drive or park
// recording.
VRKBB_MEDIA_PARAM VvrBuildMedia(const CORREX_INFO& i, bool park);
// The recording parameters of one card (0 or 1) for a start: the record
// types it takes, durations, time-lapse and the file callbacks.
void VvrFillCard(VRKBB_CARD_PARAM* c, int card, const CORREX_INFO& i, const RECORD_VVR_START_PARAM& p, int types,
                 int startType);

// The driver-assistance link (record_media_adas.cpp): the engine's set-up
// and, for the overlay's debug line, a copy of the result table and the
// forced speed, taken under the link's lock.
struct VvrAdasEntry {
  int32_t active, ldws, fcws, fvsa, tlds, rcws, processMs;
  int64_t lastMs;
};
struct VvrAdasView {
  char model[16];
  VvrAdasEntry entry[2];
  int32_t forcedSpeed;  // -1 none
  bool tlds;            // traffic-light detection on
  bool rcws;            // the rear warning on
};
VvrAdasView VvrAdasSnapshot();
// A start begins with no results, no speed and a new media time.
void VvrAdasReset();
VRKBB_ADAS_SETUP VvrAdasSetup();

// The image-tuning type of a recording (time-lapse or not, with night
// vision or not), and the tuning file of a type handed to the pipeline.
int VvrIspType(bool timelapse, bool nightVision);
void VvrSetIsp(int type, int wdr);
