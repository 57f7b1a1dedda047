// Per-fix matching and per-camera alert records of the speed-camera engine.
// The vehicle record, the movement tracker, the neighbour-cell cache and the
// pool of alert records are engine-wide; the cell cache remembers which
// zone it was filled from.
#pragma once
#include <cstdint>

#include "speedcam/speedcam_db.h"

namespace spdcam {

// calcDistance's answer for points more than 32767 m apart (or too far apart
// for its 16-bit metre arithmetic): beyond every limit the engine tests.
constexpr int kBeyondRange = 0x7FFFFFFF;

constexpr int kMaxSearch = 50;   // waypoints gathered around a fix
constexpr int kMaxGroups = 20;   // cameras per fix
constexpr int kMaxEntries = 10;  // segments per camera
constexpr int kPoolSize = 10;
constexpr uint8_t kEndOfChain = 10;

struct ProcVehicleData {
  int32_t lat = 0;
  int32_t lon = 0;
  uint16_t heading = 0;
  float sine = 0;
  float cosine = 0;
  uint8_t headingValid = 0;
};

struct MovementTracker {
  uint32_t state = 0;  // 0 none, 1 reference set, 2 movement known
  int32_t refLat = 0;
  int32_t refLon = 0;
  int16_t east = 0;
  int16_t north = 0;
};

struct CellCache {
  bool valid = false;
  uint32_t cell = 0x00FFFFFF;
  uint8_t zone = 0;
  uint32_t list[kMaxSearch] = {};
  int count = 0;
};

enum Direction : int32_t { kRight = 0, kWrong = 1, kOffPath = 2, kUndecided = 3 };
enum Side : int32_t { kSideNone = 0, kApproaching = 1, kLeaving = 2, kAtPoint = 3 };

struct MatchEntry {
  uint8_t segment = 0;
  int32_t waypoint = 0;
  int32_t previous = kNoWaypoint;
  int32_t next = kNoWaypoint;
  int16_t distance = 0;
  int16_t east = 0;
  int16_t north = 0;
  int32_t lat = 0;
  int32_t lon = 0;
  int32_t direction = kUndecided;
  uint8_t type = 0;  // type byte (masked with 0x1C) of the deciding waypoint
  int32_t side = kSideNone;
};

struct MatchGroup {
  uint16_t camera = 0;
  uint8_t count = 0;
  MatchEntry entries[kMaxEntries];
};

struct MatchTable {
  uint8_t count = 0;
  MatchGroup groups[kMaxGroups];
};

// SPDCAM_CAMERA_STATE: one camera's alert record.
struct CameraState {
  uint32_t phase = 0;
  int32_t pointLat = 0;
  int32_t pointLon = 0;
  int32_t refLat = 0;
  int32_t refLon = 0;
  uint16_t counter = 0;
  uint8_t speedLimit = 0;
  uint8_t bit40 = 0;
  uint8_t cameraType = 0;
  uint8_t bit80 = 0;
  uint8_t touched = 0;
  uint8_t refSet = 0;
  int32_t warning = SPDCAM_WARN_NEW;
  uint16_t camera = kNoCamera;
  uint8_t next = kEndOfChain;
  uint8_t type5 = 0;
};

struct Engine {
  ProcVehicleData vehicle;
  MovementTracker tracker;
  CellCache cells;
  CameraState pool[kPoolSize];
};
Engine& TheEngine();

// Distances, in metres; both return kBeyondRange beyond 32767 m and then
// leave east and north at 0.
int CalcDistance(const Zone& z, int32_t lat1, int32_t lon1, int32_t lat2, int32_t lon2,
                 int16_t* east, int16_t* north);
float FCalcDistance(const Zone& z, int32_t lat1, int32_t lon1, int32_t lat2, int32_t lon2,
                    float* east, float* north);

// The waypoints of the 3 x 3 cells around (lat, lon), at most 50.
int FindWaypointGroup(Zone& z, uint8_t zoneNo, int32_t lat, int32_t lon,
                      const uint32_t** list);

// A waypoint's neighbours in its segment, its camera and segment number;
// false when the chain is broken (bad index, cycle, foreign camera).
bool ExamineWyptChain(Zone& z, uint32_t w, uint32_t* previous, uint32_t* next,
                      uint16_t* camera, uint8_t* segment);

// The corridor test: distance from the vehicle to segment a -> b, or -1.
struct Segment {
  int east = 0;
  int north = 0;
  int length = 0;
};
int FieldOfRegardCalc(const Zone& z, float sine, float cosine, Position a, Position b,
                      Position vehicle, bool withEnds, Segment* seg, int32_t* side);
int Rss(int x, int y);

// The camera point of a chain nearest to the vehicle; (0, 0) without one.
Position FindNearestCamera(Zone& z, uint16_t camera, int32_t lat, int32_t lon);

// The per-fix step: mode 0 resets, mode 1 handles v.
void ProcessGPS(int mode, const SPDCAM_VEHICLE_DATA* v, Zone* z, uint8_t zoneNo);

// The alert record pool.
void ResetPool();
CameraState* FindStateMachine(uint16_t camera);
CameraState* CreateStateMachine(uint16_t camera, uint8_t limit, uint8_t bit40, uint8_t type,
                                uint8_t bit80, uint8_t type5);
void DeleteStateMachine(uint16_t camera);
void DeletionPass();
void UpdateStateMachine(Zone& z, int event, const MatchEntry* entry, CameraState* rec);

// Sorts (slot, key) pairs by key, ascending.
struct SortPair {
  int slot;
  int key;
};
void SafecamHeapsort(SortPair* pairs, int count);

int32_t CameraClass(uint8_t type, uint8_t bit40, uint8_t bit80, uint8_t limit);

// Marks the vehicle heading invalid and empties the cell cache (at open).
void ResetMatching();

}  // namespace spdcam
