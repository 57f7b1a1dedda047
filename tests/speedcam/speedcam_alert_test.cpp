// Alert states along generated drives, and the lookup result: what is
// listed, in which order, with which class and position.
#include <cmath>

#include "speedcam/speedcam_engine.h"
#include "speedcam_test_util.h"

using namespace spdcamtest;

namespace {

// Metres between an alert's reported position and a point.
double Off(const SPDCAM_ALERT& a, LatLon p) {
  return DistanceM({a.latitude, a.longitude}, p);
}

struct DriveCase {
  const char* name;
  LatLon home;
  double bearing;
  int flags;       // open flags: file or memory mode
  bool reverse;    // drive the road against the camera's chain
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class DrivePast : public ::testing::TestWithParam<DriveCase> {};

// A fixed camera 1.5 km down the road: approach (0) at the far waypoint,
// ahead (1) at the near one, near (2) within 273 m, close (3) within 182 m,
// passed (5) after it, then nothing. Against the chain: nothing at all.
TEST_P(DrivePast, StatesInOrder) {
  const DriveCase& c = GetParam();
  ScratchDir dir;
  LatLon cam = Offset(c.home, c.bearing, 1500);
  LatLon end = Offset(c.home, c.bearing, 3000);
  Database db = Build(GridAround(c.home), {FixedCamera(cam, c.bearing, 60, 9)});
  ASSERT_EQ(OpenInZone0(dir, db.bytes, c.flags), SPDCAM_OK);

  std::vector<Fix> fixes = c.reverse ? Drive({end, c.home}, 60) : Drive({c.home, end}, 60);
  std::vector<SPDCAM_RESULT> run = RunFixes(fixes);
  if (c.reverse) {
    EXPECT_EQ(StatesOf(run, 0), std::vector<int>({-1}));
  } else {
    EXPECT_EQ(StatesOf(run, 0), std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
  }
  for (const SPDCAM_RESULT& r : run) {
    ASSERT_LE(r.count, 1);
    // Nothing past the listed entries is written.
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(&r.alerts[r.count]);
    EXPECT_EQ(tail[0], 0xA5);
    if (r.count == 0) continue;
    const SPDCAM_ALERT& a = r.alerts[0];
    EXPECT_EQ(a.cameraClass, SPOT_CHECK_FIXED);
    EXPECT_EQ(a.cameraType, 9);
    EXPECT_EQ(a.speedLimit, 60);
    EXPECT_EQ(a.reserved, 0);
    EXPECT_EQ(a.zero, 0);
    EXPECT_LT(Off(a, cam), 3.0) << a.latitude << "," << a.longitude;
  }
  SPDCAM_Close(0);
}

INSTANTIATE_TEST_SUITE_P(
    Speedcam, DrivePast,
    ::testing::Values(DriveCase{"North", {36.0, 127.0}, 0, 0, false},
                      DriveCase{"NorthInMemory", {36.0, 127.0}, 0, SPDCAM_FLAG_IN_MEMORY, false},
                      DriveCase{"NorthEast", {36.0, 127.0}, 30, 0, false},
                      DriveCase{"SouthernHemisphere", {-33.9, 151.2}, 200, 0, false},
                      DriveCase{"WesternHemisphere", {40.7, -74.0}, 135, SPDCAM_FLAG_IN_MEMORY, false},
                      DriveCase{"Against", {36.0, 127.0}, 0, 0, true},
                      DriveCase{"AgainstSouth", {-33.9, 151.2}, 200, 0, true}),
    [](const ::testing::TestParamInfo<DriveCase>& i) { return std::string(i.param.name); });

// Reported states of a camera along a 4 km drive north at speed kmh.
std::vector<int> DriveStates(const Camera& cam, double kmh, int* cls = nullptr,
                             int* passedFixes = nullptr) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  Database db = Build(GridAround(home), {cam});
  EXPECT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  std::vector<SPDCAM_RESULT> run = RunFixes(Drive({home, Offset(home, 0, 4000)}, kmh));
  SPDCAM_Close(0);
  if (passedFixes) *passedFixes = 0;
  for (const SPDCAM_RESULT& r : run) {
    if (r.count == 0) continue;
    if (cls) *cls = r.alerts[0].cameraClass;
    if (passedFixes && r.alerts[0].warningState == SPDCAM_WARN_PASSED) ++*passedFixes;
  }
  return StatesOf(run, 0);
}

const LatLon kStart = Offset({36.0, 127.0}, 0, 1000);

TEST(SpeedcamAlert, KindsOfCamera) {
  // A mobile camera (both bits) is listed only in the section state.
  Camera mobile = FixedCamera(kStart, 0, 70, 0);
  mobile.bit40 = mobile.bit80 = true;
  int cls = -1;
  EXPECT_EQ(DriveStates(mobile, 80, &cls), std::vector<int>({-1, 6, -1}));
  EXPECT_EQ(cls, MOBILE);

  // A red light (bit 0x80, no limit) runs the fixed camera's states.
  Camera red = FixedCamera(kStart, 0, 0, 0);
  red.bit80 = true;
  EXPECT_EQ(DriveStates(red, 80, &cls), std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
  EXPECT_EQ(cls, SPOT_CHECK_REDLIGHT);

  // An average-speed section: the start camera puts it into the section
  // state, the type-5 waypoints along it keep it alive, and it closes after.
  Camera avg = ApproachCamera(kStart, 0, {300, 200, 100, 0}, {1, 2, 2, 3});
  for (int k = 1; k <= 6; ++k) {
    Waypoint w;
    w.pos = Offset(kStart, 0, 150.0 * k);
    w.type = 5;
    avg.chain.push_back(w);
  }
  avg.type = 10;
  avg.bit40 = true;
  avg.limit = 80;
  std::vector<int> s = DriveStates(avg, 80, &cls);
  EXPECT_EQ(cls, AVERAGE);
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 6), std::vector<int>({-1, 0, 1, 2, 3, 6}));
  EXPECT_EQ(s.back(), -1);
}

TEST(SpeedcamAlert, PassedStateEndsWithinTwentyOneFixes) {
  // At 15 km/h the vehicle is still within 183 m of the camera when the
  // counter ends the passed state.
  int passed = 0;
  std::vector<int> s = DriveStates(FixedCamera(kStart, 0), 15, nullptr, &passed);
  EXPECT_EQ(s, std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
  EXPECT_EQ(passed, 21);
}

TEST(SpeedcamAlert, ClassTable) {
  struct Row {
    uint8_t type, bit40, bit80, limit;
    int32_t cls;
  };
  const Row rows[] = {
      {9, 0x40, 0x80, 0, SPOT_CHECK_FIXED},     {7, 0, 0, 50, SPOT_CHECK_TEMPORARY},
      {5, 0, 0, 50, MOBILE},                    {10, 0, 0, 50, AVERAGE},
      {11, 0, 0, 50, SPOT_CHECK_REDLIGHT},      {8, 0, 0, 50, SPOT_CHECK_VARIABLE},
      {12, 0, 0, 50, SPOT_CHECK_REDLIGHT_FIXED}, {0, 0, 0, 50, SPOT_CHECK_FIXED},
      {0, 0, 0, 0, SPOT_CHECK_VARIABLE},        {1, 0, 0x80, 30, SPOT_CHECK_TEMPORARY},
      {1, 0, 0x80, 0, SPOT_CHECK_REDLIGHT},     {6, 0x40, 0x80, 0, MOBILE},
      {13, 0x40, 0, 90, AVERAGE},
  };
  for (const Row& r : rows)
    EXPECT_EQ(spdcam::CameraClass(r.type, r.bit40, r.bit80, r.limit), r.cls)
        << "type " << int(r.type) << " bits " << int(r.bit40 | r.bit80) << " limit " << int(r.limit);
}

// Eleven cameras around one fix: ten get records, listed most urgent first
// (ahead before approach, lower limit first), each with its own kind.
TEST(SpeedcamAlert, AtMostTenInPriorityOrder) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  std::vector<Camera> cams;
  for (int i = 0; i < 11; ++i) {
    LatLon near = Offset(home, i * 33.0, 10.0 + 2.0 * i);
    Camera c = ApproachCamera(Offset(near, 0, 150), 0, {150, 0}, {i % 3 == 0 ? 2 : 1, 3}, 50);
    c.limit = 30 + 10 * (i % 4);
    c.type = i % 2 ? 9 : 11;
    c.bit80 = i % 5 == 0;
    cams.push_back(c);
  }
  Database db = Build(GridAround(home), cams);
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  SPDCAM_RESULT r = Lookup(At(home, 0, 40));
  ASSERT_EQ(r.count, 10);
  const int priority[8] = {3, 4, 5, 6, 0, 2, 1, 0};
  int previousKey = 1 << 30;
  for (int i = 0; i < r.count; ++i) {
    const SPDCAM_ALERT& a = r.alerts[i];
    ASSERT_LT(a.cameraIndex, 11);
    const Camera& c = cams[a.cameraIndex];
    EXPECT_EQ(a.warningState, c.chain[0].type == 2 ? 1 : 0) << "camera " << a.cameraIndex;
    EXPECT_EQ(a.cameraType, c.type);
    EXPECT_EQ(a.speedLimit, c.limit);
    EXPECT_EQ(a.cameraClass, spdcam::CameraClass(static_cast<uint8_t>(c.type), 0,
                                                 c.bit80 ? 0x80 : 0,
                                                 static_cast<uint8_t>(c.limit)));
    int key = priority[a.warningState] * 1000 + 255 - a.speedLimit;
    EXPECT_LE(key, previousKey) << "entry " << i;
    previousKey = key;
  }
  SPDCAM_Close(0);
}

// A slot freed by one camera and taken by another reports the new camera's
// position from its first state on.
TEST(SpeedcamAlert, ReusedSlotReportsItsOwnCamera) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  LatLon cam0 = Offset(home, 0, 1500), cam5 = Offset(home, 0, 3500);
  std::vector<Camera> cams = {FixedCamera(cam0, 0, 50)};
  for (int i = 1; i <= 4; ++i) cams.push_back(FixedCamera(Offset(home, 90, 3000.0 * i), 0));
  cams.push_back(FixedCamera(cam5, 0, 90));  // index 5: the same home slot as 0
  Database db = Build(GridAround(home, 15), cams);
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  std::vector<SPDCAM_RESULT> run = RunFixes(Drive({home, Offset(home, 0, 5000)}, 60));
  EXPECT_EQ(StatesOf(run, 0), std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
  EXPECT_EQ(StatesOf(run, 5), std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
  for (const SPDCAM_RESULT& r : run)
    for (int i = 0; i < r.count; ++i)
      EXPECT_LT(Off(r.alerts[i], r.alerts[i].cameraIndex == 5 ? cam5 : cam0), 3.0)
          << "camera " << r.alerts[i].cameraIndex << " state " << r.alerts[i].warningState;
  SPDCAM_Close(0);
}

// The heading: from the GPS above 7 knots, else from a movement of 31-99 m
// since the last reference; without one every record closes.
TEST(SpeedcamAlert, HeadingFromSpeedOrMovement) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  LatLon cam = Offset(home, 0, 1500);
  Database db = Build(GridAround(home), {FixedCamera(cam, 0)});
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);

  // Moving, then stopped at 3 knots where no movement was ever seen.
  LatLon near = Offset(cam, 180, 150);
  EXPECT_EQ(Lookup(At(near, 0, 40)).count, 1);
  EXPECT_EQ(Lookup(At(near, 0, 3)).count, 0);
  EXPECT_EQ(Lookup(At(near, 0, 3)).count, 0);

  struct Row {
    double kmh;       // the crawl's real speed; the GPS reports 3 knots
    bool alerts;
  };
  for (Row row : {Row{144, true}, Row{432, false}}) {  // 40 m and 120 m a fix
    ASSERT_EQ(OpenInZone0(dir, db.bytes, 0, "again.dat"), SPDCAM_OK);
    std::vector<Fix> crawl = Drive({home, Offset(home, 0, 3000)}, row.kmh);
    for (Fix& f : crawl) {
      f.speedKnots = 3;
      f.heading = 180;  // wrong, and ignored at this speed
    }
    std::vector<SPDCAM_RESULT> run = RunFixes(crawl);
    std::vector<int> s = StatesOf(run, 0);
    if (row.alerts) {
      EXPECT_NE(std::find(s.begin(), s.end(), 3), s.end()) << row.kmh;
      EXPECT_EQ(s.back(), -1);
    } else {
      EXPECT_EQ(s, std::vector<int>({-1})) << row.kmh;
    }
  }
  SPDCAM_Close(0);
}

// Leaving the place where a camera last raised an event by more than 500 m
// closes its record, also when the jump is too far to measure.
TEST(SpeedcamAlert, JumpsCloseRecords) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  LatLon cam = Offset(home, 0, 1500);
  Database db = Build(GridAround(home, 60), {FixedCamera(cam, 0)});
  for (double jump : {600.0, 40000.0}) {
    ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
    std::vector<Fix> fixes = Drive({Offset(cam, 180, 400), Offset(cam, 180, 150)}, 60);
    ASSERT_GE(StateOf(RunFixes(fixes).back(), 0), SPDCAM_WARN_NEAR);
    Fix away = At(Offset(cam, 180, 150 + jump), 0, 40);
    EXPECT_EQ(Lookup(away).count, 0) << jump;
    // Back again, the camera starts over with a new record.
    EXPECT_EQ(StateOf(Lookup(fixes.back()), 0), SPDCAM_WARN_AHEAD) << jump;
  }
  SPDCAM_Close(0);
}

// Waypoints farther than 32767 m never count as near, even when they lie in
// the neighbouring cells of a coarse grid.
TEST(SpeedcamAlert, BeyondRangeIsNeverNear) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  Grid g = GridAround(home, 80);
  g.unitsPerMinute = 10;  // 185 m units: a 256-unit cell spans 47 km
  LatLon far = Offset(home, 45, 42000);
  Camera near = ApproachCamera(Offset(home, 45, 2000), 45, {2000, 0}, {1, 3});
  Camera distant = ApproachCamera(Offset(far, 45, 2000), 45, {2000, 0}, {1, 3});
  Database db = Build(g, {near, distant});
  ASSERT_EQ(OpenInZone0(dir, db.bytes), SPDCAM_OK);
  // The fix sits on the near camera's first waypoint (one unit is 185 m).
  Fix f = At({db.grid.LatUnits(home.lat) / 600.0, db.grid.LonUnits(home.lon) / 600.0}, 45, 40);
  SPDCAM_RESULT r = Lookup(f);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.alerts[0].cameraIndex, 0);
  SPDCAM_Close(0);
}

// File mode and memory mode give the same result for every fix.
TEST(SpeedcamAlert, ModesAgreeAlongACorridor) {
  ScratchDir dir;
  World w = CorridorWorld(3000, 5);
  Database db = Build(w.grid, w.cameras);
  std::vector<Fix> fixes = Drive(w.route, 90);
  ASSERT_EQ(OpenInZone0(dir, db.bytes, 0), SPDCAM_OK);
  std::vector<SPDCAM_RESULT> fileRun = RunFixes(fixes);
  ASSERT_EQ(OpenInZone0(dir, db.bytes, SPDCAM_FLAG_IN_MEMORY, "mem.dat"), SPDCAM_OK);
  std::vector<SPDCAM_RESULT> memRun = RunFixes(fixes);
  SPDCAM_Close(0);
  int alerts = 0;
  std::vector<int> seen(w.cameras.size(), 0);
  for (size_t i = 0; i < fixes.size(); ++i) {
    size_t n = 4 + 32u * static_cast<size_t>(fileRun[i].count);
    ASSERT_EQ(std::memcmp(&fileRun[i], &memRun[i], n), 0) << "fix " << i;
    alerts += fileRun[i].count;
    for (int k = 0; k < fileRun[i].count; ++k) seen[fileRun[i].alerts[k].cameraIndex] = 1;
  }
  // Every camera of the travel direction along the route was announced.
  EXPECT_GT(alerts, 100);
  int announced = 0;
  for (int s : seen) announced += s;
  EXPECT_GE(announced, 30);
}

}  // namespace
