// Speed-camera database and track generator for the tests and benchmarks.
//
// Build() writes a database in the engine's file format from a list of
// cameras, each with its ordered chain of waypoints: the 56-byte header with
// its checksum word, the camera table and the waypoint table, which doubles
// as a coalesced hash table over cell numbers. Wrap() adds the 80-byte
// head of the installation file. The track functions give one GPS fix a
// second along a route.
//
// Positions use the engine's metric: one minute of latitude is 1852 m, and a
// degree of longitude is that times the cosine of the latitude.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace spdcamgen {

struct LatLon {
  double lat = 0;
  double lon = 0;
};

LatLon Offset(LatLon p, double bearingDeg, double metres);
double DistanceM(LatLon a, LatLon b);
double BearingDeg(LatLon a, LatLon b);  // clockwise from north, 0-360

// Direction flags of a waypoint.
constexpr uint8_t kAlong = 0x00;
constexpr uint8_t kAgainst = 0x20;
constexpr uint8_t kBothWays = 0x40;
constexpr uint8_t kNeither = 0x60;

struct Waypoint {
  LatLon pos;
  int type = 1;        // 1-7
  uint8_t dir = kAlong;
  bool brk = false;    // ends a segment
  int radiusM = 40;    // multiple of 5, 0-75
};

struct Camera {
  int type = 9;        // 0-127
  int limit = 60;      // multiple of 5, 0-155
  bool bit40 = false;
  bool bit80 = false;
  std::vector<Waypoint> chain;
};

struct Grid {
  double latMin = 0, lonMin = 0, latMax = 0, lonMax = 0;  // degrees
  uint16_t unitsPerMinute = 1000;
  uint16_t latCell = 256;  // units; at most 256 so offsets fit a byte
  uint16_t lonCell = 256;
};

struct Options {
  uint32_t databaseId = 1;
  std::string version = "TESTDB-0001";  // 16-byte version text of the head
  char speedUnit = '0';
  char distanceUnit = '0';
  uint8_t code[2] = {0x4B, 0x52};
};

// The grid as written into the header, with the conversions the engine uses.
struct GridInfo {
  int32_t minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
  int32_t bands = 0, stride = 0;  // R and S (S - 1 cells per band)
  uint16_t unitsPerMinute = 0, latCell = 0, lonCell = 0;
  int32_t LatUnits(double deg) const;
  int32_t LonUnits(double deg) const;
  uint32_t CellOf(int32_t latU, int32_t lonU) const;
};

struct Database {
  std::vector<uint8_t> bytes;               // the file the engine opens
  GridInfo grid;
  std::vector<std::vector<uint32_t>> slots;  // per camera, its chain's slots in order
  uint32_t waypointCount = 0;
  uint16_t cameraCount = 0;
};

// Throws std::invalid_argument for input outside the format's limits.
Database Build(const Grid& grid, const std::vector<Camera>& cameras, const Options& opt = {});
std::vector<uint8_t> Wrap(const std::vector<uint8_t>& db, const Options& opt = {});
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Byte offsets inside a database, and in-place edits for hostile copies.
constexpr size_t kHeaderSize = 56;
size_t CameraOffset(uint32_t camera);
size_t WaypointOffset(const Database& db, uint32_t slot);
void PutU16(std::vector<uint8_t>& b, size_t off, uint16_t v);
void PutU32(std::vector<uint8_t>& b, size_t off, uint32_t v);
uint32_t GetU32(const std::vector<uint8_t>& b, size_t off);
// Sets an 18-bit link (next at byte 0, rehash at byte 3) of a waypoint.
void SetLink18(std::vector<uint8_t>& b, size_t wpOff, size_t at, uint32_t v);
// Recomputes the checksum word (header offset 18) over the whole buffer.
void FixChecksum(std::vector<uint8_t>& b);

// A camera with its approach: waypoints at the given distances before the
// camera along the travel bearing (0 = at the camera), with their types.
Camera ApproachCamera(LatLon camera, double travelBearing, const std::vector<double>& before,
                      const std::vector<int>& types, int radiusM = 40);
// A fixed camera: far (type 1) at 300 m, near (type 2) at 200 and 100 m, the
// camera (type 3) at 0.
Camera FixedCamera(LatLon camera, double travelBearing, int limit = 60, int type = 9);

// One GPS fix.
struct Fix {
  bool valid = true;
  double lat = 0;
  double lon = 0;
  int speedKnots = 0;  // 0-255
  int heading = 0;     // degrees, 0-359
};

// One fix a second along the route at a steady speed, from its first point
// to its last.
std::vector<Fix> Drive(const std::vector<LatLon>& route, double kmh);
std::vector<Fix> StandStill(LatLon at, int count, int heading = 0);
std::vector<Fix> RandomFixes(LatLon southWest, LatLon northEast, int count, uint32_t seed);
// The fix as an RMC sentence with its checksum, for a GPS log replay.
std::string RmcSentence(const Fix& f, int secondOfDay);
// What a receiver sends along the fixes, one second each: four RMC
// sentences with status V as lead-in, then per fix a GSA with a 3D fix,
// the GSV group of eight satellites and the RMC with its date.
std::vector<std::string> NmeaTrack(const std::vector<Fix>& fixes, int startSecond = 0);

// A world for benchmarks: a 10 km route through a dense corridor of
// cameras, and filler cameras at a steady density around it, with exactly
// the requested number of waypoints (1,000 up to 262,143).
struct World {
  Grid grid;
  std::vector<Camera> cameras;
  std::vector<LatLon> route;
};
World CorridorWorld(uint32_t waypoints, uint32_t seed = 1);

}  // namespace spdcamgen
