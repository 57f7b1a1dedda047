// Records that stay inside corvad, and the process-wide copies of the
// records that corvad exchanges with correx.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "records/correx_info.h"
#include "records/network.h"

// A parsed RMC sentence as the GPS driver hands it to the state machine:
// 65 bytes, packed.
#pragma pack(push, 1)
struct GPS_GPRMC {
  uint8_t hour;           // UTC
  uint8_t minute;
  uint8_t second;
  uint8_t valid;          // 1 for status "A"
  float latitudeRaw;      // ddmm.mmmm as a number
  float latitude;         // degrees, unsigned
  uint8_t north;
  float longitudeRaw;     // dddmm.mmmm as a number
  float longitude;        // degrees, unsigned
  uint8_t east;
  float speed;            // whole km/h (as speedKmh)
  uint8_t day;
  uint8_t month;
  uint8_t year;           // two digits
  float course;           // degrees
  double latitudeSigned;  // negative for south
  double longitudeSigned; // negative for west
  int32_t latitudeDigits;
  int32_t longitudeDigits;
  uint32_t speedKmh;      // 0-255
  int32_t speedKnots;     // truncated
};
#pragma pack(pop)
static_assert(sizeof(GPS_GPRMC) == 65, "GPS_GPRMC is 65 bytes");
static_assert(offsetof(GPS_GPRMC, latitudeRaw) == 4);
static_assert(offsetof(GPS_GPRMC, north) == 12);
static_assert(offsetof(GPS_GPRMC, longitudeRaw) == 13);
static_assert(offsetof(GPS_GPRMC, east) == 21);
static_assert(offsetof(GPS_GPRMC, speed) == 22);
static_assert(offsetof(GPS_GPRMC, day) == 26);
static_assert(offsetof(GPS_GPRMC, course) == 29);
static_assert(offsetof(GPS_GPRMC, latitudeSigned) == 33);
static_assert(offsetof(GPS_GPRMC, longitudeSigned) == 41);
static_assert(offsetof(GPS_GPRMC, latitudeDigits) == 49);
static_assert(offsetof(GPS_GPRMC, longitudeDigits) == 53);
static_assert(offsetof(GPS_GPRMC, speedKmh) == 57);
static_assert(offsetof(GPS_GPRMC, speedKnots) == 61);

// corvad's copy of the recording configuration, sent whole with every
// recorder command. Single fields are written without a lock; whole-record
// copies in or out take AppRecordInfoMutex so that a sent record never
// mixes two updates.
CORREX_INFO* AppGetRecordInfo();
std::mutex& AppRecordInfoMutex();

// The stored stream description (written by the interface thread).
NETWORK_STREAM_INFO* AppGetStreamInfo();
std::mutex& AppStreamInfoMutex();
