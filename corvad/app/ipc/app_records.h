// Records that stay inside corvad, and the three records that the state
// machine shares with the interface thread, each beside the lock that
// guards it: corvad's status CORVAD_INFO, its copy of the recording
// configuration CORREX_INFO, and the stored stream description.
//
// A single field is one aligned word, written by one thread and read by
// others without the lock. Whoever changes more than one field at a time
// (the status refresh, a record's reset at a run's start, a recorder
// report's whole copy) holds the record's lock while it writes, and
// whoever reads the record whole (an answer, a relayed record, a recorder
// command) takes a snapshot under it, so that nothing mixes two updates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "records/correx_info.h"
#include "records/corvad_info.h"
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

// corvad's status record, rebuilt every second by AppInfoUpdate.
CORVAD_INFO* GetBlackBoxAppInfo();
std::mutex& AppInfoMutex();

// corvad's copy of the recording configuration, sent whole with every
// recorder command and overwritten by the recorder's reports.
CORREX_INFO* AppGetRecordInfo();
std::mutex& AppRecordInfoMutex();

// The stored stream description (written by the interface thread).
NETWORK_STREAM_INFO* AppGetStreamInfo();
std::mutex& AppStreamInfoMutex();

// Copies of the whole records, each taken under its lock.
CORVAD_INFO AppInfoSnapshot();
CORREX_INFO AppRecordInfoSnapshot();
NETWORK_STREAM_INFO AppStreamInfoSnapshot();
