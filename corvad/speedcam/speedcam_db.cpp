/*
 * Opens database files into zone contexts and serves their camera and waypoint records.
 * SPDCAM_Open() tests length and checksum, then the geometry, and only then hands the file to the
 * zone; the tables are loaded last, if asked for. GetCam() and GetWypt() fetch single records from
 * memory or file, each through a cache of one record, and CalcCoords() turns a waypoint into a
 * position. Zones, database ids and open flags sit in parallel arrays indexed by zone number.
 */
#include "speedcam/speedcam_db.h"

#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "log/bb_log.h"
#include "speedcam/speedcam_engine.h"

namespace spdcam {

namespace {

bb::LogModule g_log("SPDCAM", "[SPDCAM] ");

Zone g_zones[SPDCAM_ZONES];
uint32_t g_dbVersion[SPDCAM_ZONES];
// Set as the last step of SPDCAM_Open() and cleared first in SPDCAM_Close(), so a half-opened zone
// never counts as open.
uint8_t g_openZones[SPDCAM_ZONES];

// Assembled byte by byte, which works at any alignment and on any host byte order.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A short read counts as a failure, so callers never go on with a partly filled record.
bool ReadAt(FILE* f, uint64_t offset, void* buf, size_t n) {
  if (f == nullptr || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return fread(buf, 1, n, f) == n;
}

// Reads the header from offset 0 and deciphers it when the key is set.
bool ReadHeader(FILE* f, const uint8_t key[SPDCAM_KEY_LEN], uint8_t raw[kHeaderSize]) {
  if (!ReadAt(f, 0, raw, kHeaderSize)) return false;
  if (NonZeroKey(key)) DecodeHeader(raw, key);
  return true;
}

// The length and checksum test. The file is read in blocks; the sum is the
// same as reading it one 16-bit word at a time.
int32_t ChecksumDb(FILE* f, const uint8_t key[SPDCAM_KEY_LEN]) {
  uint8_t raw[kHeaderSize];
  if (!ReadHeader(f, key, raw)) return SPDCAM_ERR_HEADER_READ;
  DbHeader h = ParseHeader(raw);
  // 64-bit: 12 x the waypoint count must not wrap into a small size.
  uint64_t n = h.length >> 1;
  // Both sides are compared in 16-bit words, so the lowest bit of the length field has no effect:
  // 1000 and 1001 both mean 500 words.
  uint64_t expect = (uint64_t{kHeaderSize} + uint64_t{kCameraSize} * h.cameraCount +
                     uint64_t{kWaypointSize} * h.waypointCount) >> 1;
  if (n != expect) return SPDCAM_ERR_LENGTH;

  // Starting from 1, the sum must come out as 0 in its low 16 bits, so the words themselves have
  // to add up to 0xFFFF modulo 65536. The header enters in deciphered form. Wrapping of the 32-bit
  // sum does no harm, as 65536 divides its range.
  uint32_t sum = 1;
  for (uint32_t i = 0; i < kHeaderSize; i += 2) sum += Le16(raw + i);
  // Cannot go below 0: n equals the expected size, which includes the header.
  uint64_t words = n - kHeaderSize / 2;
  if (fseeko(f, kHeaderSize, SEEK_SET) != 0) return SPDCAM_ERR_READ;
  // Static to keep 64 KiB off the stack, and of even size so that no word is split between two
  // blocks.
  static thread_local uint8_t block[1 << 16];
  while (words > 0) {
    size_t want = words * 2 < sizeof block ? static_cast<size_t>(words * 2) : sizeof block;
    if (fread(block, 1, want, f) != want) return SPDCAM_ERR_READ;
    for (size_t i = 0; i < want; i += 2) sum += Le16(block + i);
    words -= want / 2;
  }
  return (sum & 0xFFFF) == 0 ? SPDCAM_OK : SPDCAM_ERR_CHECKSUM;
}

// Fields that the engine divides by or takes a remainder of, and the grid's
// box. A database that passes the checksum can still carry zeros here.
bool GeometryUsable(const DbHeader& h) {
  // CalcCoords() divides by rowStride - 1, hence at least 2 here.
  return h.rowStride >= 2 && h.latCellSize >= 1 && h.lonCellSize >= 1 &&
         h.unitsPerMinute >= 1 && h.waypointCount >= 1 && h.minLat <= h.maxLat &&
         h.minLon <= h.maxLon;
}

void FreeTables(Zone& z) {
  std::free(z.waypointTable);
  std::free(z.cameraTable);
  z.waypointTable = nullptr;
  z.cameraTable = nullptr;
}

bool LoadTables(Zone& z) {
  size_t camBytes = size_t{kCameraSize} * z.hdr.cameraCount;
  size_t wpBytes = size_t{kWaypointSize} * z.hdr.waypointCount;
  // A database may have no cameras, and malloc(0) may return null, which would look like a lack of
  // memory. The waypoint table needs no such care, since GeometryUsable() demands at least one.
  z.cameraTable = static_cast<uint8_t*>(std::malloc(camBytes ? camBytes : 1));
  z.waypointTable = static_cast<uint8_t*>(std::malloc(wpBytes));
  // Whatever was allocated stays in the zone; the caller frees it through CloseZone().
  if (z.cameraTable == nullptr || z.waypointTable == nullptr) return false;
  if (camBytes && !ReadAt(z.file, z.cameraOffset, z.cameraTable, camBytes)) return false;
  return ReadAt(z.file, z.waypointOffset, z.waypointTable, wpBytes);
}

// The null header makes GetCam() and GetWypt() refuse from here on. The key is left in place, and
// a later open without extra bytes uses it again.
void CloseZone(Zone& z) {
  if (z.file != nullptr) fclose(z.file);
  z.file = nullptr;
  z.cachedCamera = kNoCamera;
  z.cachedWaypoint = kNoWaypoint;
  z.header = nullptr;
  FreeTables(z);
  z.inMemory = 0;
}

}  // namespace

// Reads each field from its fixed little-endian offset, independent of the struct's layout in
// memory. SerializeHeader() has to mirror any change made here.
DbHeader ParseHeader(const uint8_t raw[kHeaderSize]) {
  DbHeader h;
  h.length = Le32(raw + 0);
  h.databaseId = Le32(raw + 4);
  std::memcpy(h.reserved, raw + 8, sizeof h.reserved);
  h.latCellSize = Le16(raw + 20);
  h.lonCellSize = Le16(raw + 22);
  h.minLat = static_cast<int32_t>(Le32(raw + 24));
  h.minLon = static_cast<int32_t>(Le32(raw + 28));
  h.bandCount = static_cast<int32_t>(Le32(raw + 32));
  h.rowStride = static_cast<int32_t>(Le32(raw + 36));
  h.maxLat = static_cast<int32_t>(Le32(raw + 40));
  h.maxLon = static_cast<int32_t>(Le32(raw + 44));
  h.unitsPerMinute = Le16(raw + 48);
  h.cameraCount = Le16(raw + 50);
  h.waypointCount = Le32(raw + 52);
  return h;
}

void SerializeHeader(const DbHeader& h, uint8_t raw[kHeaderSize]) {
  Put32(raw + 0, h.length);
  Put32(raw + 4, h.databaseId);
  std::memcpy(raw + 8, h.reserved, sizeof h.reserved);
  Put16(raw + 20, h.latCellSize);
  Put16(raw + 22, h.lonCellSize);
  Put32(raw + 24, static_cast<uint32_t>(h.minLat));
  Put32(raw + 28, static_cast<uint32_t>(h.minLon));
  Put32(raw + 32, static_cast<uint32_t>(h.bandCount));
  Put32(raw + 36, static_cast<uint32_t>(h.rowStride));
  Put32(raw + 40, static_cast<uint32_t>(h.maxLat));
  Put32(raw + 44, static_cast<uint32_t>(h.maxLon));
  Put16(raw + 48, h.unitsPerMinute);
  Put16(raw + 50, h.cameraCount);
  Put32(raw + 52, h.waypointCount);
}

// Number 255 falls back to zone 0, so callers that need the zone itself check ZoneIsOpen() first.
Zone& ZoneAt(uint8_t zone) { return g_zones[zone < SPDCAM_ZONES ? zone : 0]; }
bool ZoneIsOpen(uint8_t zone) { return zone < SPDCAM_ZONES && g_openZones[zone] != 0; }

bool GetCam(Zone& z, uint32_t camera, CameraRec* out) {
  // The index is below a 16-bit count, so the narrowing to uint16_t further down loses nothing.
  if (z.header == nullptr || camera >= z.hdr.cameraCount) return false;
  if (camera == z.cachedCamera) {
    ++z.stats.cacheHits;
  } else {
    uint8_t raw[kCameraSize];
    if (z.inMemory) {
      std::memcpy(raw, z.cameraTable + size_t{kCameraSize} * camera, kCameraSize);
    } else if (!ReadAt(z.file, z.cameraOffset + uint64_t{kCameraSize} * camera, raw,
                       kCameraSize)) {
      z.cachedCamera = kNoCamera;
      return false;
    }
    ++z.stats.cameraReads;
    z.cameraCache.raw = Le32(raw);
    z.cachedCamera = static_cast<uint16_t>(camera);
  }
  *out = z.cameraCache;
  return true;
}

bool GetWypt(Zone& z, uint32_t waypoint, WaypointRec* out) {
  // kNoWaypoint is refused separately: the count has 32 bits and might exceed it, and the number
  // would then match an empty cache.
  if (z.header == nullptr || waypoint >= z.hdr.waypointCount || waypoint == kNoWaypoint)
    return false;
  if (waypoint == z.cachedWaypoint) {
    ++z.stats.cacheHits;
  } else {
    if (z.inMemory) {
      std::memcpy(z.waypointCache.raw, z.waypointTable + size_t{kWaypointSize} * waypoint,
                  kWaypointSize);
    } else if (!ReadAt(z.file, z.waypointOffset + uint64_t{kWaypointSize} * waypoint,
                       z.waypointCache.raw, kWaypointSize)) {
      // The read goes straight into the cache, so a failed one may have overwritten the old
      // record, which must no longer be served.
      z.cachedWaypoint = kNoWaypoint;
      return false;
    }
    ++z.stats.waypointReads;
    z.cachedWaypoint = waypoint;
  }
  *out = z.waypointCache;
  return true;
}

// Cells are numbered row by row with rowStride - 1 columns. With rowStride 11, cell 23 is row 2,
// column 3; cell sizes of 100 and 200 and offsets of 5 and 7 then give minLat + 205 and minLon +
// 607.
Position CalcCoords(const Zone& z, const WaypointRec& w) {
  // Unsigned arithmetic: a hostile cell number wraps instead of overflowing.
  uint32_t cols = static_cast<uint32_t>(z.hdr.rowStride - 1);
  uint32_t cell = w.Cell();
  Position p;
  p.lat = static_cast<int32_t>((cell / cols) * z.hdr.latCellSize + w.LatOffset() +
                               static_cast<uint32_t>(z.hdr.minLat));
  p.lon = static_cast<int32_t>((cell % cols) * z.hdr.lonCellSize + w.LonOffset() +
                               static_cast<uint32_t>(z.hdr.minLon));
  return p;
}

bool CalcCoords(Zone& z, uint32_t waypoint, Position* out) {
  WaypointRec w;
  if (!GetWypt(z, waypoint, &w)) return false;
  *out = CalcCoords(z, w);
  return true;
}

const ReadStats& ZoneReadStats(uint8_t zone) { return ZoneAt(zone).stats; }
void ResetReadStats(uint8_t zone) { ZoneAt(zone).stats = ReadStats(); }

}  // namespace spdcam

using namespace spdcam;

int32_t SPDCAM_Open(const char* path, const uint8_t* key, int flags, uint8_t zone,
                    const void* extra, int extraLen) {
  if (zone >= SPDCAM_ZONES) return SPDCAM_ERR_ZONE;
  // The old file and tables are released before their pointers are overwritten below.
  if (g_openZones[zone] || g_zones[zone].file != nullptr) SPDCAM_Close(zone);
  Zone& z = g_zones[zone];

  if (extraLen > 0) {
    // The caller's key, then at most ten extra bytes over its beginning.
    if (key != nullptr)
      std::memcpy(z.key, key, SPDCAM_KEY_LEN);
    else
      std::memset(z.key, 0, SPDCAM_KEY_LEN);
    // With extraLen 4, bytes 0-3 come from extra and bytes 4-9 from key; anything past ten bytes
    // is ignored.
    int n = extraLen < SPDCAM_KEY_LEN ? extraLen : SPDCAM_KEY_LEN;
    if (extra != nullptr) std::memcpy(z.key, extra, static_cast<size_t>(n));
  }
  z.inMemory = static_cast<uint8_t>(flags & SPDCAM_FLAG_IN_MEMORY);

  FILE* f = path != nullptr ? fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    BB_LOG(g_log, 1, "cannot open %s\n", path ? path : "(null)");
    return SPDCAM_ERR_OPEN;
  }
  // Every record is fetched with its own seek and read; a stdio buffer
  // would only add a block read to each of them.
  setvbuf(f, nullptr, _IONBF, 0);

  int32_t rc = ChecksumDb(f, z.key);
  uint8_t raw[kHeaderSize];
  if (rc == SPDCAM_OK && !ReadHeader(f, z.key, raw)) rc = SPDCAM_ERR_HEADER_REREAD;
  if (rc == SPDCAM_OK) {
    // Filled in even if the geometry is then refused; z.header is still null, so no record can be
    // read through it.
    z.hdr = ParseHeader(raw);
    if (!GeometryUsable(z.hdr)) rc = SPDCAM_ERR_GEOMETRY;
  }
  if (rc != SPDCAM_OK) {
    BB_LOG(g_log, 1, "refused %s: %d\n", path, rc);
    // The zone does not own the file yet, so it is closed here and z.file stays null.
    fclose(f);
    return rc;
  }

  z.file = f;
  z.cachedCamera = kNoCamera;
  z.cachedWaypoint = kNoWaypoint;
  z.cameraOffset = kHeaderSize;
  // The waypoint table follows the camera table without a gap.
  z.waypointOffset = kHeaderSize + uint64_t{kCameraSize} * z.hdr.cameraCount;
  z.stats = ReadStats();
  z.header = &z.hdr;
  g_dbVersion[zone] = z.hdr.databaseId;

  // Needs the file, the header and both offsets set above. On failure CloseZone() releases the
  // file and any table already allocated.
  if (z.inMemory && !LoadTables(z)) {
    BB_LOG(g_log, 1, "cannot load the tables of %s\n", path);
    CloseZone(z);
    g_dbVersion[zone] = 0;
    return SPDCAM_ERR_MEMORY;
  }

  ProcessGPS(0, nullptr, &z, zone);
  ResetMatching();
  g_openZones[zone] = 1;
  return SPDCAM_OK;
}

int32_t speedcamera_open(const char* path, const uint8_t* key, int flags, uint8_t zone) {
  return SPDCAM_Open(path, key, flags, zone, nullptr, 0);
}

void SPDCAM_Close(uint8_t zone) {
  if (zone >= SPDCAM_ZONES) return;
  g_openZones[zone] = 0;
  Zone& z = g_zones[zone];
  // Closing a zone that holds no file only clears its flag and id, so a repeated close does no
  // harm.
  if (z.file != nullptr) CloseZone(z);
  g_dbVersion[zone] = 0;
}

uint32_t GetDatabaseId(uint8_t zone) {
  uint32_t id = zone < SPDCAM_ZONES ? g_dbVersion[zone] : 0;
  BB_LOG(g_log, 0, "zone %i dat file: %i\n", zone, static_cast<int>(id));
  return id;
}
