// GPS records that leave corvad's GPS driver: the GPS test record (inside
// every sensor sample and for corvis's GPS screen) and the speed-camera
// alert for display.
#pragma once
#include <cstddef>
#include <cstdint>

struct GPS_SENSITIVITY {
  uint8_t state;        // connection state 0 no data, 1 connected, 2 valid fix
  uint8_t pad1[3];
  float latitude;       // degrees; 0 without a valid fix
  float longitude;
  uint32_t speed;       // km/h
  uint8_t fixType;      // 1 none, 2 2D, 3 3D
  uint8_t pad17[3];
  float hdop;
  int32_t ttff;         // seconds from the last loss of data to the last valid fix
  int32_t satCount;     // satellites in view, at most 30
  int32_t snr[30];      // signal-to-noise per satellite, dB
  int32_t satNum[30];   // satellite number per entry
};
static_assert(sizeof(GPS_SENSITIVITY) == 272, "GPS_SENSITIVITY crosses programs");
static_assert(offsetof(GPS_SENSITIVITY, state) == 0);
static_assert(offsetof(GPS_SENSITIVITY, latitude) == 4);
static_assert(offsetof(GPS_SENSITIVITY, longitude) == 8);
static_assert(offsetof(GPS_SENSITIVITY, speed) == 12);
static_assert(offsetof(GPS_SENSITIVITY, fixType) == 16);
static_assert(offsetof(GPS_SENSITIVITY, hdop) == 20);
static_assert(offsetof(GPS_SENSITIVITY, ttff) == 24);
static_assert(offsetof(GPS_SENSITIVITY, satCount) == 28);
static_assert(offsetof(GPS_SENSITIVITY, snr) == 32);
static_assert(offsetof(GPS_SENSITIVITY, satNum) == 152);

// One speed-camera alert. corvis reads it as five 32-bit words and passes
// words 2 to 5 on to its screens.
struct SPEEDCAM_INFO {
  uint8_t cameraClass;  // 0-6
  uint8_t pad1[3];
  int32_t speedLimit;   // as the database gives it
  int32_t speed;        // vehicle speed, km/h
  int32_t reserved12;
  int32_t distance;     // in the database's distance unit; 0 for mobile and average-speed cameras
};
static_assert(sizeof(SPEEDCAM_INFO) == 20, "SPEEDCAM_INFO crosses programs");
static_assert(offsetof(SPEEDCAM_INFO, cameraClass) == 0);
static_assert(offsetof(SPEEDCAM_INFO, speedLimit) == 4);
static_assert(offsetof(SPEEDCAM_INFO, speed) == 8);
static_assert(offsetof(SPEEDCAM_INFO, reserved12) == 12);
static_assert(offsetof(SPEEDCAM_INFO, distance) == 16);
