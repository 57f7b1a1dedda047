// Matching one fix: the direction and corridor tests, the neighbour-cell
// search across cell borders and at the grid's edges, and the distance
// arithmetic at its limits.
#include <algorithm>
#include <random>
#include <set>

#include "speedcam/speedcam_engine.h"
#include "speedcam_test_util.h"

using namespace spdcamtest;

namespace {

const LatLon kHome{36.0, 127.0};

// A road north from kHome: two far waypoints 400 m apart, then the camera
// 200 m on, all with the same direction flags.
Camera Road(uint8_t flags, int radius) {
  Camera c = ApproachCamera(Offset(kHome, 0, 600), 0, {600, 200, 0}, {1, 1, 3}, radius);
  for (Waypoint& w : c.chain) w.dir = flags;
  return c;
}

// Whether one fix at p with this heading is announced, on a fresh open.
bool Announced(const Camera& cam, LatLon p, int heading) {
  ScratchDir dir;
  Database db = Build(GridAround(kHome), {cam});
  EXPECT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  SPDCAM_RESULT r = Lookup(At(p, heading, 40));
  SPDCAM_Close(0);
  return r.count == 1;
}

struct DirectionRow {
  uint8_t flags;
  bool atWaypoint;  // else inside the corridor between the far waypoints
  int heading;
  bool announced;
};

TEST(SpeedcamMatch, DirectionTable) {
  const DirectionRow rows[] = {
      // At a waypoint: the flags say which way the waypoint is valid;
      // "neither" is wrong either way.
      {kAlong, true, 0, true},      {kAlong, true, 180, false},
      {kAgainst, true, 0, false},   {kAgainst, true, 180, true},
      {kBothWays, true, 0, true},   {kBothWays, true, 180, true},
      {kNeither, true, 0, false},   {kNeither, true, 180, false},
      // In the corridor the end the vehicle comes from decides; "neither"
      // then counts as right against the chain.
      {kAlong, false, 0, true},     {kAlong, false, 180, false},
      {kAgainst, false, 0, false},  {kAgainst, false, 180, true},
      {kBothWays, false, 0, true},  {kBothWays, false, 180, true},
      {kNeither, false, 0, false},  {kNeither, false, 180, true},
      // Across the road is off the path either way.
      {kAlong, true, 90, false},    {kBothWays, false, 270, false},
      {kAlong, true, 25, true},     {kAlong, true, 35, false},
  };
  for (const DirectionRow& r : rows) {
    LatLon p = Offset(kHome, 0, r.atWaypoint ? 400 : 190);
    EXPECT_EQ(Announced(Road(r.flags, 40), p, r.heading), r.announced)
        << "flags " << int(r.flags) << (r.atWaypoint ? " at waypoint" : " in corridor")
        << " heading " << r.heading;
  }
  // A type-7 waypoint counts as right whatever the flags and the heading,
  // and puts the camera straight into the section state.
  for (int heading : {0, 180}) {
    Camera c = Road(kAlong, 40);
    c.chain[1].type = 7;
    ScratchDir dir;
    Database db = Build(GridAround(kHome), {c});
    ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
    SPDCAM_RESULT r = Lookup(At(Offset(kHome, 0, 400), heading, 40));
    EXPECT_EQ(StateOf(r, 0), SPDCAM_WARN_SECTION) << heading;
    SPDCAM_Close(0);
  }
}

TEST(SpeedcamMatch, CorridorTable) {
  struct Row {
    double along;  // metres north of the first waypoint
    double east;   // metres off the road
    bool announced;
  };
  const Row rows[] = {
      {190, 0, true},   {190, 25, true},   {190, -25, true},  {190, 45, false},
      {190, -45, false}, {500, 20, true},  {-100, 0, false},  {-25, 0, true},
      {700, 0, false},  // past the camera the corridor has no segment
  };
  for (const Row& r : rows) {
    LatLon p = Offset(Offset(kHome, 0, r.along), 90, r.east);
    EXPECT_EQ(Announced(Road(kAlong, 30), p, 0), r.announced)
        << "along " << r.along << " east " << r.east;
  }
}

// Positions given in whole grid units, placed a quarter into the unit so the engine's
// single-precision conversion lands in the same unit.
LatLon FromUnits(const GridInfo& g, int32_t latU, int32_t lonU) {
  double upd = 60.0 * g.unitsPerMinute;
  return {(latU + 0.25) / upd, (lonU + 0.25) / upd};
}

// A camera just across a cell border in every direction, from interior and
// edge cells of the grid: each is found from the neighbouring cell.
TEST(SpeedcamMatch, CellBordersAndGridEdges) {
  Grid grid = GridAround(kHome, 2.5);  // about 11 x 14 cells
  // The grid's shape comes from the box alone; probe it with a dummy build.
  GridInfo g = Build(grid, {FixedCamera(kHome, 0)}).grid;
  const int bands = g.bands, cols = g.stride - 1;
  const int cellsToTry[][2] = {{5, 6},         {0, 6},         {bands - 1, 6}, {5, 0},
                               {5, cols - 1},  {0, 0},         {0, cols - 1},  {bands - 1, 0},
                               {bands - 1, cols - 1}};
  int tried = 0;
  for (const auto& cell : cellsToTry) {
    for (int db = -1; db <= 1; ++db) {
      for (int dc = -1; dc <= 1; ++dc) {
        int b = cell[0], c = cell[1];
        if (b + db < 0 || b + db >= bands || c + dc < 0 || c + dc >= cols) continue;
        auto offset = [](int d, int size, bool vehicle) {
          if (d == 0) return vehicle ? size / 2 : size / 2 + 12;
          return (d > 0) == vehicle ? size - 8 : 8;
        };
        int32_t vLat = g.minLat + b * g.latCell + offset(db, g.latCell, true);
        int32_t vLon = g.minLon + c * g.lonCell + offset(dc, g.lonCell, true);
        int32_t wLat = g.minLat + (b + db) * g.latCell + offset(db, g.latCell, false);
        int32_t wLon = g.minLon + (c + dc) * g.lonCell + offset(dc, g.lonCell, false);
        LatLon w = FromUnits(g, wLat, wLon);
        // The chain runs from w towards the middle of the grid.
        int bearing = b + db >= bands / 2 ? 180 : 0;
        Camera cam = ApproachCamera(Offset(w, bearing, 150), bearing, {150, 0}, {1, 3}, 50);
        Database dbase = Build(grid, {cam});
        ASSERT_EQ(dbase.grid.CellOf(wLat, wLon), static_cast<uint32_t>((b + db) * cols + c + dc));
        ScratchDir dir;
        ASSERT_EQ(OpenInZone0(dir, dbase.bytes), SPDCAM_OK);
        SPDCAM_RESULT r = Lookup(At(FromUnits(g, vLat, vLon), bearing, 40));
        EXPECT_EQ(r.count, 1) << "cell " << b << "," << c << " neighbour " << db << "," << dc;
        SPDCAM_Close(0);
        ++tried;
      }
    }
  }
  EXPECT_EQ(tried, 9 + 4 * 6 + 4 * 4);
}

// The neighbour search returns exactly the waypoints of the 3 x 3 cells
// around the fix, checked against every waypoint of a small grid in which
// every cell holds some, so that the numbers that wrap round a band's end
// or fall before the first band would show up.
TEST(SpeedcamMatch, SearchFindsExactlyTheNeighbourCells) {
  Grid grid;
  grid.latMin = 36.0;
  grid.lonMin = 127.0;
  grid.latMax = 36.0 + 6.5 * 256 / 60000.0;
  grid.lonMax = 127.0 + 5.5 * 256 / 60000.0;
  Camera one;
  one.chain.push_back(Waypoint{{36.001, 127.001}});
  GridInfo g = Build(grid, {one}).grid;
  const int bands = g.bands, cols = g.stride - 1;
  ASSERT_EQ(bands, 7);
  ASSERT_EQ(cols, 6);

  std::mt19937 rng(3);
  std::uniform_int_distribution<int> off(0, 255);
  std::vector<Camera> cams;
  std::vector<std::pair<int32_t, int32_t>> units;  // per camera, its one waypoint
  for (int b = 0; b < bands; ++b)
    for (int c = 0; c < cols; ++c)
      for (int k = 0; k < 2; ++k) {
        int32_t lat = g.minLat + b * 256 + off(rng), lon = g.minLon + c * 256 + off(rng);
        Camera cam;
        Waypoint w;
        w.pos = FromUnits(g, lat, lon);
        w.type = 3;
        cam.chain.push_back(w);
        cams.push_back(cam);
        units.push_back({lat, lon});
      }
  Database db = Build(grid, cams);
  ScratchDir dir;
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  spdcam::Zone& z = spdcam::ZoneAt(0);

  auto bandOf = [&](int32_t lat) { return (lat - g.minLat) / g.latCell; };
  auto colOf = [&](int32_t lon) { return (lon - g.minLon) / g.lonCell; };
  for (int b = 0; b < bands; ++b) {
    for (int c = 0; c < cols; ++c) {
      for (int corner = 0; corner < 4; ++corner) {
        int32_t lat = g.minLat + b * 256 + (corner & 1 ? 255 : 0);
        int32_t lon = g.minLon + c * 256 + (corner & 2 ? 255 : 0);
        const uint32_t* list = nullptr;
        int n = spdcam::FindWaypointGroup(z, 0, lat, lon, &list);
        std::set<uint32_t> got(list, list + n);
        std::set<uint32_t> want;
        for (size_t i = 0; i < cams.size(); ++i)
          if (std::abs(bandOf(units[i].first) - b) <= 1 && std::abs(colOf(units[i].second) - c) <= 1)
            want.insert(db.slots[i][0]);
        EXPECT_EQ(static_cast<size_t>(n), got.size()) << "a waypoint listed twice";
        EXPECT_EQ(got, want) << "cell " << b << "," << c << " corner " << corner;
      }
    }
  }
  // Outside the box, by one unit on each side: nothing.
  const uint32_t* list = nullptr;
  EXPECT_EQ(spdcam::FindWaypointGroup(z, 0, g.minLat - 1, g.minLon + 10, &list), 0);
  EXPECT_EQ(spdcam::FindWaypointGroup(z, 0, g.maxLat + 1, g.minLon + 10, &list), 0);
  EXPECT_EQ(spdcam::FindWaypointGroup(z, 0, g.minLat + 10, g.minLon - 1, &list), 0);
  EXPECT_EQ(spdcam::FindWaypointGroup(z, 0, g.minLat + 10, g.maxLon + 1, &list), 0);
  EXPECT_GT(spdcam::FindWaypointGroup(z, 0, g.maxLat, g.maxLon, &list), 0);
  SPDCAM_Close(0);
}

TEST(SpeedcamMatch, SearchStopsAtFifty) {
  std::vector<Camera> cams;
  for (int i = 0; i < 30; ++i) {
    Camera c = ApproachCamera(Offset(kHome, 12.0 * i, 60), 0, {20, 0}, {1, 3});
    cams.push_back(c);
  }
  Database db = Build(GridAround(kHome), cams);
  ScratchDir dir;
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  const uint32_t* list = nullptr;
  spdcam::Zone& z = spdcam::ZoneAt(0);
  EXPECT_EQ(spdcam::FindWaypointGroup(z, 0, db.grid.LatUnits(kHome.lat), db.grid.LonUnits(kHome.lon),
                                      &list),
            spdcam::kMaxSearch);
  // Twenty of the thirty cameras fill the match table; one fix raises no more.
  SPDCAM_RESULT r = Lookup(At(kHome, 0, 40));
  EXPECT_LE(r.count, SPDCAM_MAX_ALERTS);
  SPDCAM_Close(0);
}

TEST(SpeedcamMatch, DistanceArithmetic) {
  spdcam::Zone z;
  z.hdr.unitsPerMinute = 1000;
  const int32_t lat36 = 36 * 60000, lon = 127 * 60000;
  struct Row {
    int32_t lat1, lon1, lat2, lon2;
    int distance;
    int east, north;
  };
  const Row rows[] = {
      {lat36, lon, lat36, lon, 0, 0, 0},
      {lat36, lon, lat36 + 100, lon, 185, 0, 185},
      {lat36, lon, lat36 - 100, lon, 185, 0, -185},
      // 127 x cos 36 degrees = 102: 100 units east are 148 m.
      {lat36, lon, lat36, lon + 100, 148, 148, 0},
      {-lat36, lon, -lat36, lon + 100, 148, 148, 0},
      // 17700 units (32.8 km) north: beyond range, not a wrapped 16-bit value.
      {lat36, lon, lat36 + 17700, lon, spdcam::kBeyondRange, 0, 0},
      {lat36, lon, lat36 + 40000, lon, spdcam::kBeyondRange, 0, 0},
      {lat36, lon, lat36 + 14000, lon + 18000, spdcam::kBeyondRange, 0, 0},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, spdcam::kBeyondRange, 0, 0},
  };
  for (const Row& r : rows) {
    int16_t east = 99, north = 99;
    EXPECT_EQ(spdcam::CalcDistance(z, r.lat1, r.lon1, r.lat2, r.lon2, &east, &north), r.distance)
        << r.lat2 - r.lat1 << "," << r.lon2 - r.lon1;
    EXPECT_EQ(east, r.east);
    EXPECT_EQ(north, r.north);
  }
  // The 16-bit root: exact squares, and the extremes where its 16-bit
  // quotient wraps end without a division by zero.
  EXPECT_EQ(spdcam::Rss(3, 4), 5);
  EXPECT_EQ(spdcam::Rss(0, 0), 0);
  EXPECT_EQ(spdcam::Rss(-300, 400), 500);
  EXPECT_EQ(spdcam::Rss(32767, 0), 32767);
  spdcam::Rss(-32768, -32768);
  spdcam::Rss(-32768, 32767);
}

}  // namespace
