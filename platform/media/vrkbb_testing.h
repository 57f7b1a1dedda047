// Test controls of the recording pipeline.
//
// A ManualMediaClock makes every pipeline created while it exists run
// without threads of its own: media time moves only by VRKBB_TestAdvance,
// which captures, encodes and writes everything due in the span on the
// calling thread and then finishes the closed files and JPEGs, so a test
// sees every callback before Advance returns. VRKBB_Stop works the same way
// on such a pipeline. The wall clock the pictures show is the board's at
// the start plus the media time.
//
// The camera size switch: with BB_SIM_CAMERA_SIZE=WxH in the environment
// (even numbers, 16 to 4096) every camera captures at that size whatever
// the configuration says, so tests and the demo can record small pictures.
#pragma once
#include <cstdint>

#include "media/vrkbb.h"

namespace bb::media::testing {

class ManualMediaClock {
 public:
  ManualMediaClock();
  ~ManualMediaClock();
  ManualMediaClock(const ManualMediaClock&) = delete;
  ManualMediaClock& operator=(const ManualMediaClock&) = delete;
};

}  // namespace bb::media::testing

// Moves a manual-clock pipeline on by ms.
int VRKBB_TestAdvance(VRKBB_HANDLE handle, int64_t ms);
// Media time in microseconds since the start.
int64_t VRKBB_TestNowUs(VRKBB_HANDLE handle);
// The camera of channel sees motion of value (0-100): reported through the
// motion callback when motion detection is on for the channel.
int VRKBB_TestMotion(VRKBB_HANDLE handle, int channel, int value);
// The driver-assistance engine gives a result on result.channel.
int VRKBB_TestAdasResult(VRKBB_HANDLE handle, const VRKBB_ADAS_RESULT* result);
// What the pipeline was last told.
int VRKBB_TestGetDisplay(VRKBB_HANDLE handle, VRKBB_DISPLAY_PARAM* out, int* reverse);
int VRKBB_TestGetIsp(VRKBB_HANDLE handle, char* path, size_t pathSize);
int VRKBB_TestGetStatus(VRKBB_HANDLE handle);
int VRKBB_TestGetBitrate(VRKBB_HANDLE handle, int channel);
int VRKBB_TestGetAdasControl(VRKBB_HANDLE handle, VRKBB_ADAS_CONTROL* out);
int VRKBB_TestGetStream(VRKBB_HANDLE handle, VRKBB_STREAM_CONTROL* out);
// Pictures the current stream has sent.
int64_t VRKBB_TestStreamSent(VRKBB_HANDLE handle);
// The capture size a channel runs at (after the size switch).
int VRKBB_TestGetCaptureSize(VRKBB_HANDLE handle, int channel, int* width, int* height);
// What a channel keeps of the pre-event seconds: packets and bytes, and
// whether the first is a key picture.
int VRKBB_TestGetPreEvent(VRKBB_HANDLE handle, int channel, size_t* packets, size_t* bytes, bool* keyFirst);
