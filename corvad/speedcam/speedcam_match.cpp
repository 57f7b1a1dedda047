// Matching of one GPS fix: the vehicle's heading, distances in 16-bit metre
// arithmetic, the search of the 3 x 3 grid cells around the vehicle, the
// grouping of nearby waypoints by camera and segment, the direction and
// corridor tests, and the rule that turns them into one event per camera.
#include <cmath>
#include <cstdint>

#include "speedcam/speedcam_engine.h"

namespace spdcam {

namespace {

// 127 x cos(3i degrees) truncated, i = 0..120; entries 44, 50, 60, 104, 110
// and 120 differ from the truncated value by one and are kept that way.
const int8_t kCosDegInt[121] = {
    127,  126,  126,  125,  124,  122,  120,  118,  116,  113,  109,  106,  102,  98,
    94,   89,   84,   79,   74,   69,   63,   57,   51,   45,   39,   32,   26,   19,
    13,   6,    0,    -6,   -13,  -19,  -26,  -32,  -39,  -45,  -51,  -57,  -63,  -69,
    -74,  -79,  -85,  -89,  -94,  -98,  -102, -106, -110, -113, -116, -118, -120, -122,
    -124, -125, -126, -126, -126, -126, -126, -125, -124, -122, -120, -118, -116, -113,
    -109, -106, -102, -98,  -94,  -89,  -84,  -79,  -74,  -69,  -63,  -57,  -51,  -45,
    -39,  -32,  -26,  -19,  -13,  -6,   0,    6,    13,   19,   26,   32,   39,   45,
    51,   57,   63,   69,   74,   79,   85,   89,   94,   98,   102,  106,  110,  113,
    116,  118,  120,  122,  124,  125,  126,  126,  126};

constexpr int kGroupRange = 228;   // metres within which a waypoint is grouped
// Cosine of 30 degrees. Both direction tests compare it with the dot product of unit vectors, so a
// straight path accepts headings up to 30 degrees off its line, either way along it.
constexpr float kCos30 = 0.8660254f;
constexpr int kType5WalkLimit = 500;

// Float to integer, truncating toward zero; NaN and values out of range do
// not reach an undefined conversion.
int64_t TruncF(double x) {
  // NaN is the one value that differs from itself. It becomes 0 here because the range tests below
  // are false for it and would let it through to the cast.
  if (!(x == x)) return 0;
  if (x >= 9.0e18) return INT64_MAX;
  if (x <= -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(x);
}
int16_t Trunc16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
bool FitsI16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
int32_t SatI32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The cosine table is indexed by the mean latitude in degrees / 3. The
// table is even, so southern latitudes use their absolute value; anything
// past the table's end takes its last entry.
int CosAt(int64_t degrees) {
  int64_t a = degrees < 0 ? -degrees : degrees;
  a /= 3;
  return kCosDegInt[a > 120 ? 120 : a];
}

// Latitudes are in units of 1/(60 x unitsPerMinute) degree, so the division gives whole degrees
// after truncation. With 100 units per minute, a mean of 306000 is 51 degrees, table index 17, and
// the answer 79 stands for 79/127.
int CosForMean(const Zone& z, int32_t lat1, int32_t lat2) {
  float mean = (static_cast<float>(lat1) * 0.5f + static_cast<float>(lat2) * 0.5f) /
               static_cast<float>(60 * z.hdr.unitsPerMinute);
  return CosAt(Trunc16(TruncF(mean)));
}

struct Unit {
  float north = 0;
  float east = 0;
  bool ok = false;
};
// A zero-length vector leaves ok false and both components 0. Callers must test ok, or accept a
// zero direction whose dot product with any heading is 0.
Unit MakeUnit(float north, float east) {
  Unit v;
  float len = std::sqrt(north * north + east * east);
  if (len > 0) {
    v.north = north / len;
    v.east = east / len;
    v.ok = true;
  }
  return v;
}

// Turns one fix into the position and unit heading that the rest of the step reads. An invalid fix
// only clears headingValid; the last position and the movement reference stay, so tracking resumes
// from them.
void UpdateVehicleData(Zone& z, const SPDCAM_VEHICLE_DATA& v) {
  Engine& e = TheEngine();
  ProcVehicleData& veh = e.vehicle;
  MovementTracker& t = e.tracker;
  if (!v.Valid) {
    veh.headingValid = 0;
    return;
  }
  float scale = static_cast<float>(60 * z.hdr.unitsPerMinute);
  int32_t lat = SatI32(TruncF(v.Latitude * scale));
  int32_t lon = SatI32(TruncF(v.Longitude * scale));
  if (t.state == 0) {
    t.refLat = lat;
    t.refLon = lon;
    t.state = 1;
  } else {
    int16_t east, north;
    // Measured from the reference to the fix, so east and north point the way the vehicle moved.
    // Up to 30 m the reference stays put and slow steps add up: at 3 m per fix in a straight line,
    // the eleventh step reaches 33 m and yields a direction.
    int d = CalcDistance(z, t.refLat, t.refLon, lat, lon, &east, &north);
    if (d > 30 && d <= 99) {
      t.state = 2;
      t.east = east;
      t.north = north;
      t.refLat = lat;
      t.refLon = lon;
    } else if (d >= 100) {  // also a jump beyond range
      // The reference is dropped but not replaced here; the next valid fix sets it. Until 31 to 99
      // m have been covered again, slow fixes have no heading.
      t.state = 0;
    }
  }
  veh.lat = lat;
  veh.lon = lon;
  // Above 7 the heading supplied with the fix is used. At or below it, the last tracked
  // displacement stands in, which also keeps a heading alive while the vehicle is stopped.
  if (v.Speed > 7) {
    veh.heading = v.Heading;
  } else if (t.state == 2) {
    // With east as the first argument, atan2 gives an angle clockwise from north. It is truncated
    // before the wrap: due west comes out at -89.99, becomes -89 and ends as 271.
    float a = std::atan2(static_cast<float>(t.east), static_cast<float>(t.north)) * 57.29f;
    int h = Trunc16(TruncF(a));
    if (h < 0) h += 360;
    veh.heading = static_cast<uint16_t>(h);
  } else {
    veh.headingValid = 0;
    return;
  }
  veh.headingValid = 1;
  // In this frame the sine is the east part and the cosine the north part of the unit heading.
  // Every dot product in the tests below pairs them that way.
  double rad = veh.heading / 57.296;
  veh.sine = static_cast<float>(std::sin(rad));
  veh.cosine = static_cast<float>(std::cos(rad));
}

// Waypoint direction: whether the heading runs along the chain at w (0),
// against it (1) or across it (2), from the directions to its neighbours.
int WayPointDirectionTest(Zone& z, float sine, float cosine, Position w,
                          const WaypointRec& wr, uint32_t previous, uint32_t next) {
  // Shrinks longitude differences to the scale of latitude differences. Without it the path
  // directions would lean toward east-west away from the equator.
  float c = std::cos(static_cast<float>(w.lat) * 0.017453292f /
                     static_cast<float>(60 * z.hdr.unitsPerMinute));
  // P runs from the previous waypoint to w and N from w to the next, so both point in chain order
  // and can be added. A missing neighbour leaves its vector not ok.
  Unit P, N;
  Position q;
  if (previous != kNoWaypoint && CalcCoords(z, previous, &q))
    P = MakeUnit(static_cast<float>(int64_t{w.lat} - q.lat),
                 static_cast<float>(int64_t{w.lon} - q.lon) * c);
  if (next != kNoWaypoint && CalcCoords(z, next, &q))
    N = MakeUnit(static_cast<float>(int64_t{q.lat} - w.lat),
                 static_cast<float>(int64_t{q.lon} - w.lon) * c);
  Unit d;
  float t = kCos30;
  if (P.ok && N.ok) {
    // At a bend the path direction is the bisector, and k is the cosine of half the bend angle.
    // The limit becomes cos(30 degrees + half the bend): for a 60 degree bend k is 0.866 and t is
    // 0.75 - 0.25 = 0.5, so headings within 60 degrees of the bisector pass.
    d = MakeUnit(P.north + N.north, P.east + N.east);
    float k = d.north * P.north + d.east * P.east;
    float rest = 1.0f - k * k;
    t = kCos30 * k - 0.5f * std::sqrt(rest > 0 ? rest : 0.0f);
  } else if (P.ok) {
    d = P;
  } else if (N.ok) {
    d = N;
  }
  // Positive when driving in chain order, negative against it. Without a usable neighbour d is
  // zero, p is 0 and the answer is off path.
  float p = d.north * cosine + d.east * sine;
  if (std::fabs(p) < t) return kOffPath;
  // Flag 0x40 is right in both directions, 0x00 only in chain order and 0x20 only against it. The
  // remaining value, 0x60, is wrong both ways.
  uint8_t f = wr.DirFlags();
  if (f == 0x40) return kRight;
  if (p > 0 && f == 0x00) return kRight;
  if (p >= 0) return kWrong;
  if (f == 0x20) return kRight;
  return kWrong;
}

// Corridor direction along segment a -> b; *byB tells which end decided.
int CorridorDirectionTest(float sine, float cosine, const Segment& seg, const WaypointRec& a,
                          const WaypointRec& b, bool* byB) {
  // The segment components are metres already corrected for latitude, so no cosine scaling is
  // needed here. A zero-length segment keeps p at 0 and counts as off path.
  float len = std::sqrt(static_cast<float>(seg.north) * seg.north +
                        static_cast<float>(seg.east) * seg.east);
  float p = 0;
  if (len > 0) p = (seg.north / len) * cosine + (seg.east / len) * sine;
  if (len > 0 && std::fabs(p) >= kCos30) {
    if (p > 0) {
      *byB = false;
      // Driving from a to b, the waypoint already passed decides, and its type is the one
      // reported.
      return (a.DirFlags() == 0x40 || a.DirFlags() == 0x00) ? kRight : kWrong;
    }
    *byB = true;
    // Against the segment, b is the end passed first and decides. Any flag other than 0x00 counts
    // as right here.
    return b.DirFlags() == 0x00 ? kWrong : kRight;
  }
  // Off the path, end a supplies the type unless only b is of type 2 or 4.
  auto twoOrFour = [](const WaypointRec& r) { return r.Type() == 2 || r.Type() == 4; };
  *byB = !twoOrFour(a) && twoOrFour(b);
  return kOffPath;
}

// Finds or adds the entry for a camera and segment, and returns null when the table or the
// camera's group is full. A new entry has distance 0, so the caller must use created to fill it; a
// plain "nearer than" test would never succeed.
MatchEntry* GetMatchedTableDataPtr(MatchTable& t, uint16_t camera, uint8_t segment,
                                   bool* created) {
  *created = false;
  MatchGroup* g = nullptr;
  for (int i = 0; i < t.count; ++i)
    if (t.groups[i].camera == camera) g = &t.groups[i];
  if (g == nullptr) {
    if (t.count >= kMaxGroups) return nullptr;
    g = &t.groups[t.count++];
    g->camera = camera;
    g->count = 1;
    g->entries[0] = MatchEntry();
    g->entries[0].segment = segment;
    *created = true;
    return &g->entries[0];
  }
  for (int i = 0; i < g->count; ++i)
    if (g->entries[i].segment == segment) return &g->entries[i];
  if (g->count >= kMaxEntries) return nullptr;
  MatchEntry* e = &g->entries[g->count++];
  *e = MatchEntry();
  e->segment = segment;
  *created = true;
  return e;
}

// 1 when the camera's chain holds a type-5 waypoint within its first 500.
uint8_t Type5Flag(Zone& z, uint32_t first) {
  // The type is tested before the end of the chain, so the last waypoint counts too. An unreadable
  // record ends the walk with 0.
  uint32_t x = first;
  for (int n = 0; n < kType5WalkLimit; ++n) {
    WaypointRec r;
    if (x >= z.hdr.waypointCount || !GetWypt(z, x, &r)) return 0;
    if (r.Type() == 5) return 1;
    if (r.Last()) return 0;
    x = r.Next();
  }
  return 0;
}

void Dispatch(Zone& z, uint16_t camera, int event, const MatchEntry* entry) {
  CameraState* rec = FindStateMachine(camera);
  if (rec == nullptr) {
    // Event 16 acts only on a camera that already has a record; it must not take a pool slot for a
    // new one.
    if (event == 16) return;
    CameraRec c;
    if (!GetCam(z, camera, &c)) return;
    uint8_t t5 = Type5Flag(z, c.FirstWaypoint());
    rec = CreateStateMachine(camera, c.SpeedLimit(), c.Bit40(), c.Type(), c.Bit80(), t5);
    if (rec == nullptr) return;  // pool full: picked up in a later fix
  }
  UpdateStateMachine(z, event, entry, rec);
}

// Decides direction, type and side for one entry in up to two stages: the waypoint itself when the
// vehicle is within its radius, otherwise the segments to its neighbours. If no segment fits, the
// entry keeps what it had: undecided with type 0, or the off-path result of the first stage.
void TestEntry(Zone& z, const CameraRec& cam, MatchEntry& e) {
  const ProcVehicleData& v = TheEngine().vehicle;
  WaypointRec wr;
  if (!GetWypt(z, static_cast<uint32_t>(e.waypoint), &wr)) return;
  int radius = wr.RadiusM();
  Position wpos{e.lat, e.lon};
  bool corridor = e.distance > radius;
  if (!corridor) {
    e.direction = WayPointDirectionTest(z, v.sine, v.cosine, wpos, wr,
                                        static_cast<uint32_t>(e.previous),
                                        static_cast<uint32_t>(e.next));
    e.type = wr.TypeByte();
    // Type 7 matches whatever the heading.
    if (e.type == 0x1C) e.direction = kRight;
    // Types 3 and 5 get a second chance on the adjoining segments before off path is accepted.
    if ((e.type == 0x0C || e.type == 0x14) && e.direction == kOffPath) {
      corridor = true;
    } else {
      // The stored offset points from the waypoint to the vehicle, so a negative product with the
      // heading means closing in. A vehicle 40 m south and driving north has north -40 and cosine
      // 1, giving -40: approaching.
      if (e.distance <= 20)
        e.side = kAtPoint;
      else
        e.side = (e.north * v.cosine + e.east * v.sine < 0) ? kApproaching : kLeaving;
    }
  }
  if (!corridor) return;

  Position vpos{v.lat, v.lon};
  Segment seg;
  int32_t side = kSideNone;
  uint32_t a = kNoWaypoint, b = kNoWaypoint;
  Position q;
  if (e.previous != static_cast<int32_t>(kNoWaypoint) &&
      CalcCoords(z, static_cast<uint32_t>(e.previous), &q)) {
    // Ends are excluded, so the vehicle must be level with the segment and no farther from it than
    // the radius. The previous segment has priority; when it fits, the second call is skipped and
    // seg and side still describe it.
    int r = FieldOfRegardCalc(z, v.sine, v.cosine, q, wpos, vpos, false, &seg, &side);
    if (r >= 0 && r <= radius) {
      a = static_cast<uint32_t>(e.previous);
      b = static_cast<uint32_t>(e.waypoint);
    }
  }
  if (a == kNoWaypoint && e.next != static_cast<int32_t>(kNoWaypoint) &&
      CalcCoords(z, static_cast<uint32_t>(e.next), &q)) {
    int r = FieldOfRegardCalc(z, v.sine, v.cosine, wpos, q, vpos, false, &seg, &side);
    if (r >= 0 && r <= radius) {
      a = static_cast<uint32_t>(e.waypoint);
      b = static_cast<uint32_t>(e.next);
    }
  }
  if (a == kNoWaypoint) return;
  WaypointRec ar, br;
  if (!GetWypt(z, a, &ar) || !GetWypt(z, b, &br)) return;
  bool byB = false;
  e.direction = CorridorDirectionTest(v.sine, v.cosine, seg, ar, br, &byB);
  e.type = (byB ? br : ar).TypeByte();
  if (e.type == 0x1C) e.direction = kRight;
  e.side = side;
  // Only corridor results get here. A type-3 match in the right direction on a camera without bit
  // 0x40 is made undecided, so this entry raises nothing.
  if (e.type == 0x0C && e.direction == kRight && cam.Bit40() == 0) e.direction = kUndecided;
}

// Picks at most one event per camera from its entries, in creation order.
void RaiseEvent(Zone& z, const MatchGroup& g) {
  // A right match in segment 0, or one of type 7, locks the choice. A right match in another
  // segment can still be replaced by a later right one, but shuts out wrong-way entries: after
  // segment 2 matches right, a wrong-way segment 0 is ignored.
  int event = -1;
  const MatchEntry* chosen = nullptr;
  const MatchEntry* seg0 = nullptr;
  bool locked = false;
  bool laterRight = false;
  for (int i = 0; i < g.count; ++i) {
    const MatchEntry& e = g.entries[i];
    int type = e.type >> 2;
    if (e.segment == 0) seg0 = &e;
    if (e.direction == kRight) {
      // Type 6 in the right direction overrides everything, even a locked choice, and ends the
      // camera's turn with event 16.
      if (type == 6) {
        Dispatch(z, g.camera, 16, &e);
        return;
      }
      if (!locked) {
        chosen = &e;
        switch (type) {
          case 3: event = 8; break;
          case 1: event = 2; break;
          case 2: event = 3; break;
          case 4: event = 10; break;
          case 7: event = 10; locked = true; break;
          case 5: event = 14; break;
          default: break;
        }
        if (e.segment == 0) locked = true;
        if (!locked) laterRight = true;
      }
    } else if (e.direction == kWrong && !locked && !laterRight) {
      chosen = &e;
      switch (type) {
        case 3: event = 9; break;
        case 1: event = 4; break;
        case 2: event = 5; break;
        case 4: event = 11; break;
        case 5: event = 15; break;
        default: break;
      }
    }
  }
  if (event >= 0) {
    Dispatch(z, g.camera, event, chosen);
    return;
  }
  // Off-path events come from segment 0 alone, and only when no right or wrong match produced an
  // event.
  if (seg0 == nullptr || seg0->direction != kOffPath) return;
  int type = seg0->type >> 2;
  if (seg0->side == kApproaching && (type == 2 || type == 3))
    event = 6;
  else if (seg0->side == kApproaching && type == 4)
    event = 12;
  else if (seg0->side == kAtPoint && type == 2)
    event = 7;
  else if (seg0->side == kAtPoint && type == 4)
    event = 13;
  if (event >= 0) Dispatch(z, g.camera, event, seg0);
}

// Sends an event to each occupied slot without a match entry, so events sent this way must not
// depend on one.
void EventToAll(Zone& z, int event) {
  CameraState* pool = TheEngine().pool;
  for (int s = 0; s < kPoolSize; ++s)
    if (pool[s].camera != kNoCamera) UpdateStateMachine(z, event, nullptr, &pool[s]);
}

}  // namespace

int CalcDistance(const Zone& z, int32_t lat1, int32_t lon1, int32_t lat2, int32_t lon2,
                 int16_t* east, int16_t* north) {
  if (east) *east = 0;
  if (north) *north = 0;
  float u = static_cast<float>(z.hdr.unitsPerMinute);
  // Widened to 64 bits first, since the difference of two 32-bit coordinates can overflow.
  int64_t dlat = int64_t{lat2} - lat1;
  int64_t dlon = int64_t{lon2} - lon1;
  // Differences past 16 bits, or metre components past 16 bits, are beyond
  // range rather than wrapped into a small number.
  if (!FitsI16(dlat) || !FitsI16(dlon)) return kBeyondRange;
  // A minute of latitude is 1852 m. With 100 units per minute, 10 units north give 185 m; 10 units
  // east at table value 79 give 115 m, and the distance truncates to 217 m.
  int64_t n = TruncF(static_cast<float>(dlat) * 1852.0f / u);
  int c = CosForMean(z, lat1, lat2);
  int64_t e = TruncF(static_cast<float>(c) * (static_cast<float>(dlon) * 1852.0f) /
                     (127.0f * u));
  if (!FitsI16(n) || !FitsI16(e)) return kBeyondRange;
  float d = std::sqrt(static_cast<float>(n * n) + static_cast<float>(e * e));
  if (d > 32767.0f) return kBeyondRange;
  if (east) *east = static_cast<int16_t>(e);
  if (north) *north = static_cast<int16_t>(n);
  return static_cast<int>(TruncF(d));
}

// Works in floating point without the 16-bit cut, so far points still get comparable distances and
// both components are filled.
float FCalcDistance(const Zone& z, int32_t lat1, int32_t lon1, int32_t lat2, int32_t lon2,
                    float* east, float* north) {
  float u = static_cast<float>(z.hdr.unitsPerMinute);
  float n = static_cast<float>(int64_t{lat2} - lat1) * 1852.0f / u;
  int c = CosForMean(z, lat1, lat2);
  float e = static_cast<float>(c) * (static_cast<float>(int64_t{lon2} - lon1) * 1852.0f) /
            (127.0f * u);
  if (east) *east = e;
  if (north) *north = n;
  return std::sqrt(n * n + e * e);
}

// Integer square root of x*x + y*y by Newton's method, starting from the larger magnitude and
// stopping when a step changes by at most 1. For 30 and 40: 40, then 51, then 50. Inputs must fit
// 16 bits so the squares fit the 32-bit sum.
int Rss(int x, int y) {
  if (x == 0 && y == 0) return 0;
  uint32_t sq = static_cast<uint32_t>(x * x) + static_cast<uint32_t>(y * y);
  int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  uint16_t r = static_cast<uint16_t>(ax > ay ? ax : ay);
  // The 16-bit quotient can wrap for the largest inputs and drive r to 0;
  // the division is then skipped and the iteration count is bounded.
  for (int n = 0; n < 40; ++n) {
    if (r == 0) return 0;
    uint16_t q = static_cast<uint16_t>(sq / r);
    uint16_t r2 = static_cast<uint16_t>((r + q) / 2);
    int diff = static_cast<int>(r2) - static_cast<int>(r);
    if (diff >= -1 && diff <= 1) return r2;
    r = r2;
  }
  return r;
}

int FieldOfRegardCalc(const Zone& z, float sine, float cosine, Position a, Position b,
                      Position vehicle, bool withEnds, Segment* seg, int32_t* side) {
  int64_t u = z.hdr.unitsPerMinute;
  // Multiplies before dividing so that fractions of a minute survive the integer division.
  auto metres = [u](int64_t units) { return units * 1852 / u; };
  int64_t mean = (int64_t{b.lat} / 2 + int64_t{a.lat} / 2) / (60 * u);
  int64_t c = CosAt(mean);
  // A and B are the segment's north and east parts; C and D are the vehicle's, both measured from
  // a.
  int64_t A = metres(int64_t{b.lat} - a.lat);
  int64_t B = c * metres(int64_t{b.lon} - a.lon) / 127;
  int64_t C = metres(int64_t{vehicle.lat} - a.lat);
  int64_t D = c * metres(int64_t{vehicle.lon} - a.lon) / 127;
  // Components past 16 bits would wrap into a false corridor.
  if (!FitsI16(A) || !FitsI16(B) || !FitsI16(C) || !FitsI16(D)) return -1;
  int L1 = Rss(static_cast<int>(A), static_cast<int>(B));
  int L2 = Rss(static_cast<int>(C), static_cast<int>(D));
  seg->east = static_cast<int>(B);
  seg->north = static_cast<int>(A);
  seg->length = L1;
  if (L2 == 0) {
    *side = kAtPoint;
    return 0;
  }
  // Both ends coincide, so there is no line to project on and the plain distance to the point is
  // returned.
  if (L1 == 0) {
    if (L2 < 20)
      *side = kAtPoint;
    else
      *side = (D * sine + C * cosine > 0) ? kLeaving : kApproaching;
    return L2;
  }
  // cross is the sideways offset from the line and along the distance travelled from a. For a
  // segment 100 m north and a vehicle 50 m north and 30 m east, cross is -30, along is 50 and the
  // result is 30.
  int64_t crossFull = (C * B - D * A) / L1;
  int64_t alongFull = (C * A + D * B) / L1;
  if (!FitsI16(crossFull) || !FitsI16(alongFull)) return -1;
  int cross = static_cast<int16_t>(crossFull);
  if (cross > -20 && cross < 20) {
    *side = kAtPoint;
  } else {
    // q shows to which side of the line the heading leads. The same sign as cross means the gap
    // grows: in that example, heading east gives q = -100 and leaving. Driving parallel gives 0
    // and counts as approaching.
    float q = B * cosine - A * sine;
    *side = ((cross > 0 && q > 0) || (cross < 0 && q < 0)) ? kLeaving : kApproaching;
  }
  int along = static_cast<int16_t>(alongFull);
  // Before a or past b the nearest point is an end, which counts only when the caller asked for
  // ends.
  if (along < 0) return withEnds ? L2 : -1;
  if (along <= L1) return cross < 0 ? -cross : cross;
  return withEnds ? Rss(Trunc16(B - D), Trunc16(A - C)) : -1;
}

int FindWaypointGroup(Zone& z, uint8_t zoneNo, int32_t lat, int32_t lon,
                      const uint32_t** list) {
  CellCache& cc = TheEngine().cells;
  const DbHeader& h = z.hdr;
  *list = cc.list;
  // Outside the covered area nothing is found and the cached cell is left as it was.
  if (lat < h.minLat || lat > h.maxLat || lon < h.minLon || lon > h.maxLon) return 0;
  uint32_t S = static_cast<uint32_t>(h.rowStride);
  uint32_t cols = S - 1;
  uint32_t R = static_cast<uint32_t>(h.bandCount);
  uint32_t cell =
      cols * static_cast<uint32_t>((int64_t{lat} - h.minLat) / h.latCellSize) +
      static_cast<uint32_t>((int64_t{lon} - h.minLon) / h.lonCellSize);
  // The list depends only on zone and cell, so fixes inside one cell reuse it without reading
  // records.
  if (cc.valid && cc.zone == zoneNo && cc.cell == cell) return cc.count;

  cc.valid = true;
  cc.zone = zoneNo;
  cc.cell = cell;
  cc.count = 0;
  // One bit per neighbour in probe order. Cells are numbered continuously, so in the first column
  // the western probes would land at the far end of another band: with 10 cells per band, cell 20
  // minus 1 is 19. 0x3E drops bits 0, 6 and 7; 0xE3 drops the eastern bits 2 to 4 in the last
  // column.
  uint8_t mask = 0xFF;
  if (cell % cols == 0)
    mask = 0x3E;
  else if ((cell + 1) % cols == 0)
    mask = 0xE3;
  // The first band has nothing below it and the unsigned subtractions could wrap, so 0x8F drops
  // bits 4 to 6.
  if (cell < cols)
    mask &= 0x8F;
  else if (cell + R - 1 >= R * S)
    mask &= 0xF8;
  const uint32_t probes[9] = {cell + S - 2, cell + S - 1, cell + S, cell + 1, cell - S + 2,
                              cell - S + 1, cell - S,     cell - 1, cell};
  const uint32_t W = h.waypointCount;
  for (int k = 0; k < 9 && cc.count < kMaxSearch; ++k) {
    if (k < 8 && !(mask & (1u << k))) continue;
    uint32_t p = probes[k];
    // The waypoint table doubles as a hash table keyed by cell number.
    uint32_t slot = p % W;
    // A rehash chain visits each slot at most once; a longer walk is a cycle.
    for (uint32_t steps = 0; slot != kNoWaypoint && steps < W; ++steps) {
      WaypointRec r;
      if (!GetWypt(z, slot, &r)) break;
      // Different cells can share a starting slot, so each record's own cell must be compared.
      // With 1000 waypoints, cells 234 and 1234 both start at slot 234.
      if (r.Cell() == p) {
        cc.list[cc.count++] = slot;
        if (cc.count == kMaxSearch) break;
      }
      slot = r.Rehash();
    }
  }
  return cc.count;
}

bool ExamineWyptChain(Zone& z, uint32_t w, uint32_t* previous, uint32_t* next,
                      uint16_t* camera, uint8_t* segment) {
  const uint32_t W = z.hdr.waypointCount;
  WaypointRec wr;
  if (!GetWypt(z, w, &wr)) return false;
  *previous = kNoWaypoint;
  *next = kNoWaypoint;
  // A break after w ends its segment, so the waypoint that follows in the chain is not a
  // neighbour.
  if (!wr.Break() && wr.Successor() < W) *next = wr.Successor();

  // The chain's last waypoint names the camera. No chain is longer than the
  // table, so a longer walk is a cycle and the waypoint is skipped.
  WaypointRec cur = wr;
  for (uint32_t steps = 0; !cur.Last(); ++steps)
    if (steps >= W || !GetWypt(z, cur.Next(), &cur)) return false;
  uint16_t cam = cur.CameraIndex();
  CameraRec c;
  if (!GetCam(z, cam, &c)) return false;

  // Walks from the camera's first waypoint to the one before w, counting breaks. In a chain 10,
  // 11, 12 with a break, 13: waypoint 11 is in segment 0 with neighbours 10 and 12, while 13 is in
  // segment 1 and has no previous.
  uint8_t seg = 0;
  uint32_t first = c.FirstWaypoint();
  if (w != first) {
    uint32_t x = first;
    WaypointRec xr;
    if (!GetWypt(z, x, &xr)) return false;
    for (uint32_t steps = 0; xr.Successor() != w; ++steps) {
      // w must lie on the chain that its camera starts.
      if (xr.Last() || steps >= W) return false;
      if (xr.Break()) ++seg;
      x = xr.Next();
      if (!GetWypt(z, x, &xr)) return false;
    }
    if (xr.Break())
      ++seg;
    else
      *previous = x;
  }
  *camera = cam;
  *segment = seg;
  return true;
}

Position FindNearestCamera(Zone& z, uint16_t camera, int32_t lat, int32_t lon) {
  Position best;
  CameraRec c;
  if (!GetCam(z, camera, &c)) return best;
  float bestD = 0;
  bool found = false;
  uint32_t x = c.FirstWaypoint();
  const uint32_t W = z.hdr.waypointCount;
  // The step limit ends the walk on a cyclic chain; the best point found so far is still returned.
  for (uint32_t steps = 0; steps < W; ++steps) {
    WaypointRec r;
    if (!GetWypt(z, x, &r)) break;
    // Only types 3 and 4 count as camera points. On equal distances the earlier one in the chain
    // is kept.
    if (r.Type() == 3 || r.Type() == 4) {
      Position p = CalcCoords(z, r);
      float d = FCalcDistance(z, p.lat, p.lon, lat, lon, nullptr, nullptr);
      if (!found || d < bestD) {
        best = p;
        bestD = d;
        found = true;
      }
    }
    if (r.Last()) break;
    x = r.Next();
  }
  return best;
}

// The movement tracker and the alert records are not touched here.
void ResetMatching() {
  Engine& e = TheEngine();
  e.vehicle.headingValid = 0;
  e.cells.valid = false;
  e.cells.cell = 0x00FFFFFF;
  e.cells.count = 0;
}

void ProcessGPS(int mode, const SPDCAM_VEHICLE_DATA* v, Zone* zp, uint8_t zoneNo) {
  Engine& eng = TheEngine();
  // Neither v nor zp is read in this mode, so both may be null.
  if (mode == 0) {
    ResetPool();
    eng.vehicle.headingValid = 0;
    return;
  }
  Zone& z = *zp;
  UpdateVehicleData(z, *v);
  // Without a heading no matching is possible; existing records get event 1 instead of 0 and 17,
  // and the deletion pass still runs.
  if (!eng.vehicle.headingValid) {
    EventToAll(z, 1);
    DeletionPass();
    return;
  }
  EventToAll(z, 0);

  const ProcVehicleData& veh = eng.vehicle;
  const uint32_t* found = nullptr;
  int n = FindWaypointGroup(z, zoneNo, veh.lat, veh.lon, &found);
  uint32_t list[kMaxSearch];
  for (int i = 0; i < n; ++i) list[i] = found[i];

  static MatchTable table;  // one fix at a time; kept off the caller's stack
  table.count = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t w = list[i];
    WaypointRec wr;
    if (!GetWypt(z, w, &wr)) continue;
    Position p = CalcCoords(z, wr);
    int16_t east, north;
    // The order of the points matters: the offset must run from waypoint to vehicle, as TestEntry
    // derives approaching and leaving from its sign.
    int d = CalcDistance(z, p.lat, p.lon, veh.lat, veh.lon, &east, &north);
    // Also rejects kBeyondRange, which keeps the distance within the 16-bit field it is stored in.
    // It comes before the chain walk, which may read many records.
    if (d > kGroupRange) continue;
    uint32_t prev, next;
    uint16_t camera;
    uint8_t segment;
    if (!ExamineWyptChain(z, w, &prev, &next, &camera, &segment)) continue;
    bool created;
    MatchEntry* e = GetMatchedTableDataPtr(table, camera, segment, &created);
    // Each segment keeps only its nearest waypoint.
    if (e == nullptr || !(created || d < e->distance)) continue;
    e->distance = static_cast<int16_t>(d);
    e->east = east;
    e->north = north;
    e->waypoint = static_cast<int32_t>(w);
    e->previous = static_cast<int32_t>(prev);
    e->next = static_cast<int32_t>(next);
    e->lat = p.lat;
    e->lon = p.lon;
    e->direction = kUndecided;
    e->side = kSideNone;
  }

  for (int g = 0; g < table.count; ++g) {
    CameraRec cam;
    if (!GetCam(z, table.groups[g].camera, &cam)) continue;
    for (int i = 0; i < table.groups[g].count; ++i) TestEntry(z, cam, table.groups[g].entries[i]);
  }
  // Events follow only after every entry has been tested, since the choice for a camera weighs all
  // its segments together.
  for (int g = 0; g < table.count; ++g) RaiseEvent(z, table.groups[g]);

  // Event 17 closes the fix for all records, including those just created, and must precede the
  // deletion pass.
  EventToAll(z, 17);
  DeletionPass();
}

}  // namespace spdcam
