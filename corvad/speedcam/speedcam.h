// Speed-camera alert engine: reads a gridded database of cameras and the
// waypoints that lead to them, and on every GPS fix reports the cameras
// ahead of the vehicle with their alert state, most urgent first.
//
// The engine only reads files. A database is opened into one of 255 zone
// contexts; the GPS driver uses zone 0 with the tables left in the file.
// The engine keeps no locks: one thread calls it at a time.
#pragma once
#include <cstddef>
#include <cstdint>

// Input of one lookup: the current GPS fix.
struct SPDCAM_VEHICLE_DATA {
  uint8_t Valid;      // non-zero for a valid fix
  float Latitude;     // degrees, south negative
  float Longitude;    // degrees, west negative
  uint8_t Speed;      // knots; at 7 or below the heading comes from movement
  uint16_t Heading;   // course over ground, degrees clockwise from north
};
using vehicle_data = SPDCAM_VEHICLE_DATA;
static_assert(sizeof(SPDCAM_VEHICLE_DATA) == 16, "vehicle_data is 16 bytes");
static_assert(offsetof(SPDCAM_VEHICLE_DATA, Latitude) == 4, "Latitude at 4");
static_assert(offsetof(SPDCAM_VEHICLE_DATA, Longitude) == 8, "Longitude at 8");
static_assert(offsetof(SPDCAM_VEHICLE_DATA, Speed) == 12, "Speed at 12");
static_assert(offsetof(SPDCAM_VEHICLE_DATA, Heading) == 14, "Heading at 14");

// Camera classes reported in SPDCAM_ALERT::cameraClass.
enum SPDCAM_CLASS : int32_t {
  SPOT_CHECK_FIXED = 0,
  SPOT_CHECK_TEMPORARY = 1,
  MOBILE = 2,
  AVERAGE = 3,
  SPOT_CHECK_REDLIGHT = 4,
  SPOT_CHECK_VARIABLE = 5,
  SPOT_CHECK_REDLIGHT_FIXED = 6,
};

// Warning states of a camera's alert record.
enum SPDCAM_WARNING : int32_t {
  SPDCAM_WARN_APPROACH = 0,      // on the approach (far waypoint)
  SPDCAM_WARN_AHEAD = 1,         // camera ahead, beyond 273 m
  SPDCAM_WARN_NEAR = 2,          // within 273 m
  SPDCAM_WARN_CLOSE = 3,         // within 182 m
  SPDCAM_WARN_OUT = 4,           // out of range or closing; never reported
  SPDCAM_WARN_PASSED = 5,        // camera passed
  SPDCAM_WARN_SECTION = 6,       // inside an average-speed section
  SPDCAM_WARN_NEW = 7,           // new record without a state; never reported
};

// One reported camera (32 bytes).
struct SPDCAM_ALERT {
  uint16_t cameraIndex;
  uint16_t reserved;     // written as 0
  int32_t cameraClass;   // SPDCAM_CLASS
  int32_t cameraType;    // the database's 7-bit camera type
  int32_t speedLimit;
  float latitude;        // the camera point, degrees
  float longitude;
  int32_t warningState;  // SPDCAM_WARNING
  int32_t zero;          // always 0
};
static_assert(sizeof(SPDCAM_ALERT) == 32, "SPDCAM_ALERT is 32 bytes");

constexpr int SPDCAM_MAX_ALERTS = 10;

// The lookup's output buffer: a count and up to ten alerts (324 bytes).
struct SPDCAM_RESULT {
  int32_t count;
  SPDCAM_ALERT alerts[SPDCAM_MAX_ALERTS];
};
static_assert(sizeof(SPDCAM_RESULT) == 324, "the result buffer is 324 bytes");

// Results of SPDCAM_Open.
enum : int32_t {
  SPDCAM_OK = 0,
  SPDCAM_ERR_HEADER_READ = -2,    // header unreadable for the checksum test
  SPDCAM_ERR_LENGTH = -3,         // length field does not match the counts
  SPDCAM_ERR_READ = -4,           // a word inside the declared length is missing
  SPDCAM_ERR_CHECKSUM = -5,       // the checksum is not 0
  SPDCAM_ERR_OPEN = -6,           // the file cannot be opened
  SPDCAM_ERR_HEADER_REREAD = -7,  // header unreadable the second time
  SPDCAM_ERR_GEOMETRY = -8,       // grid, units or counts unusable (would divide by 0)
  SPDCAM_ERR_ZONE = -9,           // zone number outside 0-254
  SPDCAM_ERR_MEMORY = -10,        // in-memory tables cannot be allocated or read
};

constexpr int SPDCAM_ZONES = 255;
constexpr int SPDCAM_KEY_LEN = 10;
constexpr int SPDCAM_FLAG_IN_MEMORY = 0x01;

// Opens the database at path into zone (0-254). key: 10 key bytes (may be
// null: all zero); it and the first extraLen bytes of extra replace the
// zone's key only when extraLen is above 0. flags bit 0 loads both tables
// into memory. An open zone is closed first. Returns 0 or an error above.
int32_t SPDCAM_Open(const char* path, const uint8_t* key, int flags, uint8_t zone,
                    const void* extra, int extraLen);

// SPDCAM_Open without extra key bytes.
int32_t speedcamera_open(const char* path, const uint8_t* key, int flags, uint8_t zone);

// Closes the zone and releases its file, tables and database id.
void SPDCAM_Close(uint8_t zone);

// Runs the per-fix search for v and fills result (an SPDCAM_RESULT) with the
// cameras to announce. Returns 0, or -1 when the zone is not open (result is
// then not written).
int32_t SPDCAM_Lookup(const SPDCAM_VEHICLE_DATA* v, void* result, uint8_t zone);

// The zone's database id (0 while closed); also printed.
uint32_t GetDatabaseId(uint8_t zone);
