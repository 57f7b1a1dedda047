// Crafted databases that pass the checksum but carry bad indices, cycles of
// links or unusable geometry: each is opened in file and memory mode and
// driven through; lookups must end and stay inside the tables, and a camera
// whose own records are sound still alerts.
#include <unistd.h>

#include <functional>
#include <random>

#include "speedcam_test_util.h"

using namespace spdcamtest;

namespace {

const LatLon kHome{36.0, 127.0};
// All eighteen bits set, the largest value a link field can hold. The past-the-table cases use
// 0x3FFF0 instead, so they do not hit this value by accident.
constexpr uint32_t kNone = 0x3FFFF;

// Camera 0 (the one damaged) 1.5 km up the road, camera 1 at 3.5 km.
Database TwoCameras() {
  return Build(GridAround(kHome), {FixedCamera(Offset(kHome, 0, 1500), 0),
                                   FixedCamera(Offset(kHome, 0, 3500), 0, 80)});
}

// Byte offset of the k-th waypoint of a camera's chain. The slots table turns chain position into
// table slot; k is not checked, so it must be below the chain's length.
size_t Wp(const Database& db, int camera, int k) {
  return WaypointOffset(db, db.slots[camera][static_cast<size_t>(k)]);
}
void SetFirst(Database& db, int camera, uint32_t v) {
  // Only the low 18 bits of the camera's word are replaced. The upper 14 are kept, so a case
  // damages the link and nothing else in the record.
  size_t o = CameraOffset(camera);
  PutU32(db.bytes, o, (GetU32(db.bytes, o) & ~0x3FFFFu) | (v & 0x3FFFF));
}
// At the chain's last waypoint, k = 3, the cases below store a camera number in this link instead
// of a waypoint slot.
void SetNext(Database& db, int camera, int k, uint32_t v) { SetLink18(db.bytes, Wp(db, camera, k), 0, v); }
void SetRehash(Database& db, int camera, int k, uint32_t v) { SetLink18(db.bytes, Wp(db, camera, k), 3, v); }
void ClearLast(Database& db, int camera) {
  db.bytes[Wp(db, camera, 3) + 5] &= static_cast<uint8_t>(~0x40);
}
// The cell number has 30 bits: the low 24 go to bytes 6 to 8, lowest first, and the top six to
// byte 11, whose two upper bits become zero. 0x3FFFFFFF is stored as FF FF FF and 3F.
void SetCell(Database& db, int camera, int k, uint32_t cell) {
  size_t o = Wp(db, camera, k);
  db.bytes[o + 6] = static_cast<uint8_t>(cell);
  db.bytes[o + 7] = static_cast<uint8_t>(cell >> 8);
  db.bytes[o + 8] = static_cast<uint8_t>(cell >> 16);
  db.bytes[o + 11] = static_cast<uint8_t>((cell >> 24) & 0x3F);
}

struct HostileCase {
  const char* name;
  std::function<void(Database&)> damage;
  bool otherIntact;          // camera 1 must still run through its states
  bool truncateAfterOpen = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// otherwise failures print the parameter as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, SurvivesLookups) {
  const HostileCase& c = GetParam();
  std::vector<Fix> fixes = Drive({kHome, Offset(kHome, 0, 5000)}, 60);
  LatLon sw = Offset(Offset(kHome, 180, 5000), 270, 5000), ne = Offset(Offset(kHome, 0, 5000), 90, 5000);
  std::vector<Fix> scatter = RandomFixes(sw, ne, 60, 11);
  std::vector<Fix> still = StandStill(Offset(kHome, 0, 1400), 3);
  for (int flags : {0, SPDCAM_FLAG_IN_MEMORY}) {
    SCOPED_TRACE(flags ? "memory mode" : "file mode");
    Database db = TwoCameras();
    c.damage(db);
    // Must follow the damage and precede the write, or the open would stop at the checksum and the
    // lookups would never see the bad records.
    FixChecksum(db.bytes);
    ScratchDir dir;
    std::string path = dir.File("safetycam.dat");
    ASSERT_TRUE(WriteFile(path, db.bytes));
    ASSERT_EQ(SPDCAM_Open(path.c_str(), nullptr, flags, 0, nullptr, 0), SPDCAM_OK);
    if (c.truncateAfterOpen) {
      ASSERT_EQ(truncate(path.c_str(), 100), 0);
    }
    // The drive comes first on the freshly opened zone, because the states compared below are
    // taken from it alone.
    std::vector<SPDCAM_RESULT> run = RunFixes(fixes);
    for (const SPDCAM_RESULT& r : RunFixes(scatter)) EXPECT_LE(r.count, SPDCAM_MAX_ALERTS);
    RunFixes(still);
    if (c.otherIntact) {
      // The same list is expected of the undamaged Sound case, so damage to camera 0 must not
      // change what camera 1 reports.
      EXPECT_EQ(StatesOf(run, 1), std::vector<int>({-1, 0, 1, 2, 3, 5, -1}));
    }
    SPDCAM_Close(0);
  }
}

// Fills the waypoint table with noise behind a sound header.
void Noise(Database& db, uint32_t seed) {
  // A fixed seed gives the same noise in file and memory mode, and again when a failure is rerun.
  std::mt19937 rng(seed);
  for (size_t i = WaypointOffset(db, 0); i < db.bytes.size(); ++i)
    db.bytes[i] = static_cast<uint8_t>(rng());
  // The camera words lie ahead of the waypoint table, so the loop above misses them. Here all 32
  // bits change, not just the link.
  for (uint32_t cam = 0; cam < db.cameraCount; ++cam)
    PutU32(db.bytes, CameraOffset(cam), static_cast<uint32_t>(rng()));
}

INSTANTIATE_TEST_SUITE_P(
    Speedcam, Hostile,
    ::testing::Values(
        HostileCase{"Sound", [](Database&) {}, true},
        HostileCase{"FirstWaypointPastTable", [](Database& db) { SetFirst(db, 0, 0x3FFF0); }, true},
        HostileCase{"FirstWaypointNone", [](Database& db) { SetFirst(db, 0, kNone); }, true},
        HostileCase{"NextPastTable", [](Database& db) { SetNext(db, 0, 1, 0x3FFF0); }, true},
        HostileCase{"CameraIndexPastTable", [](Database& db) { SetNext(db, 0, 3, 500); }, true},
        HostileCase{"ChainNamesAnotherCamera", [](Database& db) { SetNext(db, 0, 3, 1); }, true},
        HostileCase{"ChainLoopsToItsStart",
                    [](Database& db) {
                      // With the last mark gone, the link set next is to be followed as a waypoint
                      // slot, which closes the loop.
                      ClearLast(db, 0);
                      SetNext(db, 0, 3, db.slots[0][0]);
                    },
                    true},
        HostileCase{"ChainLoopsOnItself", [](Database& db) { SetNext(db, 0, 1, db.slots[0][1]); }, true},
        HostileCase{"ChainNeverEnds", [](Database& db) { ClearLast(db, 0); }, true},
        HostileCase{"RehashPastTable", [](Database& db) { SetRehash(db, 0, 0, 0x3FFF0); }, false},
        HostileCase{"RehashLoopsOnItself", [](Database& db) { SetRehash(db, 0, 0, db.slots[0][0]); }, false},
        HostileCase{"RehashRing",
                    [](Database& db) {
                      // Each slot points to the one after it and the last back to slot 0: with 8
                      // slots, 6 leads to 7 and 7 to 0.
                      for (uint32_t s = 0; s < db.waypointCount; ++s)
                        SetLink18(db.bytes, WaypointOffset(db, s), 3, (s + 1) % db.waypointCount);
                    },
                    true},
        HostileCase{"CellPastGrid", [](Database& db) { SetCell(db, 0, 2, 0x3FFFFFFF); }, true},
        HostileCase{"StrideHuge", [](Database& db) { PutU32(db.bytes, 36, 0x7FFFFFFF); }, false},
        HostileCase{"BandsNegative", [](Database& db) { PutU32(db.bytes, 32, 0xFFFFFFFD); }, false},
        HostileCase{"GridBoxExtreme",
                    [](Database& db) {
                      // Minima at the lowest 32-bit value and maxima at the highest: their
                      // difference, 4294967295, does not fit a signed 32-bit integer.
                      PutU32(db.bytes, 24, 0x80000000u);
                      PutU32(db.bytes, 28, 0x80000000u);
                      PutU32(db.bytes, 40, 0x7FFFFFFF);
                      PutU32(db.bytes, 44, 0x7FFFFFFF);
                    },
                    false},
        HostileCase{"OneUnitPerMinute", [](Database& db) { PutU16(db.bytes, 48, 1); }, false},
        HostileCase{"MaxUnitsPerMinute", [](Database& db) { PutU16(db.bytes, 48, 0xFFFF); }, false},
        HostileCase{"OneUnitCells",
                    [](Database& db) {
                      // One is the smallest cell size that opens, as zero is refused for its
                      // geometry.
                      PutU16(db.bytes, 20, 1);
                      PutU16(db.bytes, 22, 1);
                    },
                    false},
        HostileCase{"NoiseTables", [](Database& db) { Noise(db, 1); }, false},
        HostileCase{"NoiseTablesAgain", [](Database& db) { Noise(db, 2); }, false},
        HostileCase{"FileCutAfterOpen", [](Database&) {}, false, true}),
    [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

// Noise over a larger database, with fixes everywhere in its grid.
TEST(SpeedcamHostile, NoiseOverACorridorWorld) {
  World w = CorridorWorld(2000, 9);
  Database db = Build(w.grid, w.cameras);
  // Seeded once outside the loop, so each round draws different noise.
  std::mt19937 rng(4);
  for (int round = 0; round < 3; ++round) {
    // A fresh copy each round keeps damage from piling up.
    std::vector<uint8_t> bytes = db.bytes;
    for (size_t i = WaypointOffset(db, 0); i < bytes.size(); ++i)
      if (rng() % 4 == 0) bytes[i] = static_cast<uint8_t>(rng());
    FixChecksum(bytes);
    ScratchDir dir;
    ASSERT_EQ(OpenInZone0(dir, bytes, round == 1 ? SPDCAM_FLAG_IN_MEMORY : 0), SPDCAM_OK);
    RunFixes(Drive(w.route, 100));
    RunFixes(RandomFixes({w.grid.latMin, w.grid.lonMin}, {w.grid.latMax, w.grid.lonMax}, 200,
                         static_cast<uint32_t>(round)));
    SPDCAM_Close(0);
  }
}

}  // namespace
