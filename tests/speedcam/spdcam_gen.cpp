/*
 * Builds speed-camera databases as byte buffers and produces synthetic GPS drives to run against
 * them. Camera chains go to Build, which checks them, numbers their grid cells, gives the
 * waypoints hash slots and only then writes the tables, since the links need final slot numbers.
 * The buffer can then be edited in place, after which the checksum has to be recomputed, and
 * wrapped or written to disk. Routes become one-second fixes, which the sentence functions turn
 * into receiver text. Nothing is shared between calls; random output depends on the seed passed
 * in.
 */
#include "spdcam_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace spdcamgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegLat = 60.0 * 1852.0;
constexpr uint32_t kNone = 0x3FFFF;
constexpr uint32_t kMaxWaypoints = 0x3FFFF;  // indices are 18 bits, 0x3FFFF is "none"
constexpr uint32_t kMaxCameras = 0xFFFF;

double Rad(double deg) { return deg * kPi / 180.0; }

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

}  // namespace

// Flat-earth step: the metres are split into north and east parts, and the east part is divided by
// the cosine of the starting latitude. Bearings need no wrapping, so callers may pass values such
// as travel + 180. Going 1852 m at bearing 0 adds 1/60 degree of latitude.
LatLon Offset(LatLon p, double bearingDeg, double metres) {
  double north = metres * std::cos(Rad(bearingDeg));
  double east = metres * std::sin(Rad(bearingDeg));
  LatLon q;
  q.lat = p.lat + north / kMetresPerDegLat;
  q.lon = p.lon + east / (kMetresPerDegLat * std::cos(Rad(p.lat)));
  return q;
}

double DistanceM(LatLon a, LatLon b) {
  double north = (b.lat - a.lat) * kMetresPerDegLat;
  // The cosine is taken at the mean latitude, so swapping the two points gives the same distance.
  // Offset uses the start latitude, so a distance measured back can differ very slightly.
  double east = (b.lon - a.lon) * kMetresPerDegLat * std::cos(Rad((a.lat + b.lat) / 2));
  return std::sqrt(north * north + east * east);
}

double BearingDeg(LatLon a, LatLon b) {
  double north = (b.lat - a.lat) * kMetresPerDegLat;
  double east = (b.lon - a.lon) * kMetresPerDegLat * std::cos(Rad((a.lat + b.lat) / 2));
  // East comes first so that the angle runs clockwise from north. Due west gives -90, which the
  // next line turns into 270.
  double deg = std::atan2(east, north) * 180.0 / kPi;
  return deg < 0 ? deg + 360.0 : deg;
}

int32_t GridInfo::LatUnits(double deg) const {
  return static_cast<int32_t>(std::lround(deg * 60.0 * unitsPerMinute));
}
int32_t GridInfo::LonUnits(double deg) const {
  return static_cast<int32_t>(std::lround(deg * 60.0 * unitsPerMinute));
}
// Cells are numbered band by band, stride - 1 to a band. With stride 11 and 256-unit cells, a
// point 520 units north and 300 east of the minimum is in band 2, column 1, cell 10 * 2 + 1 = 21.
// The point must not lie below the minimum, because integer division rounds towards zero; Build
// checks this first.
uint32_t GridInfo::CellOf(int32_t latU, int32_t lonU) const {
  return static_cast<uint32_t>(stride - 1) * static_cast<uint32_t>((latU - minLat) / latCell) +
         static_cast<uint32_t>((lonU - minLon) / lonCell);
}

size_t CameraOffset(uint32_t camera) { return kHeaderSize + 4u * camera; }
size_t WaypointOffset(const Database& db, uint32_t slot) {
  return kHeaderSize + 4u * db.cameraCount + 12u * slot;
}

// Writes the low byte first. The at() calls throw std::out_of_range rather than write past the
// buffer.
void PutU16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b.at(off) = static_cast<uint8_t>(v);
  b.at(off + 1) = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.at(off + i)) << (8 * i);
  return v;
}

void SetLink18(std::vector<uint8_t>& b, size_t wpOff, size_t at, uint32_t v) {
  size_t o = wpOff + at;
  b.at(o) = static_cast<uint8_t>(v);
  b.at(o + 1) = static_cast<uint8_t>(v >> 8);
  // The upper six bits of the third byte belong to other fields (type, direction and break at byte
  // 2, radius and last mark at byte 5), so just the two low bits are replaced. Bits of v above the
  // 18th are dropped.
  b.at(o + 2) = static_cast<uint8_t>((b.at(o + 2) & 0xFC) | ((v >> 16) & 0x03));
}

// Stores the value that makes the 16-bit words of the buffer, plus the starting 1, add up to 0
// modulo 65536. If the other words sum to 0x1234, s is 0x1235 and 0xEDCB is stored. The field is
// cleared first so that its old value does not count. A trailing odd byte is not summed.
void FixChecksum(std::vector<uint8_t>& b) {
  PutU16(b, 18, 0);
  uint32_t s = 1;
  for (size_t i = 0; i + 1 < b.size(); i += 2) s += static_cast<uint32_t>(b[i] | b[i + 1] << 8);
  PutU16(b, 18, static_cast<uint16_t>((65536 - (s & 0xFFFF)) & 0xFFFF));
}

Database Build(const Grid& g, const std::vector<Camera>& cameras, const Options& opt) {
  Require(g.unitsPerMinute >= 1, "units per minute must be at least 1");
  Require(g.latCell >= 1 && g.latCell <= 256 && g.lonCell >= 1 && g.lonCell <= 256,
          "cell sizes must be 1-256 units");
  Require(g.latMax > g.latMin && g.lonMax > g.lonMin, "empty grid box");
  Require(!cameras.empty() && cameras.size() <= kMaxCameras, "1-65535 cameras");

  Database db;
  GridInfo& gi = db.grid;
  gi.unitsPerMinute = g.unitsPerMinute;
  gi.latCell = g.latCell;
  gi.lonCell = g.lonCell;
  double upd = 60.0 * g.unitsPerMinute;
  // Rounding down moves the minimum outwards, for negative coordinates too, so the south-west
  // corner stays inside the box.
  gi.minLat = static_cast<int32_t>(std::floor(g.latMin * upd));
  gi.minLon = static_cast<int32_t>(std::floor(g.lonMin * upd));
  // The extra unit gives the upper edge a cell of its own when it falls on a boundary: a box 512
  // units high with 256-unit cells needs three bands, as unit 512 is past the second one
  // (256-511).
  int64_t bands = static_cast<int64_t>(std::ceil((g.latMax * upd - gi.minLat + 1) / g.latCell));
  int64_t cols = static_cast<int64_t>(std::ceil((g.lonMax * upd - gi.minLon + 1) / g.lonCell));
  // Cell numbers must stay below 2^30, because a waypoint record keeps only 30 bits of them.
  Require(bands >= 1 && cols >= 1 && bands * cols < (int64_t{1} << 30), "grid too large");
  gi.bands = static_cast<int32_t>(bands);
  gi.stride = static_cast<int32_t>(cols + 1);
  gi.maxLat = static_cast<int32_t>(gi.minLat + bands * g.latCell - 1);
  gi.maxLon = static_cast<int32_t>(gi.minLon + cols * g.lonCell - 1);

  // Flatten the chains.
  struct Flat {
    uint32_t camera;
    bool last;
    // Points into the caller's cameras, which stay unchanged while Build runs.
    const Waypoint* wp;
    int32_t latU, lonU;
    uint32_t cell;
  };
  // Waypoints are appended chain by chain, so the successor of entry i is entry i + 1 unless i is
  // the last of its chain. The link written further down relies on this order.
  std::vector<Flat> flat;
  for (uint32_t c = 0; c < cameras.size(); ++c) {
    const Camera& cam = cameras[c];
    Require(!cam.chain.empty(), "a camera needs at least one waypoint");
    Require(cam.type >= 0 && cam.type <= 127, "camera type 0-127");
    // The camera word has four bits for the tens and one for the five, hence the upper limit of
    // 155.
    Require(cam.limit >= 0 && cam.limit <= 155 && cam.limit % 5 == 0, "limit 0-155 in fives");
    for (size_t i = 0; i < cam.chain.size(); ++i) {
      const Waypoint& w = cam.chain[i];
      Require(w.type >= 1 && w.type <= 7, "waypoint type 1-7");
      Require(w.radiusM >= 0 && w.radiusM <= 75 && w.radiusM % 5 == 0, "radius 0-75 in fives");
      Require((w.dir & ~0x60) == 0, "direction flags 0x00, 0x20, 0x40 or 0x60");
      Flat f{c, i + 1 == cam.chain.size(), &w, gi.LatUnits(w.pos.lat), gi.LonUnits(w.pos.lon), 0};
      // Has to come before CellOf, which gives meaningless numbers for points outside the box.
      Require(f.latU >= gi.minLat && f.latU <= gi.maxLat && f.lonU >= gi.minLon &&
                  f.lonU <= gi.maxLon,
              "waypoint outside the grid");
      f.cell = gi.CellOf(f.latU, f.lonU);
      flat.push_back(f);
    }
  }
  // With at most 0x3FFFF waypoints the highest slot is 0x3FFFE, so a real slot never equals kNone.
  // Every camera has a waypoint by now, so W is at least 1 and the modulo and W - 1 below are
  // valid.
  Require(flat.size() <= kMaxWaypoints, "at most 262143 waypoints");
  const uint32_t W = static_cast<uint32_t>(flat.size());
  db.waypointCount = W;
  db.cameraCount = static_cast<uint16_t>(cameras.size());

  // Coalesced hashing: a waypoint takes its home slot (cell mod W) when it is
  // free, else the highest free slot, linked to the end of the home chain.
  std::vector<uint32_t> slotOf(W), rehash(W, kNone);
  std::vector<bool> used(W, false);
  // Only moves down. There are as many slots as waypoints, so a free one is left for each
  // insertion and the index cannot run below zero.
  uint32_t freeSlot = W - 1;
  for (uint32_t i = 0; i < W; ++i) {
    uint32_t home = flat[i].cell % W;
    uint32_t slot = home;
    // With W = 4 and cells 5, 9 and 3: cell 5 takes slot 1; cell 9 also has home 1, so it gets
    // slot 3 and rehash[1] = 3; cell 3 finds its home 3 taken, gets slot 2, and rehash[3] = 2. The
    // chain 1, 3, 2 now mixes different cells, so a lookup has to compare cell numbers.
    if (used[home]) {
      uint32_t end = home;
      while (rehash[end] != kNone) end = rehash[end];
      while (used[freeSlot]) --freeSlot;
      slot = freeSlot;
      rehash[end] = slot;
    }
    used[slot] = true;
    slotOf[i] = slot;
  }

  db.slots.assign(cameras.size(), {});
  // Flat order is chain order, so the first entry of each list is the start of that camera's
  // chain.
  for (uint32_t i = 0; i < W; ++i) db.slots[flat[i].camera].push_back(slotOf[i]);

  const size_t camOff = kHeaderSize;
  const size_t wpOff = kHeaderSize + 4u * cameras.size();
  // Zero filling matters: the type bits are later ORed into byte 2 of a record, and header bytes
  // that are not set explicitly stay 0.
  db.bytes.assign(wpOff + 12u * W, 0);
  std::vector<uint8_t>& b = db.bytes;

  for (uint32_t c = 0; c < cameras.size(); ++c) {
    const Camera& cam = cameras[c];
    // From the low end: 18 bits first slot, 4 bits tens of the limit, the two flag bits, 7 bits
    // type, and the five of the limit on top. Slot 3, limit 85 and type 9 without flags give
    // 0x89200003.
    uint32_t v = db.slots[c][0] | static_cast<uint32_t>(cam.limit / 10) << 18 |
                 (cam.bit40 ? 1u << 22 : 0) | (cam.bit80 ? 1u << 23 : 0) |
                 static_cast<uint32_t>(cam.type) << 24 | (cam.limit % 10 == 5 ? 1u << 31 : 0);
    PutU32(b, camOff + 4u * c, v);
  }
  for (uint32_t i = 0; i < W; ++i) {
    const Flat& f = flat[i];
    uint8_t* r = &b[wpOff + 12u * slotOf[i]];
    // The same field holds the next slot or, in the last waypoint, the camera index, which leads
    // back from a chain's end to its camera. Bit 0x40 of byte 5 tells the two apart.
    uint32_t link = f.last ? f.camera : slotOf[i + 1];
    if (f.last) {
      r[0] = static_cast<uint8_t>(link);
      r[1] = static_cast<uint8_t>(link >> 8);
    } else {
      r[0] = static_cast<uint8_t>(link);
      r[1] = static_cast<uint8_t>(link >> 8);
      r[2] = static_cast<uint8_t>((link >> 16) & 0x03);
    }
    // ORed in because the two low bits may already hold the top of the link. Type fills bits 2-4,
    // direction bits 5-6 and break bit 7.
    r[2] |= static_cast<uint8_t>(f.wp->type << 2 | f.wp->dir | (f.wp->brk ? 0x80 : 0));
    uint32_t rh = rehash[slotOf[i]];
    r[3] = static_cast<uint8_t>(rh);
    r[4] = static_cast<uint8_t>(rh >> 8);
    // An entry without a successor gets kNone, which sets both low bits here and all of bytes 3
    // and 4.
    r[5] = static_cast<uint8_t>(((rh >> 16) & 0x03) | (f.wp->radiusM / 5) << 2 |
                                (f.last ? 0x40 : 0));
    r[6] = static_cast<uint8_t>(f.cell);
    r[7] = static_cast<uint8_t>(f.cell >> 8);
    r[8] = static_cast<uint8_t>(f.cell >> 16);
    // The top six bits of the cell number sit apart from the other three bytes, since bytes 9 and
    // 10 hold the offsets within the cell.
    r[11] = static_cast<uint8_t>((f.cell >> 24) & 0x3F);
    r[9] = static_cast<uint8_t>((f.latU - gi.minLat) % gi.latCell);
    r[10] = static_cast<uint8_t>((f.lonU - gi.minLon) % gi.lonCell);
  }

  PutU32(b, 0, static_cast<uint32_t>(b.size()));
  PutU32(b, 4, opt.databaseId);
  PutU16(b, 20, gi.latCell);
  PutU16(b, 22, gi.lonCell);
  PutU32(b, 24, static_cast<uint32_t>(gi.minLat));
  PutU32(b, 28, static_cast<uint32_t>(gi.minLon));
  PutU32(b, 32, static_cast<uint32_t>(gi.bands));
  PutU32(b, 36, static_cast<uint32_t>(gi.stride));
  PutU32(b, 40, static_cast<uint32_t>(gi.maxLat));
  PutU32(b, 44, static_cast<uint32_t>(gi.maxLon));
  PutU16(b, 48, gi.unitsPerMinute);
  PutU16(b, 50, db.cameraCount);
  PutU32(b, 52, W);
  // Must stay the last write, as the sum covers the header and both tables.
  FixChecksum(b);
  return db;
}

std::vector<uint8_t> Wrap(const std::vector<uint8_t>& db, const Options& opt) {
  std::vector<uint8_t> out(80 + db.size(), 0);
  std::memcpy(out.data(), "QLMSAFETYCAM", 12);
  out[32] = opt.code[0];
  out[33] = opt.code[1];
  // A version longer than 16 bytes is cut and then has no terminator; a shorter one is padded with
  // the zeros already there.
  std::memcpy(out.data() + 48, opt.version.data(), std::min<size_t>(16, opt.version.size()));
  out[64] = static_cast<uint8_t>(opt.speedUnit);
  out[65] = static_cast<uint8_t>(opt.distanceUnit);
  std::copy(db.begin(), db.end(), out.begin() + 80);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered data may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}

Camera ApproachCamera(LatLon camera, double travelBearing, const std::vector<double>& before,
                      const std::vector<int>& types, int radiusM) {
  Camera c;
  for (size_t i = 0; i < before.size(); ++i) {
    Waypoint w;
    // Steps back against the travel direction. The chain keeps the order of the distances given,
    // so list them from far to near. A types list shorter than the distances throws
    // std::out_of_range.
    w.pos = Offset(camera, travelBearing + 180.0, before[i]);
    w.type = types.at(i);
    w.radiusM = radiusM;
    c.chain.push_back(w);
  }
  return c;
}

Camera FixedCamera(LatLon camera, double travelBearing, int limit, int type) {
  Camera c = ApproachCamera(camera, travelBearing, {300, 200, 100, 0}, {1, 2, 2, 3});
  c.limit = limit;
  c.type = type;
  return c;
}

std::vector<Fix> Drive(const std::vector<LatLon>& route, double kmh) {
  std::vector<Fix> out;
  // A speed of zero or less would never reach the end of the route, and a single point has no
  // segment.
  if (route.size() < 2 || kmh <= 0) return out;
  double step = kmh / 3.6;
  int knots = static_cast<int>(std::min(255.0, kmh / 1.852));
  size_t seg = 0;
  double into = 0;  // metres travelled along the current segment
  for (;;) {
    double len = DistanceM(route[seg], route[seg + 1]);
    // The distance left over is carried into the next segment, so corners do not disturb the
    // spacing, and several short segments can be passed in one second. The last segment is never
    // left.
    while (into > len && seg + 2 < route.size()) {
      into -= len;
      ++seg;
      len = DistanceM(route[seg], route[seg + 1]);
    }
    // The end point gets a fix only when a step lands on it: 100 m at 144 km/h gives fixes at 0,
    // 40 and 80 m.
    if (into > len) break;
    double bearing = BearingDeg(route[seg], route[seg + 1]);
    LatLon p = Offset(route[seg], bearing, into);
    Fix f;
    f.lat = p.lat;
    f.lon = p.lon;
    f.speedKnots = knots;
    f.heading = static_cast<int>(bearing) % 360;
    out.push_back(f);
    into += step;
  }
  return out;
}

std::vector<Fix> StandStill(LatLon at, int count, int heading) {
  Fix f;
  f.lat = at.lat;
  f.lon = at.lon;
  f.speedKnots = 0;
  f.heading = heading;
  return std::vector<Fix>(static_cast<size_t>(count), f);
}

std::vector<Fix> RandomFixes(LatLon sw, LatLon ne, int count, uint32_t seed) {
  // The same seed repeats the same fixes with the same standard library. Changing the order of the
  // draws below changes them.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> lat(sw.lat, ne.lat), lon(sw.lon, ne.lon);
  std::uniform_int_distribution<int> heading(0, 359), speed(10, 70);
  std::vector<Fix> out;
  for (int i = 0; i < count; ++i) {
    Fix f;
    f.lat = lat(rng);
    f.lon = lon(rng);
    f.heading = heading(rng);
    f.speedKnots = speed(rng);
    out.push_back(f);
  }
  return out;
}

std::string RmcSentence(const Fix& f, int secondOfDay) {
  // Turns degrees into degrees followed by minutes: 36.5 becomes 3630.0000 with two degree digits.
  // The sign is dropped here and carried by the hemisphere letter.
  auto dm = [](double deg, int degDigits) {
    double a = std::fabs(deg);
    int d = static_cast<int>(a);
    double m = (a - d) * 60.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d%07.4f", degDigits, d, m);
    return std::string(buf);
  };
  char body[128];
  int s = secondOfDay % 86400;
  std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,%c,%s,%c,%s,%c,%.1f,%.1f,010124,,,A",
                s / 3600, s / 60 % 60, s % 60, f.valid ? 'A' : 'V', dm(f.lat, 2).c_str(),
                f.lat < 0 ? 'S' : 'N', dm(f.lon, 3).c_str(), f.lon < 0 ? 'W' : 'E',
                static_cast<double>(f.speedKnots), static_cast<double>(f.heading));
  // The checksum is the XOR of the characters between the dollar sign and the asterisk, both
  // excluded. The line ending is left to the caller.
  uint8_t cs = 0;
  for (const char* p = body; *p; ++p) cs ^= static_cast<uint8_t>(*p);
  char line[160];
  std::snprintf(line, sizeof line, "$%s*%02X", body, cs);
  return line;
}

namespace {

std::string WithChecksum(const std::string& body) {
  uint8_t cs = 0;
  for (char c : body) cs ^= static_cast<uint8_t>(c);
  char sum[8];
  std::snprintf(sum, sizeof sum, "*%02X", cs);
  return "$" + body + sum;
}

}  // namespace

std::vector<std::string> NmeaTrack(const std::vector<Fix>& fixes, int startSecond) {
  std::vector<std::string> out;
  if (fixes.empty()) return out;
  // Advances with each RMC sentence, so the four lead-in sentences put the first real fix at
  // startSecond + 4.
  int t = startSecond;
  Fix lead = fixes.front();
  lead.valid = false;
  lead.speedKnots = 0;
  for (int i = 0; i < 4; ++i) out.push_back(RmcSentence(lead, t++));
  // Columns follow the GSV field order: satellite number, elevation, azimuth, signal strength. The
  // numbers must match those listed in the GSA sentence below.
  static const int kSats[8][4] = {{1, 40, 83, 46},  {2, 17, 308, 41}, {12, 7, 344, 39}, {14, 22, 228, 45},
                                  {15, 55, 120, 44}, {18, 31, 45, 38}, {22, 68, 190, 47}, {25, 12, 270, 33}};
  for (const Fix& f : fixes) {
    out.push_back(WithChecksum("GPGSA,A,3,01,02,12,14,15,18,22,25,,,,,1.8,0.9,1.5"));
    for (int s = 0; s < 2; ++s) {
      char body[128];
      int n = std::snprintf(body, sizeof body, "GPGSV,2,%d,08", s + 1);
      for (int k = 0; k < 4; ++k) {
        const int* v = kSats[s * 4 + k];
        // n is the length so far, so each satellite is appended after the previous one within the
        // remaining space.
        n += std::snprintf(body + n, sizeof body - static_cast<size_t>(n), ",%02d,%02d,%03d,%02d", v[0], v[1], v[2], v[3]);
      }
      out.push_back(WithChecksum(body));
    }
    out.push_back(RmcSentence(f, t++));
  }
  return out;
}

World CorridorWorld(uint32_t waypoints, uint32_t seed) {
  // The lower bound keeps the subtraction below from wrapping and the filler count above zero: the
  // corridor alone uses 188 waypoints, from 31 cameras ahead and 16 opposite.
  Require(waypoints >= 1000 && waypoints <= kMaxWaypoints, "1000-262143 waypoints");
  World w;
  std::mt19937 rng(seed);
  const LatLon origin{36.0, 127.0};
  const double routeBearing = 30.0;
  const double routeLen = 10000.0;
  LatLon end = Offset(origin, routeBearing, routeLen);
  w.route = {origin, Offset(origin, routeBearing, routeLen / 2), end};

  // The corridor: a camera every 300 m in the travel direction, every third
  // one a red light, with one for the opposite carriageway in between.
  uint32_t used = 0;
  for (double at = 600; at < routeLen - 300; at += 300) {
    LatLon p = Offset(origin, routeBearing, at);
    int n = static_cast<int>(at / 300);
    Camera c = FixedCamera(p, routeBearing, 50 + 10 * (n % 6), n % 3 == 0 ? 11 : 9);
    used += static_cast<uint32_t>(c.chain.size());
    w.cameras.push_back(c);
    if (n % 2 == 0) {
      Camera back = FixedCamera(Offset(p, routeBearing, 150), routeBearing + 180, 80);
      used += static_cast<uint32_t>(back.chain.size());
      w.cameras.push_back(back);
    }
  }

  // Filler cameras of about four waypoints, one per 4 km2, in a square
  // around the route, sharing out the rest so the count comes out exact.
  uint32_t rest = waypoints - used;
  uint32_t fillers = std::min<uint32_t>(rest / 4, kMaxCameras - static_cast<uint32_t>(w.cameras.size()));
  // The first extra fillers take one waypoint more. A request for 1001 leaves 813 for 203 fillers:
  // four each, and a fifth for one of them.
  uint32_t base = rest / fillers, extra = rest % fillers;
  double side = std::max(14000.0, std::sqrt(static_cast<double>(fillers) * 4.0e6));
  LatLon mid = w.route[1];
  LatLon sw = Offset(Offset(mid, 180, side / 2), 270, side / 2);
  LatLon ne = Offset(Offset(mid, 0, side / 2), 90, side / 2);
  std::uniform_real_distribution<double> lat(sw.lat, ne.lat), lon(sw.lon, ne.lon);
  std::uniform_real_distribution<double> bearing(0, 360);
  std::uniform_int_distribution<int> limit(3, 12);
  for (uint32_t i = 0; i < fillers; ++i) {
    int count = static_cast<int>(base + (i < extra ? 1 : 0));
    Camera c;
    c.limit = 10 * limit(rng);
    LatLon at{lat(rng), lon(rng)};
    double b = bearing(rng);
    // Counts down so that the chain starts at the farthest point and ends at the camera with type
    // 3.
    for (int k = count - 1; k >= 0; --k) {
      Waypoint wp;
      wp.pos = Offset(at, b + 180, 100.0 * k);
      wp.type = k == 0 ? 3 : (k >= 3 ? 1 : 2);
      c.chain.push_back(wp);
    }
    w.cameras.push_back(c);
  }

  // Keeps filler approaches that reach outside the square within the grid, as Build rejects
  // waypoints beyond it.
  const double margin = 2000;
  LatLon gsw = Offset(Offset(sw, 180, margin), 270, margin);
  LatLon gne = Offset(Offset(ne, 0, margin), 90, margin);
  w.grid.latMin = gsw.lat;
  w.grid.lonMin = gsw.lon;
  w.grid.latMax = gne.lat;
  w.grid.lonMax = gne.lon;
  return w;
}

}  // namespace spdcamgen
