// Per-camera alert records: a pool of ten, each moving through a small state
// machine driven by the events of the matching step; and the lookup that
// lists the records to announce, ordered by priority.
#include <cmath>
#include <cstring>

#include "speedcam/speedcam_engine.h"

namespace spdcam {

namespace {

// One engine serves all zones, so its record pool and vehicle data are shared between them.
Engine g_engine;

// Priority of each warning state (higher is more urgent).
const int kWarningPriority[8] = {3, 4, 5, 6, 0, 2, 1, 0};

// Slots 0-4 are home slots, picked by camera % 5; the remaining slots take collisions and hang on
// the home slot's chain through next. Cameras 7 and 12 both belong to slot 2, so the second one
// goes to slot 5 if that is free.
constexpr int kHomeSlots = 5;
// Metres between the vehicle and the record's reference position; beyond it the record is given
// up.
constexpr int kFarFromReference = 500;

// A free slot, or a slot taken by a new record, starts from nothing: a
// position left by the previous camera must not be measured to or reported.
void ClearRecord(CameraState& r) {
  r.phase = 0;
  r.warning = SPDCAM_WARN_NEW;
  r.camera = kNoCamera;
  r.next = kEndOfChain;
  r.pointLat = r.pointLon = 0;
  r.refLat = r.refLon = 0;
  r.counter = 0;
  r.touched = 0;
  r.refSet = 0;
}

// Hides the record from the report but keeps its slot: back in phase 0, a later event can raise it
// again. Phase 1, in contrast, hands it to DeletionPass().
void CloseToZero(CameraState* r) {
  r->warning = SPDCAM_WARN_OUT;
  r->phase = 0;
}

// NaN and values outside the 32-bit range give 0, because casting them is undefined. Other values
// keep their low 16 bits: 100.9 gives 100, 40000 wraps to -25536.
int16_t Trunc16F(float x) {
  if (!(x == x) || x >= 2147483647.0f || x <= -2147483648.0f) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(x)));
}

// Restores the max-heap over a[0..n-1] when only a[root] may be out of place: larger children move
// up until x fits.
void SiftDown(SortPair* a, int root, int n) {
  SortPair x = a[root];
  while (2 * root + 1 < n) {
    int child = 2 * root + 1;
    if (child + 1 < n && a[child + 1].key > a[child].key) ++child;
    if (!(a[child].key > x.key)) break;
    a[root] = a[child];
    root = child;
  }
  a[root] = x;
}

}  // namespace

Engine& TheEngine() { return g_engine; }

void ResetPool() {
  for (CameraState& r : g_engine.pool) ClearRecord(r);
}

CameraState* FindStateMachine(uint16_t camera) {
  int s = camera % kHomeSlots;
  // The step limit ends the walk even if the links ever formed a loop.
  for (int n = 0; n < kPoolSize && s != kEndOfChain; ++n) {
    if (g_engine.pool[s].camera == camera) return &g_engine.pool[s];
    s = g_engine.pool[s].next;
  }
  return nullptr;
}

// An existing record is returned as it stands, with the new attributes ignored. Returns null when
// the home slot is taken and no overflow slot is free, even if other home slots are empty.
CameraState* CreateStateMachine(uint16_t camera, uint8_t limit, uint8_t bit40, uint8_t type,
                                uint8_t bit80, uint8_t type5) {
  if (CameraState* r = FindStateMachine(camera)) return r;
  CameraState* pool = g_engine.pool;
  int home = camera % kHomeSlots;
  int slot = -1;
  if (pool[home].camera == kNoCamera) {
    slot = home;
  } else {
    for (int s = kHomeSlots; s < kPoolSize && slot < 0; ++s)
      if (pool[s].camera == kNoCamera) slot = s;
    if (slot < 0) return nullptr;
    // Appends the new slot to the end of the home slot's chain; without this link
    // FindStateMachine() could not reach it.
    int last = home;
    for (int n = 0; n < kPoolSize && pool[last].next != kEndOfChain; ++n) last = pool[last].next;
    pool[last].next = static_cast<uint8_t>(slot);
  }
  CameraState& r = pool[slot];
  // ClearRecord() leaves the limit, type and bit fields alone, so each of them has to be filled in
  // below.
  ClearRecord(r);
  r.speedLimit = limit;
  r.bit40 = bit40;
  r.cameraType = type;
  r.bit80 = bit80;
  r.type5 = type5;
  r.camera = camera;
  return &r;
}

void DeleteStateMachine(uint16_t camera) {
  CameraState* pool = g_engine.pool;
  int home = camera % kHomeSlots;
  int prev = -1;
  int s = home;
  for (int n = 0; n < kPoolSize && s != kEndOfChain; ++n) {
    if (pool[s].camera == camera) break;
    prev = s;
    s = pool[s].next;
  }
  if (s == kEndOfChain || pool[s].camera != camera) return;
  if (prev < 0) {
    // The home slot may not be empty while its chain has members: searches start there, and
    // CreateStateMachine() takes an empty one as the end of the matter. The copy brings the
    // successor's next along, so the rest of the chain stays linked, but a pointer to the
    // successor's old slot no longer refers to its record.
    int succ = pool[s].next;
    if (succ != kEndOfChain) {
      pool[s] = pool[succ];  // the successor moves into the home slot
      ClearRecord(pool[succ]);
    } else {
      ClearRecord(pool[s]);
    }
  } else {
    pool[prev].next = pool[s].next;
    ClearRecord(pool[s]);
  }
}

void DeletionPass() {
  for (int s = 0; s < kPoolSize; ++s) {
    CameraState& r = g_engine.pool[s];
    if (r.camera != kNoCamera && r.phase == 1) DeleteStateMachine(r.camera);
  }
}

// Runs one event through the record. The reference position and the two ways to deletion are
// handled first, for any phase; the switch then acts on phase and event together. Pairs not listed
// there change nothing more. entry may be null, in which case the record keeps its present camera
// point.
void UpdateStateMachine(Zone& z, int event, const MatchEntry* entry, CameraState* rec) {
  const ProcVehicleData& v = g_engine.vehicle;
  CameraState& r = *rec;
  int16_t e16, n16;

  // Events 2 to 16 renew the reference position. If the vehicle is then 501 m from it when event
  // 0, 1 or 17 arrives, the record is marked for deletion whatever its phase.
  if (event >= 2 && event <= 16) {
    r.refLat = v.lat;
    r.refLon = v.lon;
    r.refSet = 1;
  }
  if ((event == 0 || event == 1 || event == 17) && r.refSet) {
    int d = CalcDistance(z, r.refLat, r.refLon, v.lat, v.lon, &e16, &n16);
    if (d > kFarFromReference) {
      r.warning = SPDCAM_WARN_OUT;
      r.phase = 1;
      return;
    }
  }
  if (event == 1) {
    r.warning = SPDCAM_WARN_OUT;
    r.phase = 1;
    return;
  }

  // Distance d from the camera point to the vehicle and p, the vehicle's
  // offset from it along the heading (p > 0: the camera is behind).
  int d = 0, p = 0;
  // The heading's sine and cosine project the east and north offsets onto the direction of travel.
  // Driving north (sine 0, cosine 1) with the vehicle 100 m south of the camera, p is -100; 30 m
  // past it, p is 30.
  auto measure = [&] {
    d = CalcDistance(z, r.pointLat, r.pointLon, v.lat, v.lon, &e16, &n16);
    p = Trunc16F(e16 * v.sine + n16 * v.cosine);
  };
  auto pointNearest = [&] {
    Position q = FindNearestCamera(z, r.camera, v.lat, v.lon);
    r.pointLat = q.lat;
    r.pointLon = q.lon;
  };
  auto pointWaypoint = [&] {
    if (entry == nullptr) return;
    r.pointLat = entry->lat;
    r.pointLon = entry->lon;
  };
  // Event 17 ends a round: a record that no event has touched since the previous one falls back to
  // phase 0. If the next round leaves it untouched as well, phase 0 marks it for deletion.
  auto untouchedClose = [&] {
    if (!r.touched) CloseToZero(&r);
    r.touched = 0;
  };
  auto touch = [&] { r.touched = 1; };

  switch (r.phase) {
    case 0:
      // Latitude 0 stands for a point not yet set, as ClearRecord() leaves it.
      if (r.pointLat == 0) pointNearest();
      switch (event) {
        case 2: touch(); r.warning = 0; r.phase = 2; break;
        case 3: touch(); pointNearest(); r.warning = 1; r.phase = 3; break;
        // These keep the record alive for the round without announcing it.
        case 4: case 5: case 7: case 11: case 13: case 15: case 16:
          touch(); r.warning = SPDCAM_WARN_OUT; break;
        case 6:
          touch();
          pointNearest();
          measure();
          // At 150 m the record goes straight to SPDCAM_WARN_CLOSE; at 200 m it stays in phase 0,
          // unreported, and the next event 6 measures again.
          if (d <= 182) {
            r.warning = 3;
            r.phase = 4;
          } else {
            r.warning = SPDCAM_WARN_OUT;
          }
          break;
        case 8:
          touch();
          pointWaypoint();
          if (r.bit40) {
            r.warning = 6;
            r.phase = 7;
          } else {
            // Without bit40, phase 5 is entered only when the camera already lies behind;
            // otherwise the record is just touched.
            measure();
            if (p > 0) {
              r.warning = 3;
              r.phase = 5;
            }
          }
          break;
        case 9:
          touch();
          pointWaypoint();
          measure();
          if (r.bit40 && p > 0 && r.type5 == 0) {
            r.warning = 6;
            r.phase = 5;
          }
          break;
        case 10: touch(); r.warning = 6; r.phase = 7; break;
        case 12: touch(); r.warning = 3; r.phase = 8; break;
        case 14:
          touch();
          pointWaypoint();
          measure();
          // The sign is the reverse of event 9: here the point must still lie ahead.
          if (p < 0) {
            r.warning = 6;
            r.phase = 5;
          }
          break;
        case 17:
          if (!r.touched) {
            r.warning = SPDCAM_WARN_OUT;
            r.phase = 1;
          }
          r.touched = 0;
          break;
        default: break;
      }
      break;

    case 1:
      break;  // waits for the deletion pass

    case 2:
      switch (event) {
        case 2: touch(); break;
        case 3: touch(); pointNearest(); r.warning = 1; r.phase = 3; break;
        case 8:
          touch();
          // The warning stays as it was for now. Event 0 sets it later: to SPDCAM_WARN_SECTION in
          // phase 7, or to SPDCAM_WARN_PASSED once phase 5 finds the camera behind.
          if (r.bit40) {
            r.phase = 7;
          } else {
            r.phase = 5;
            pointWaypoint();
          }
          break;
        case 10: touch(); r.warning = 6; r.phase = 7; break;
        case 17: untouchedClose(); break;
        default: break;
      }
      break;

    case 3:
    // The two phases differ in what refreshes the warning: event 0 in phase 3, event 6 in phase 4.
    // Event 3 brings phase 4 back to phase 3.
    case 4:
      switch (event) {
        case 0:
          if (r.phase == 3) {
            measure();
            // With p below 0 the warning follows the distance: 300 m leaves it unchanged, 250 m
            // gives SPDCAM_WARN_NEAR, 150 m SPDCAM_WARN_CLOSE.
            if (p >= 0)
              r.warning = 1;
            else if (d <= 182)
              r.warning = 3;
            else if (d <= 273)
              r.warning = 2;
          }
          break;
        case 3:
          touch();
          r.phase = 3;
          break;
        case 6:
          if (r.phase == 4) {
            touch();
            measure();
            if (d <= 182)
              r.warning = 3;
            else if (d <= 273)
              r.warning = 2;
          }
          break;
        case 7:
          if (r.phase == 4) touch();
          break;
        case 8:
          touch();
          if (r.bit40) {
            r.warning = 6;
            r.phase = 7;
          } else {
            r.phase = 5;
            pointWaypoint();
          }
          break;
        case 10: touch(); r.warning = 6; r.phase = 7; break;
        case 17: untouchedClose(); break;
        default: break;
      }
      break;

    case 5:
      switch (event) {
        case 0:
          measure();
          // The 28 m margin keeps a vehicle right at the camera from counting as past it: d = 20
          // with p = 20 stays in phase 5.
          if (d > 28 && p > 0) {
            r.counter = 0;
            r.phase = 6;
            r.warning = SPDCAM_WARN_PASSED;
          }
          break;
        case 8:
          touch();
          if (r.bit40) {
            if (r.type5 == 0) {
              r.warning = 6;
              r.phase = 7;
            } else {
              CloseToZero(&r);
            }
          }
          break;
        case 9:
          touch();
          if (!r.bit40 || r.type5) CloseToZero(&r);
          break;
        case 14: touch(); break;
        case 17: untouchedClose(); break;
        default: break;
      }
      break;

    case 6:
      switch (event) {
        case 0: {
          // The passed warning survives at most 20 further events 0, with before running from 0 to
          // 19; the 21st closes it. It ends sooner when the camera is no longer behind or is more
          // than 183 m away.
          uint16_t before = r.counter++;
          if (before > 19) {
            CloseToZero(&r);
          } else {
            measure();
            if (p <= 0 || d > 183) CloseToZero(&r);
          }
          break;
        }
        case 8: case 9: case 14: touch(); break;
        // No close for an untouched record here: the counter and the distance end this phase.
        case 17: r.touched = 0; break;
        default: break;
      }
      break;

    case 7:
    case 8:
      switch (event) {
        case 0:
          if (r.phase == 7) r.warning = 6;
          break;
        case 8:
          if (r.phase == 7) touch();
          break;
        case 10:
          touch();
          if (r.phase == 8) {
            r.warning = 6;
            r.phase = 7;
          }
          break;
        case 9:
          touch();
          // Leaving the section: phase 5 now measures from this waypoint, so the passed warning
          // comes 28 m beyond it.
          if (r.type5 == 0) {
            r.phase = 5;
            pointWaypoint();
          } else {
            CloseToZero(&r);
          }
          break;
        case 12: case 13:
          if (r.phase == 8) touch();
          break;
        case 14:
          touch();
          r.phase = 5;
          pointWaypoint();
          break;
        case 17: untouchedClose(); break;
        default: break;
      }
      break;

    default:
      break;
  }
}

// Sorts ascending by key: builds a max-heap, then swaps the largest pair behind the shrinking
// heap. Counts of 0 and 1 pass through untouched; the order of equal keys is not kept.
void SafecamHeapsort(SortPair* pairs, int count) {
  for (int i = count / 2 - 1; i >= 0; --i) SiftDown(pairs, i, count);
  for (int m = count - 1; m >= 1; --m) {
    SortPair t = pairs[0];
    pairs[0] = pairs[m];
    pairs[m] = t;
    SiftDown(pairs, 0, m);
  }
}

// The listed types settle the class alone; for others the two bits and the limit decide. An
// unlisted type with only bit80 set is SPOT_CHECK_TEMPORARY at limit 50 and SPOT_CHECK_REDLIGHT at
// limit 0.
int32_t CameraClass(uint8_t type, uint8_t bit40, uint8_t bit80, uint8_t limit) {
  switch (type) {
    case 9: return SPOT_CHECK_FIXED;
    case 7: return SPOT_CHECK_TEMPORARY;
    case 5: return MOBILE;
    case 10: return AVERAGE;
    case 11: return SPOT_CHECK_REDLIGHT;
    case 8: return SPOT_CHECK_VARIABLE;
    case 12: return SPOT_CHECK_REDLIGHT_FIXED;
    default: break;
  }
  if (bit40 && bit80) return MOBILE;
  if (bit40) return AVERAGE;
  if (bit80) return limit != 0 ? SPOT_CHECK_TEMPORARY : SPOT_CHECK_REDLIGHT;
  return limit != 0 ? SPOT_CHECK_FIXED : SPOT_CHECK_VARIABLE;
}

}  // namespace spdcam

using namespace spdcam;

int32_t SPDCAM_Lookup(const SPDCAM_VEHICLE_DATA* v, void* result, uint8_t zone) {
  if (!ZoneIsOpen(zone) || v == nullptr || result == nullptr) return -1;
  Zone& z = ZoneAt(zone);
  ProcessGPS(1, v, &z, zone);

  SortPair pairs[kPoolSize];
  int count = 0;
  for (int s = 0; s < kPoolSize; ++s) {
    const CameraState& r = g_engine.pool[s];
    if (r.camera == kNoCamera) continue;
    // A record with both bits set is listed only while its section warning is on.
    bool listed = (r.bit40 && r.bit80)
                      ? r.warning == SPDCAM_WARN_SECTION
                      : (r.warning != SPDCAM_WARN_OUT && r.warning != SPDCAM_WARN_NEW);
    if (!listed || r.warning < 0 || r.warning > 7) continue;
    pairs[count].slot = s;
    // Steps of 1000 keep the limit, worth 0 to 255, from outweighing the state. SPDCAM_WARN_CLOSE
    // at limit 50 gives 6205, SPDCAM_WARN_NEAR at limit 30 gives 5225; within one state the lower
    // limit comes first.
    pairs[count].key = kWarningPriority[r.warning] * 1000 + 255 - r.speedLimit;
    ++count;
  }

  SPDCAM_RESULT out;
  std::memset(&out, 0, sizeof out);
  out.count = count;
  if (count > 0) SafecamHeapsort(pairs, count);
  // Database units per degree: with 1000 units per minute, a latitude of 3000000 becomes 50
  // degrees. GeometryUsable() has ruled out 0.
  float scale = static_cast<float>(60 * z.hdr.unitsPerMinute);
  for (int i = 0; i < count; ++i) {
    // The pairs are in ascending order, so the most urgent is read from the end.
    const CameraState& r = g_engine.pool[pairs[count - 1 - i].slot];
    SPDCAM_ALERT& a = out.alerts[i];
    a.cameraIndex = r.camera;
    a.cameraClass = CameraClass(r.cameraType, r.bit40, r.bit80, r.speedLimit);
    a.cameraType = r.cameraType;
    a.speedLimit = r.speedLimit;
    a.latitude = static_cast<float>(r.pointLat) / scale;
    a.longitude = static_cast<float>(r.pointLon) / scale;
    a.warningState = r.warning;
    a.zero = 0;
  }
  // Copies just the count and the filled alerts, 68 bytes for two; the rest of the caller's buffer
  // keeps its old content.
  std::memcpy(result, &out, sizeof(int32_t) + sizeof(SPDCAM_ALERT) * static_cast<size_t>(count));
  return 0;
}
