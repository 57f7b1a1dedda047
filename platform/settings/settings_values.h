// What the stored levels stand for: the values the derived getters answer.
// Data only; settings_values.cpp reads these tables and nothing else.
#pragma once
#include <cstdint>

namespace bb::settings {

// Recording definition (row RecDefinition): drive front, drive rear, park
// front, park rear, bit/s. The fixed file sizes below are sized for the
// highest of them.
constexpr int32_t kBitrates[3][4] = {
    {4000000, 3000000, 4000000, 3000000},
    {6000000, 4000000, 6000000, 4000000},
    {7000000, 5000000, 7000000, 5000000},
};

// Fixed file sizes in bytes by the number of cameras in a file (index 1-4):
// drive, event, park, user, JPEG, park event.
constexpr int32_t kFixedSizes[5][6] = {
    {0, 0, 0, 0, 0, 0},
    {103219200, 51609600, 51609600, 51609600, 524288, 51609600},
    {103219200, 51609600, 51609600, 51609600, 524288, 51609600},
    {189235200, 94617600, 94617600, 94617600, 524288, 94617600},
    {252313600, 126156800, 126156800, 126156800, 524288, 126156800},
};

// SD allocation (row MemoryAssign): percent for drive, park, event, manual.
constexpr int32_t kRatios[3][4] = {
    {60, 20, 20, 0},  // driving priority
    {30, 50, 20, 0},  // parking priority
    {40, 20, 40, 0},  // event priority
};
constexpr int32_t kManualFiles = 10;

// Capture and encoding sizes: front camera, rear cameras.
constexpr int32_t kFrontSize[2] = {1920, 1080};
constexpr int32_t kRearSize[2] = {1280, 720};
// Frame rates: capture, encode, time-lapse capture, time-lapse encode.
constexpr int32_t kFps[4] = {30, 30, 15, 1};
constexpr int32_t kTimelapsePlayFps = 30;
constexpr int32_t kTimelapseGop = 10;
constexpr int32_t kTimelapsePCount = 9;
// File durations in ms, by fileDuration index: drive, -, pre-event, event,
// -, pre-park, park, pre-manual, manual, pre-park-event, park event. The
// drive, pre-event, event and park lengths come from their rows; these are
// the rest, and the time-lapse lengths (drive and park).
constexpr int32_t kFileDurations[11] = {60000, 0, 10000, 20000, 0, 0, 60000, 10000, 20000, 10000, 20000};

// Motion detection by sensitivity level (0 off ... 3 high): two parameters.
constexpr int32_t kMotionParams[4][2] = {{0, 0}, {10, 10}, {6, 10}, {3, 10}};

// G-sensor triggers in counts of 1/256 g by level (0 off ... 3 high).
constexpr int kGsensorDrive[4] = {0, 512, 384, 256};
constexpr int kGsensorPark[4] = {0, 384, 256, 128};

// Low-voltage cut-off in volts by level, 12 V and 24 V systems.
constexpr float kCutoff12[4] = {11.7f, 11.9f, 12.1f, 12.3f};
constexpr float kCutoff24[4] = {23.7f, 23.9f, 24.1f, 24.3f};

// Park recording limit in ms by level; the last (always on) has none.
constexpr int32_t kParkOffTimes[5] = {21600000, 43200000, 86400000, 172800000, 0};

// Temperature rules: power on, power off, display on, display off, clock
// down, clock up (degrees C), then three waits in ms.
constexpr int32_t kHighTemp[9] = {60, 95, 65, 70, 80, 75, 60000, 60000, 60000};

// Speaker: the stored level (off / normal / high) and the phone's test
// levels 0-5, as driver volumes 0-100.
constexpr int kSpeakerByLevel[3] = {0, 60, 100};
constexpr int kSpeakerTest[6] = {0, 20, 40, 60, 80, 100};
constexpr int kSpeakerMax = 100;
constexpr int kMicByLevel[3] = {40, 70, 100};
constexpr int kBrightnessByLevel[3] = {30, 60, 100};
// Screen off after, ms (0: always on).
constexpr int kLcdOffTimes[4] = {0, 10000, 30000, 60000};

// Driver-assistance alarms by kind 1-5: 1 voice, 2 ring, 3 ring and voice.
constexpr int kAdasAudio[5] = {1, 1, 1, 1, 1};
constexpr int kAdasDisplay[5] = {1, 1, 1, 1, 1};
constexpr int kAdasLed[5] = {1, 1, 1, 1, 1};

// Time zones: offsets from UTC in seconds, the list the time-zone setting
// indexes.
constexpr int kTimeZones[39] = {
    -43200, -39600, -36000, -34200, -32400, -28800, -25200, -21600, -18000, -16200,
    -14400, -12600, -10800, -7200,  -3600,  0,      3600,   7200,   10800,  12600,
    14400,  16200,  18000,  19800,  20700,  21600,  23400,  25200,  28800,  31500,
    32400,  34200,  36000,  37800,  39600,  43200,  45900,  46800,  50400,
};

// Screen picture geometry.
constexpr int kScreenW = 480;
constexpr int kScreenH = 320;

}  // namespace bb::settings
