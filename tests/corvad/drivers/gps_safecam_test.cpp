// The speed-camera alerts of the GPS driver with the engine, on generated
// databases installed on a simulated board and drives past their cameras:
// the prompts and display messages in metres, feet and yards, low speed, a
// change of camera class, volume 0, and the installed file's working copy.
#include "drivers/gps_safecam.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/board.h"
#include "sim/temp_board.h"
#include "spdcam_gen.h"
#include "support/text.h"

namespace {

using namespace spdcamgen;

// Prompts and display messages share one list, so that a test can check their order relative to
// each other.
struct Event {
  char kind;  // 'P' prompt, 'S' display message
  int id;
  int distance;  // of a display message
};

// Stands in for the driver's outputs and records them instead of playing or posting anything.
struct Out : SafecamOut {
  int SafecamLogLevel() override { return 3; }
  void SafecamLog(int, const char* text) override { log += text; }
  void SafecamPost(int id, const SPEEDCAM_INFO* info) override {
    // A message without info is stored with distance -1 and adds nothing to infos, so indexes in
    // infos do not match those in events.
    events.push_back({'S', id, info != nullptr ? info->distance : -1});
    if (info != nullptr) infos.push_back(*info);
  }
  void SafecamPlay(int prompt, int volume) override {
    events.push_back({'P', prompt, 0});
    volumes.push_back(volume);
  }
  std::vector<int> Ids(char kind) const {
    std::vector<int> out;
    for (const Event& e : events)
      if (e.kind == kind) out.push_back(e.id);
    return out;
  }
  std::string log;
  std::vector<Event> events;
  std::vector<SPEEDCAM_INFO> infos;
  std::vector<int> volumes;
};

// Turns a generated fix into the record the parser would deliver: signed coordinates are split
// into a magnitude and a hemisphere flag.
GPS_GPRMC RmcOf(const Fix& f) {
  GPS_GPRMC r{};
  r.valid = f.valid ? 1 : 0;
  r.latitude = static_cast<float>(std::fabs(f.lat));
  r.north = f.lat >= 0 ? 1 : 0;
  r.longitude = static_cast<float>(std::fabs(f.lon));
  r.east = f.lon >= 0 ? 1 : 0;
  r.speedKnots = f.speedKnots;
  // The fraction is dropped and the value capped at 255: 32 knots is 59.26 and becomes 59. The
  // speed field below copies this whole number.
  r.speedKmh = static_cast<uint32_t>(std::min(255.0, f.speedKnots * 1.852));
  r.speed = static_cast<float>(r.speedKmh);
  r.course = static_cast<float>(f.heading);
  return r;
}

const LatLon kHome{36.0, 127.0};

class Safecam : public ::testing::Test {
 protected:
  // Runs while the members still exist, so the database is released before the simulated board
  // goes away.
  void TearDown() override { alerts_.SafecamDBRelease(); }

  void Install(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFile(board_->Path(GpsSafecam::kInstalled), bytes));
  }
  // Builds a database from the cameras and installs it wrapped in its head. Call it before Open,
  // which reads the installed file.
  void Install(const std::vector<Camera>& cams, Options opt = {}) {
    Database db = Build(GridAround(kHome), cams, opt);
    Install(Wrap(db.bytes, opt));
  }
  // Loads the database first, then applies the settings and enables the alerts. It does not check
  // that the load worked, because some tests expect it to fail.
  void Open(int volume = 5) {
    alerts_.SafecamDBInit();
    alerts_.SetSafecamSetting(1, 1, volume, 0);
    alerts_.SetSafecamEnable(1);
  }
  void DriveBy(const std::vector<Fix>& fixes) {
    for (const Fix& f : fixes) alerts_.SafecamReadGps(RmcOf(f), f.valid ? 1 : 0);
  }
  static Grid GridAround(LatLon c) {
    Grid g;
    // Offset takes a bearing and metres: 5 km south, then 5 km west gives the lower corner. With
    // its counterpart this makes a square of 10 km around c, which holds the whole road.
    LatLon sw = Offset(Offset(c, 180, 5000), 270, 5000);
    LatLon ne = Offset(Offset(c, 0, 5000), 90, 5000);
    g.latMin = sw.lat;
    g.lonMin = sw.lon;
    g.latMax = ne.lat;
    g.lonMax = ne.lon;
    return g;
  }
  // North along the road past a camera 1.5 km ahead, on to 300 m beyond.
  static std::vector<Fix> Road(double kmh = 60) { return Drive({kHome, Offset(kHome, 0, 1800)}, kmh); }
  static LatLon Camera() { return Offset(kHome, 0, 1500); }

  bb::sim::TempBoard board_;
  Out out_;
  // Declared last, hence destroyed first: it holds a pointer to out_ and works on files of board_.
  GpsSafecam alerts_{&out_};
};

struct UnitCase {
  const char* name;
  char unit;
  int kindPrompt;
  // The lower bound is exclusive and the upper one inclusive, in the case's own unit.
  int farLow, farHigh;  // where the far band announces
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class Units : public Safecam, public ::testing::WithParamInterface<UnitCase> {};

// Announced once in the far band (alert sound, kind and speed limit), then
// shown and updated, and ended with the pass sound at the camera.
TEST_P(Units, AFixedCameraIsAnnouncedShownAndPassed) {
  const UnitCase& c = GetParam();
  Options opt;
  opt.speedUnit = c.unit;
  Install({FixedCamera(Camera(), 0, 60, 9)}, opt);
  Open();
  ASSERT_TRUE(alerts_.IsOpen()) << out_.log;
  DriveBy(Road());
  std::vector<int> prompts = out_.Ids('P');
  EXPECT_EQ(prompts, (std::vector<int>{104, c.kindPrompt, 168, 105})) << out_.log;
  std::vector<int> posts = out_.Ids('S');
  // Needed before front() and back(), and it ensures that the loop below sees at least one update
  // between start and end.
  ASSERT_GE(posts.size(), 3u);
  EXPECT_EQ(posts.front(), 251);
  EXPECT_EQ(posts.back(), 253);
  for (size_t i = 1; i + 1 < posts.size(); ++i) EXPECT_EQ(posts[i], 252) << i;
  // The announcement comes before its first display message, in the far band.
  ASSERT_EQ(out_.events[3].kind, 'S');
  // Events 0 to 2 are the three prompts of the announcement, so 3 is the first display message,
  // the one infos[0] belongs to.
  EXPECT_GT(out_.events[3].distance, c.farLow);
  EXPECT_LE(out_.events[3].distance, c.farHigh);
  EXPECT_EQ(out_.infos[0].speedLimit, 60);
  EXPECT_EQ(out_.infos[0].speed, 59);  // 32 knots
  EXPECT_EQ(out_.infos[0].cameraClass, 0);
  // The pass: its sound right before the end; nothing shown after it.
  EXPECT_EQ(out_.events[out_.events.size() - 2].id, 105);
  EXPECT_EQ(out_.volumes.front(), 5);
}

// The feet band is the yards band times three: 250 and 300 yards are 750 and 900 feet.
INSTANTIATE_TEST_SUITE_P(Gps, Units,
                         ::testing::Values(UnitCase{"Metres", '0', 136, 250, 300},
                                           UnitCase{"Feet", '1', 108, 750, 900},
                                           UnitCase{"Yards", '2', 122, 250, 300}),
                         [](const ::testing::TestParamInfo<UnitCase>& i) { return std::string(i.param.name); });

TEST_F(Safecam, ARedLightCameraFirstSeenNearIsShownFromTheNextFix) {
  Install({FixedCamera(Camera(), 0, 60, 11)});
  Open();
  // Start 200 m before the camera: already inside the near band.
  DriveBy(Drive({Offset(Camera(), 180, 200), Offset(Camera(), 0, 300)}, 60));
  std::vector<int> prompts = out_.Ids('P');
  ASSERT_FALSE(prompts.empty()) << out_.log;
  EXPECT_EQ(prompts.front(), 147) << "the near prompt, no alert sound, no speed limit";
  ASSERT_GE(out_.events.size(), 2u);
  // Event 0 is the single near prompt, so the display starts right after it, with no speed limit
  // prompt between.
  EXPECT_EQ(out_.events[1].kind, 'S');
  EXPECT_EQ(out_.events[1].id, 251);
  EXPECT_TRUE(bbtest::Has(out_.log, "4 type camera skip speed(60) alarm")) << out_.log;
}

TEST_F(Safecam, SlowDrivingEndsTheDisplayUntilSpeedComesBack) {
  Install({FixedCamera(Camera(), 0, 60, 9)});
  Open();
  std::vector<Fix> road = Road();
  // The fixes after the first display message, some of them at 5 knots.
  size_t shown = 0;
  // The index moves on after each drive and before the next check, so shown ends at the first fix
  // not yet driven.
  for (; shown < road.size() && out_.Ids('S').empty(); ++shown) DriveBy({road[shown]});
  ASSERT_LT(shown, road.size());
  Fix slow = road[shown];
  // 4 * 1.852 = 7.4, which RmcOf cuts to 7 km/h.
  slow.speedKnots = 4;  // 7 km/h
  DriveBy({slow, slow});
  EXPECT_EQ(out_.Ids('S'), (std::vector<int>{251, 253})) << "one end for the slow fixes";
  DriveBy({road[shown + 1]});
  EXPECT_EQ(out_.Ids('S').back(), 251) << "shown anew";
  EXPECT_EQ(out_.Ids('P'), (std::vector<int>{104, 136, 168})) << "not announced again";
}

TEST_F(Safecam, ANearerCameraOfAnotherClassRefreshesTheDisplay) {
  // A red-light camera 150 m before the fixed one.
  Install({FixedCamera(Camera(), 0, 60, 9), FixedCamera(Offset(Camera(), 180, 150), 0, 50, 11)});
  Open();
  DriveBy(Road());
  EXPECT_TRUE(bbtest::Has(out_.log, "New camera type. ")) << out_.log;
  std::vector<int> prompts = out_.Ids('P');
  // Searched for anywhere in the list, since the test leaves open where the second camera's prompt
  // falls among the others.
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), 146), prompts.end()) << out_.log;
}

TEST_F(Safecam, VolumeZeroSilencesThePromptsButNotTheDisplay) {
  Install({FixedCamera(Camera(), 0, 60, 9)});
  Open(0);
  DriveBy(Road());
  EXPECT_TRUE(out_.Ids('P').empty());
  std::vector<int> posts = out_.Ids('S');
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.front(), 251);
  EXPECT_TRUE(bbtest::Has(out_.log, "Volume ZERO. Play wav skip"));
}

TEST_F(Safecam, InvalidFixesEndTheDisplayAfterThree) {
  Install({FixedCamera(Camera(), 0, 60, 9)});
  Open();
  std::vector<Fix> road = Road();
  size_t i = 0;
  for (; i < road.size() && out_.Ids('S').empty(); ++i) DriveBy({road[i]});
  // The next fix on the road, marked invalid; its position stays plausible, so the flag alone
  // causes the end.
  Fix lost = road[i];
  lost.valid = false;
  DriveBy({lost, lost, lost});
  EXPECT_EQ(out_.Ids('S'), (std::vector<int>{251, 253}));
  alerts_.SetSafecamReset();
  // Losing the fixes ended the display but kept the announcement, so the reset posts one more 253
  // and then clears it.
  EXPECT_EQ(out_.Ids('S'), (std::vector<int>{251, 253, 253})) << "the announcement was still active";
  EXPECT_EQ(alerts_.Announced(), 0);
}

TEST_F(Safecam, TheWrapperGivesVersionAndUnits) {
  Options opt;
  opt.version = "ABCDEFGHIJKLMNOP";  // 16 characters, no end in the file
  opt.speedUnit = '9';
  opt.distanceUnit = '1';
  Install({FixedCamera(Camera(), 0, 60, 9)}, opt);
  Open();
  ASSERT_TRUE(alerts_.IsOpen());
  char v[12];
  alerts_.SafecamDBVersion(v);
  // The version fills all 12 characters and leaves no room for a terminator, so the string is
  // built with an explicit length.
  EXPECT_EQ(std::string(v, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(alerts_.SpeedUnit(), 0) << "a digit above 2 is metres";
  EXPECT_EQ(alerts_.DistanceUnit(), 1);
  EXPECT_TRUE(bbtest::Has(out_.log, "DB Open Success! Init(1, 0) ver:ABCDEFGHIJKLMNOP\n")) << out_.log;
  alerts_.SafecamPlayWav(0, 12);
  EXPECT_EQ(out_.Ids('P').back(), 155) << "speed limits in miles per hour";
  alerts_.SafecamDBRelease();
  alerts_.SafecamDBVersion(v);
  // The buffer still held the old version, so the zeros show that the call after the release wrote
  // to it.
  EXPECT_EQ(std::string(v, 12), std::string(12, '\0'));
}

TEST_F(Safecam, OnlyAFileOfAtLeastTheHeadMakesAWorkingCopy) {
  // The head is 80 bytes: 79 is one short and 80 leaves nothing after it. The 80 comes last, so
  // its copy cannot be mistaken for one made from a shorter file.
  for (size_t size : {0, 79, 80}) {
    SCOPED_TRACE(size);
    Install(std::vector<uint8_t>(size, 0x41));
    Open();
    EXPECT_FALSE(alerts_.IsOpen());
    EXPECT_TRUE(bbtest::Has(out_.log, "DB Open Fail! Init(0, 0)"));
    struct stat st;
    bool copy = ::lstat(GpsSafecam::WorkingCopy().c_str(), &st) == 0;
    EXPECT_EQ(copy, size == 80) << "a copy only from a full head";
    if (copy) {
      // The copy leaves out the head, so a file that is nothing but a head gives an empty one.
      EXPECT_EQ(st.st_size, 0);
    }
    // Otherwise the failure text of this round would satisfy the check in the next.
    out_.log.clear();
  }
}

TEST_F(Safecam, TheWorkingCopyIsPrivateAndNeverMadeThroughALink) {
  const std::string victim = board_->Path("/mnt/userdata/victim");
  ASSERT_TRUE(WriteFile(victim, {'k', 'e', 'e', 'p'}));
  // The working copy's path now leads to the victim; opening it for writing through the link would
  // overwrite that file.
  ASSERT_EQ(::symlink(victim.c_str(), GpsSafecam::WorkingCopy().c_str()), 0);
  Database db = Build(GridAround(kHome), {FixedCamera(Camera(), 0, 60, 9)});
  Install(Wrap(db.bytes));
  Open();
  EXPECT_TRUE(alerts_.IsOpen());
  EXPECT_EQ(bbtest::ReadFile(victim), "keep");
  struct stat st;
  // lstat looks at the path itself, where stat would follow a remaining link and report on its
  // target.
  ASSERT_EQ(::lstat(GpsSafecam::WorkingCopy().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Compared with the database before wrapping, as the head is not part of the copy.
  EXPECT_EQ(static_cast<size_t>(st.st_size), db.bytes.size());
  // rfind with position 0 matches at the start or not at all, so this tests for the prefix.
  EXPECT_EQ(GpsSafecam::WorkingCopy().rfind(bb::board::RuntimeDir(), 0), 0u);
}

TEST(SafecamDistance, PointsThatCoincideAreZeroMetresApart) {
  // Without the clamp the cosine rounds past 1 here and acos gives NaN.
  for (int lat : {3600000, 3751872, -3390000, 8999999}) {
    EXPECT_EQ(GpsSafecam::GetDistance(lat, 12700000, lat, 12700000), 0) << lat;
  }
  // Coordinates are in units of 1/100000 degree: the difference of 100 is 0.001 degree of
  // latitude, about 111 m.
  EXPECT_NEAR(GpsSafecam::GetDistance(3600000, 12700000, 3600100, 12700000), 111, 1);
}

}  // namespace
