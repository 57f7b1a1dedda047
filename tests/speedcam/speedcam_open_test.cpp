// Opening and closing databases: the length and checksum tests, header
// fields that would divide by zero, zones, keys and the in-memory mode.
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "log/bb_log.h"
#include "speedcam/speedcam_db.h"
#include "speedcam_test_util.h"

using namespace spdcamtest;

namespace {

const LatLon kHome{36.0, 127.0};

Database SmallDb(uint32_t id = 7) {
  Options opt;
  opt.databaseId = id;
  std::vector<Camera> cams = {FixedCamera(Offset(kHome, 0, 500), 0),
                              FixedCamera(Offset(kHome, 90, 800), 90, 80)};
  return Build(GridAround(kHome), cams, opt);
}

struct OpenCase {
  const char* name;
  std::function<void(Database&)> damage;  // applied to a good database
  int32_t expect;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, RefusesOrOpens) {
  ScratchDir dir;
  Database db = SmallDb();
  GetParam().damage(db);
  EXPECT_EQ(OpenInZone0(dir, db.bytes), GetParam().expect);
  SPDCAM_RESULT r;
  SPDCAM_VEHICLE_DATA v = ToVehicle(At(kHome, 0));
  if (GetParam().expect == SPDCAM_OK) {
    EXPECT_EQ(SPDCAM_Lookup(&v, &r, 0), 0);
    EXPECT_EQ(GetDatabaseId(0), 7u);
  } else {
    // A refused database leaves the zone closed: no lookups, no id.
    EXPECT_EQ(SPDCAM_Lookup(&v, &r, 0), -1);
    EXPECT_EQ(GetDatabaseId(0), 0u);
  }
  SPDCAM_Close(0);
}

// Header offsets: 0 length, 20/22 cell sizes, 24/28 minima, 36 stride,
// 40/44 maxima, 48 units, 52 waypoint count.
void SetHeader32(Database& db, size_t off, uint32_t v) {
  PutU32(db.bytes, off, v);
  FixChecksum(db.bytes);
}
void SetHeader16(Database& db, size_t off, uint16_t v) {
  PutU16(db.bytes, off, v);
  FixChecksum(db.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Speedcam, OpenTable,
    ::testing::Values(
        OpenCase{"Exact", [](Database&) {}, SPDCAM_OK},
        // Both sides of the length test are halved, so one more passes.
        OpenCase{"LengthPlusOne",
                 [](Database& db) { SetHeader32(db, 0, GetU32(db.bytes, 0) + 1); }, SPDCAM_OK},
        OpenCase{"LengthMinusTwo",
                 [](Database& db) { SetHeader32(db, 0, GetU32(db.bytes, 0) - 2); },
                 SPDCAM_ERR_LENGTH},
        // 12 x this count wraps 32 bits back to the true table size.
        OpenCase{"WaypointCountWraps",
                 [](Database& db) { SetHeader32(db, 52, db.waypointCount + 0x40000000u); },
                 SPDCAM_ERR_LENGTH},
        OpenCase{"TruncatedFullLengthClaimed", [](Database& db) { db.bytes.resize(db.bytes.size() - 6); },
                 SPDCAM_ERR_READ},
        OpenCase{"OneWaypointByteChanged", [](Database& db) { db.bytes[db.bytes.size() - 3] ^= 0x10; },
                 SPDCAM_ERR_CHECKSUM},
        OpenCase{"OneHeaderByteChanged", [](Database& db) { db.bytes[25] ^= 0x01; },
                 SPDCAM_ERR_CHECKSUM},
        OpenCase{"ShortFile", [](Database& db) { db.bytes.resize(40); }, SPDCAM_ERR_HEADER_READ},
        OpenCase{"StrideOne", [](Database& db) { SetHeader32(db, 36, 1); }, SPDCAM_ERR_GEOMETRY},
        OpenCase{"StrideZero", [](Database& db) { SetHeader32(db, 36, 0); }, SPDCAM_ERR_GEOMETRY},
        OpenCase{"LatCellZero", [](Database& db) { SetHeader16(db, 20, 0); }, SPDCAM_ERR_GEOMETRY},
        OpenCase{"LonCellZero", [](Database& db) { SetHeader16(db, 22, 0); }, SPDCAM_ERR_GEOMETRY},
        OpenCase{"UnitsZero", [](Database& db) { SetHeader16(db, 48, 0); }, SPDCAM_ERR_GEOMETRY},
        OpenCase{"NoWaypoints",
                 [](Database& db) {
                   db.bytes.resize(kHeaderSize + 4u * db.cameraCount);
                   PutU32(db.bytes, 0, static_cast<uint32_t>(db.bytes.size()));
                   SetHeader32(db, 52, 0);
                 },
                 SPDCAM_ERR_GEOMETRY},
        OpenCase{"MinAboveMax",
                 [](Database& db) { SetHeader32(db, 40, GetU32(db.bytes, 24) - 1); },
                 SPDCAM_ERR_GEOMETRY}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST(SpeedcamOpen, MissingFileAndBadZone) {
  ScratchDir dir;
  EXPECT_EQ(SPDCAM_Open(dir.File("none.dat").c_str(), nullptr, 0, 0, nullptr, 0), SPDCAM_ERR_OPEN);
  std::string path = dir.File("db.dat");
  ASSERT_TRUE(WriteFile(path, SmallDb().bytes));
  EXPECT_EQ(SPDCAM_Open(path.c_str(), nullptr, 0, 255, nullptr, 0), SPDCAM_ERR_ZONE);
  SPDCAM_VEHICLE_DATA v = ToVehicle(At(kHome, 0));
  SPDCAM_RESULT r;
  EXPECT_EQ(SPDCAM_Lookup(&v, &r, 255), -1);
  SPDCAM_Close(255);  // no effect, no crash
}

TEST(SpeedcamOpen, CloseIdAndReopen) {
  ScratchDir dir;
  SPDCAM_Close(4);  // never opened: nothing to release
  EXPECT_EQ(GetDatabaseId(4), 0u);

  std::string path = dir.File("db.dat");
  ASSERT_TRUE(WriteFile(path, SmallDb(1234).bytes));
  std::vector<std::string> lines;
  bb::LogSetSink([&](const char* l, size_t n) { lines.emplace_back(l, n); });
  ASSERT_EQ(speedcamera_open(path.c_str(), nullptr, 0, 4), SPDCAM_OK);
  EXPECT_EQ(GetDatabaseId(4), 1234u);
  // Opening an open zone again replaces it.
  ASSERT_TRUE(WriteFile(path, SmallDb(99).bytes));
  ASSERT_EQ(speedcamera_open(path.c_str(), nullptr, SPDCAM_FLAG_IN_MEMORY, 4), SPDCAM_OK);
  EXPECT_EQ(GetDatabaseId(4), 99u);
  bb::LogSetSink(nullptr);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("zone 4 dat file: 1234"), std::string::npos) << lines[0];

  SPDCAM_Close(4);
  EXPECT_EQ(GetDatabaseId(4), 0u);
  SPDCAM_VEHICLE_DATA v = ToVehicle(At(kHome, 0));
  SPDCAM_RESULT r;
  EXPECT_EQ(SPDCAM_Lookup(&v, &r, 4), -1);
}

TEST(SpeedcamOpen, EncipheredHeaderNeedsItsKey) {
  ScratchDir dir;
  const uint8_t key[SPDCAM_KEY_LEN] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
  Database db = SmallDb(42);
  // The checksum covers the deciphered header; the header is stored enciphered.
  uint8_t head[kHeaderSize];
  std::memcpy(head, db.bytes.data(), kHeaderSize);
  spdcam::EncodeHeader(head, key);
  EXPECT_NE(std::memcmp(head, db.bytes.data(), kHeaderSize), 0);
  uint8_t back[kHeaderSize];
  std::memcpy(back, head, kHeaderSize);
  spdcam::DecodeHeader(back, key);
  EXPECT_EQ(std::memcmp(back, db.bytes.data(), kHeaderSize), 0);
  std::memcpy(db.bytes.data(), head, kHeaderSize);
  std::string path = dir.File("db.dat");
  ASSERT_TRUE(WriteFile(path, db.bytes));

  // Zone 9 keeps its own key; zone 0 stays unkeyed for the other tests.
  const uint8_t zero[SPDCAM_KEY_LEN] = {};
  EXPECT_NE(SPDCAM_Open(path.c_str(), zero, 0, 9, zero, SPDCAM_KEY_LEN), SPDCAM_OK);
  // The key argument, then the first extra bytes over its beginning.
  uint8_t partial[SPDCAM_KEY_LEN];
  std::memcpy(partial, key, SPDCAM_KEY_LEN);
  std::memset(partial, 0, 4);
  EXPECT_EQ(SPDCAM_Open(path.c_str(), partial, 0, 9, key, 6), SPDCAM_OK);
  EXPECT_EQ(GetDatabaseId(9), 42u);
  // Without extra bytes the zone keeps the key it has.
  EXPECT_EQ(SPDCAM_Open(path.c_str(), nullptr, 0, 9, nullptr, 0), SPDCAM_OK);
  // More than ten extra bytes: only the key's ten are taken.
  uint8_t extra[20];
  std::memcpy(extra, key, SPDCAM_KEY_LEN);
  std::memset(extra + SPDCAM_KEY_LEN, 0xEE, 10);
  EXPECT_EQ(SPDCAM_Open(path.c_str(), nullptr, 0, 9, extra, 20), SPDCAM_OK);
  SPDCAM_Close(9);
}

TEST(SpeedcamOpen, WrappedInstallationFile) {
  Options opt;
  opt.version = "KR-2024.01-0001";
  opt.speedUnit = '2';
  opt.distanceUnit = '1';
  Database db = SmallDb();
  std::vector<uint8_t> wrapped = Wrap(db.bytes, opt);
  ASSERT_EQ(wrapped.size(), db.bytes.size() + 80);
  EXPECT_EQ(std::memcmp(wrapped.data(), "QLMSAFETYCAM\0", 13), 0);
  EXPECT_EQ(std::memcmp(wrapped.data() + 48, "KR-2024.01-0001", 15), 0);
  EXPECT_EQ(wrapped[64], '2');
  EXPECT_EQ(wrapped[65], '1');
  EXPECT_TRUE(std::equal(db.bytes.begin(), db.bytes.end(), wrapped.begin() + 80));
  // The engine opens the copy without the head, never the wrapped file.
  ScratchDir dir;
  EXPECT_NE(OpenInZone0(dir, wrapped), SPDCAM_OK);
  std::vector<uint8_t> stripped(wrapped.begin() + 80, wrapped.end());
  EXPECT_EQ(OpenInZone0(dir, stripped, 0, "copy.dat"), SPDCAM_OK);
  SPDCAM_Close(0);
}

// The generator command: a camera list in, a database and its installation
// file out, which the engine opens and alerts from.
TEST(SpeedcamOpen, GeneratorCommand) {
  // The test tools folder, which also holds this test program.
  std::string tools;
  if (const char* t = getenv("BB_TEST_TOOLS")) {
    tools = t;
  } else {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    tools.assign(self, static_cast<size_t>(n));
    tools.erase(tools.rfind('/'));
  }
  ScratchDir dir;
  std::string list = dir.File("cams.txt"), out = dir.File("out.dat"), wrapped = dir.File("kr.dat");
  std::ofstream(list) << "# a fixed camera on a road north\n"
                         "grid 35.95 126.95 36.05 127.05\n"
                         "option id 77\n"
                         "camera 9 60\n"
                         "wp 35.9973 127.0 1 0x00 40\n"
                         "wp 35.9982 127.0 2\n"
                         "wp 35.9991 127.0 2\n"
                         "wp 36.0 127.0 3\n";
  std::string prog = tools + "/spdcam_gen";
  pid_t pid = fork();
  if (pid == 0) {
    execl(prog.c_str(), "spdcam_gen", "db", list.c_str(), out.c_str(), wrapped.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(SPDCAM_Open(out.c_str(), nullptr, 0, 0, nullptr, 0), SPDCAM_OK);
  EXPECT_EQ(GetDatabaseId(0), 77u);
  SPDCAM_RESULT r = Lookup(At({35.9973, 127.0}, 0, 40));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.alerts[0].warningState, SPDCAM_WARN_APPROACH);
  SPDCAM_Close(0);
  std::ifstream w(wrapped, std::ios::binary);
  char head[13] = {};
  w.read(head, 13);
  EXPECT_EQ(std::memcmp(head, "QLMSAFETYCAM\0", 13), 0);
}

}  // namespace
