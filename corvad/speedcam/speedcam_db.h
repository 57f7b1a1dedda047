// Database file layer of the speed-camera engine: the header, the camera and
// waypoint records, the zone contexts and the record access with its
// one-record caches. Every index that comes from the file is checked
// against the table it points into before it is used.
#pragma once
#include <cstdint>
#include <cstdio>

#include "speedcam/speedcam.h"

namespace spdcam {

constexpr uint32_t kNoWaypoint = 0x3FFFF;   // "none" in every 18-bit link
constexpr uint16_t kNoCamera = 0xFFFF;
constexpr uint32_t kHeaderSize = 56;
constexpr uint32_t kCameraSize = 4;
constexpr uint32_t kWaypointSize = 12;

// The 56-byte header as stored (little-endian).
struct DbHeader {
  uint32_t length;
  uint32_t databaseId;
  uint8_t reserved[12];
  uint16_t latCellSize;
  uint16_t lonCellSize;
  int32_t minLat;
  int32_t minLon;
  int32_t bandCount;   // R
  int32_t rowStride;   // S: a band holds S - 1 cells
  int32_t maxLat;      // inclusive
  int32_t maxLon;      // inclusive
  uint16_t unitsPerMinute;
  uint16_t cameraCount;
  uint32_t waypointCount;
};

DbHeader ParseHeader(const uint8_t raw[kHeaderSize]);
void SerializeHeader(const DbHeader& h, uint8_t raw[kHeaderSize]);

// A camera record: one little-endian u32.
struct CameraRec {
  uint32_t raw = 0;
  uint32_t FirstWaypoint() const { return raw & 0x3FFFF; }
  uint8_t Bit40() const { return static_cast<uint8_t>((raw >> 16) & 0x40); }
  uint8_t Bit80() const { return static_cast<uint8_t>((raw >> 16) & 0x80); }
  uint8_t Type() const { return static_cast<uint8_t>((raw >> 24) & 0x7F); }
  uint8_t SpeedLimit() const {
    unsigned tens = (raw >> 18) & 0x0F;
    return static_cast<uint8_t>(tens * 10 + ((raw >> 31) ? 5 : 0));
  }
};

// A waypoint record: 12 bytes of packed fields.
struct WaypointRec {
  uint8_t raw[kWaypointSize] = {};
  uint32_t Next() const { return (raw[0] | raw[1] << 8 | raw[2] << 16) & 0x3FFFF; }
  uint16_t CameraIndex() const { return static_cast<uint16_t>(raw[0] | raw[1] << 8); }
  uint8_t TypeByte() const { return raw[2] & 0x1C; }       // 0x04 type 1 ... 0x1C type 7
  int Type() const { return (raw[2] & 0x1C) >> 2; }
  uint8_t DirFlags() const { return raw[2] & 0x60; }
  bool Break() const { return (raw[2] & 0x80) != 0; }
  uint32_t Rehash() const { return (raw[3] | raw[4] << 8 | raw[5] << 16) & 0x3FFFF; }
  int RadiusM() const { return 5 * ((raw[5] >> 2) & 0x0F); }
  bool Last() const { return (raw[5] & 0x40) != 0; }
  uint32_t Cell() const {
    return static_cast<uint32_t>(raw[6]) | static_cast<uint32_t>(raw[7]) << 8 |
           static_cast<uint32_t>(raw[8]) << 16 | static_cast<uint32_t>(raw[11] & 0x3F) << 24;
  }
  uint8_t LatOffset() const { return raw[9]; }
  uint8_t LonOffset() const { return raw[10]; }
  // The successor in the chain; the last waypoint holds a camera index in
  // that field and so has none.
  uint32_t Successor() const { return Last() ? kNoWaypoint : Next(); }
};

// Record fetch counters, for the benchmark and the tests.
struct ReadStats {
  uint64_t cameraReads = 0;    // camera records fetched from the table
  uint64_t waypointReads = 0;  // waypoint records fetched from the table
  uint64_t cacheHits = 0;      // fetches answered by a one-record cache
};

// One zone context.
struct Zone {
  const DbHeader* header = nullptr;  // set while open
  uint8_t key[SPDCAM_KEY_LEN] = {};
  DbHeader hdr = {};
  FILE* file = nullptr;
  uint32_t cameraOffset = kHeaderSize;
  uint16_t cachedCamera = kNoCamera;
  CameraRec cameraCache;
  uint64_t waypointOffset = kHeaderSize;
  uint32_t cachedWaypoint = kNoWaypoint;
  WaypointRec waypointCache;
  uint8_t inMemory = 0;
  uint8_t* waypointTable = nullptr;
  uint8_t* cameraTable = nullptr;
  ReadStats stats;
};

// The zone contexts, their database ids and open flags.
Zone& ZoneAt(uint8_t zone);
bool ZoneIsOpen(uint8_t zone);

// Record access. Both return false (and leave *out alone) for an index
// outside the table or a record that cannot be read.
bool GetCam(Zone& z, uint32_t camera, CameraRec* out);
bool GetWypt(Zone& z, uint32_t waypoint, WaypointRec* out);

// A waypoint's position in coordinate units (latitude first).
struct Position {
  int32_t lat = 0;
  int32_t lon = 0;
};
Position CalcCoords(const Zone& z, const WaypointRec& w);
bool CalcCoords(Zone& z, uint32_t waypoint, Position* out);

// The header cipher: mode 1 deciphers, mode 0 enciphers, with a 10-byte key.
void Codec(int mode, const uint8_t key[SPDCAM_KEY_LEN], const uint8_t* in, uint8_t* out,
           uint32_t length);
int DecodeHeader(uint8_t header[kHeaderSize], const uint8_t key[SPDCAM_KEY_LEN]);
int EncodeHeader(uint8_t header[kHeaderSize], const uint8_t key[SPDCAM_KEY_LEN]);
bool NonZeroKey(const uint8_t key[SPDCAM_KEY_LEN]);

// Counters of a zone (reset by ResetReadStats and at every open).
const ReadStats& ZoneReadStats(uint8_t zone);
void ResetReadStats(uint8_t zone);

}  // namespace spdcam
