// The status record CORVAD_INFO: the driver values, the usage report and
// the CPU-info value at the byte offsets corvis and the phone answers read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ipc/app_records.h"
#include "app/shell/app_usage.h"
#include "app/state/app_info.h"
#include "app/state/app_state.h"
#include "history/history.h"
#include "settings/settings.h"
#include "test_root.h"

namespace {

using corvad_test::Root;
using corvad_test::WriteFile;

// A board whose memory figures are known: 512 MB total, of which 100 MB
// free, 20 MB buffers and 92 MB cache, so 300 MB are used.
const char kMemInfo[] =
    "MemTotal:         524288 kB\n"
    "MemFree:          102400 kB\n"
    "MemAvailable:     200000 kB\n"
    "Buffers:           20480 kB\n"
    "Cached:            94208 kB\n"
    "SwapCached:            0 kB\n"
    "CmaTotal:          65536 kB\n"
    "CmaFree:           16384 kB\n";

class InfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvad_test::ResetRoot();
    WriteFile(Root() + "/proc/meminfo", kMemInfo);
    std::memset(GetBlackBoxAppInfo(), 0, sizeof(CORVAD_INFO));
    AppGetState()->factoryMode = 0;
    ASSERT_EQ(SaveSettingValue(6, 1), 0);  // rear camera records while parked
  }

  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(GetBlackBoxAppInfo()); }
  int32_t I32(size_t off) const {
    int32_t v;
    std::memcpy(&v, Bytes() + off, 4);
    return v;
  }
  float F32(size_t off) const {
    float v;
    std::memcpy(&v, Bytes() + off, 4);
    return v;
  }
  uint8_t U8(size_t off) const { return Bytes()[off]; }

  static APP_DEVICE_VALUES Known() {
    APP_DEVICE_VALUES v;
    std::memset(&v, 0, sizeof v);
    v.rearNum = 2;
    v.gps = true;
    v.gpsValid = 1;
    v.latitude = 37.5f;
    v.longitude = 127.25f;
    v.speed = 61.75f;
    v.distance = 1234;
    v.maxSpeed = 99;
    v.snr = 42;
    v.gpsStatus = 2;
    v.north = 1;
    v.east = 1;
    v.co2 = CO2_SENSOR_INFO{812, 2, 3, 900, 400};
    std::memcpy(v.safecamDbVersion, "21.11.15-A", 10);
    v.battery = true;
    v.accRaw = 1;
    v.dcRaw = 1;
    v.voltageType = 12;
    v.voltage = 12.6f;
    v.gsensor = true;
    v.gx = -0.5f;
    v.gy = 0.25f;
    v.gz = 1.0f;
    v.temp = true;
    v.temperature = 47;
    v.rearCam = true;
    v.rearRaw[0] = 1;
    v.rearRaw[1] = 0;
    v.rearRaw[2] = 1;
    v.rtc = true;
    v.rtcYear = 2024;
    v.rtcMonth = 7;
    v.rtcDay = 4;
    v.rtcHour = 9;
    v.rtcMinute = 30;
    v.rtcSecond = 15;
    v.extRtc = 1;
    return v;
  }
};

TEST_F(InfoTest, DriverValuesLandAtTheirOffsets) {
  AppInfoApply(Known());
  EXPECT_EQ(0, std::memcmp(Bytes() + 52, "21.11.15-A\0\0", 12));
  EXPECT_EQ(U8(225), 1);  // rearConnect
  EXPECT_EQ(U8(226), 2);  // rearNum
  EXPECT_EQ(U8(244), 1);  // GPS valid
  EXPECT_FLOAT_EQ(F32(248), 37.5f);
  EXPECT_FLOAT_EQ(F32(252), 127.25f);
  EXPECT_FLOAT_EQ(F32(256), 61.75f);
  EXPECT_EQ(I32(260), 1234);
  EXPECT_EQ(U8(264), 99);
  EXPECT_EQ(U8(265), 42);
  EXPECT_EQ(I32(268), 1);  // accStatus
  EXPECT_EQ(I32(272), 12);
  EXPECT_FLOAT_EQ(F32(276), 12.6f);
  EXPECT_EQ(I32(280), 47);
  EXPECT_FLOAT_EQ(F32(300), -0.5f);
  EXPECT_FLOAT_EQ(F32(304), 0.25f);
  EXPECT_FLOAT_EQ(F32(308), 1.0f);
  EXPECT_EQ(I32(312), 812);
  EXPECT_EQ(I32(316), 2);
  EXPECT_EQ(I32(320), 3);
  EXPECT_EQ(I32(324), 900);
  EXPECT_EQ(I32(328), 400);
  // Outside factory mode the raw inputs and the clock stay as they were.
  for (size_t off = 192; off < 225; ++off) EXPECT_EQ(U8(off), 0) << "byte " << off;
}

TEST_F(InfoTest, FactoryModeAddsRawInputsAndTheClock) {
  AppGetState()->factoryMode = 1;
  AppInfoApply(Known());
  EXPECT_EQ(I32(192), 1);
  EXPECT_EQ(I32(196), 0);
  EXPECT_EQ(I32(200), 1);
  EXPECT_EQ(I32(204), 1);  // raw ACC
  EXPECT_EQ(I32(208), 1);  // raw DC
  EXPECT_EQ(I32(212), 2024);
  EXPECT_EQ(U8(216), 7);
  EXPECT_EQ(U8(217), 4);
  EXPECT_EQ(U8(218), 9);
  EXPECT_EQ(U8(219), 30);
  EXPECT_EQ(U8(220), 15);
  EXPECT_EQ(U8(224), 1);

  // Leaving factory mode keeps the last values.
  AppGetState()->factoryMode = 0;
  APP_DEVICE_VALUES later = Known();
  later.rtcYear = 2030;
  later.rearRaw[0] = 0;
  AppInfoApply(later);
  EXPECT_EQ(I32(212), 2024);
  EXPECT_EQ(I32(192), 1);
}

TEST_F(InfoTest, RearCameraCountsOnlyWhereItRecords) {
  struct Case {
    int recordMode;
    int parkRearUse;
    int rearNum;
    uint8_t connect, num;
  } cases[] = {
      {0, 0, 2, 1, 2},  // driving: always counted
      {1, 1, 2, 1, 2},  // parked, rear camera records while parked
      {1, 0, 2, 0, 0},  // parked, rear camera off while parked
      {0, 1, 0, 0, 0},  // none connected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.recordMode << " park rear " << c.parkRearUse);
    ASSERT_EQ(SaveSettingValue(6, c.parkRearUse), 0);
    GetBlackBoxAppInfo()->recordMode = c.recordMode;
    APP_DEVICE_VALUES v = Known();
    v.rearNum = c.rearNum;
    AppInfoApply(v);
    EXPECT_EQ(U8(225), c.connect);
    EXPECT_EQ(U8(226), c.num);
  }
}

TEST_F(InfoTest, BoardWithoutDriversReadsAsAbsentAndGivesItsUsage) {
  // A record full of stale sensor values: every driver field goes back to
  // 0 because no driver exists; the usage comes from the board's figures.
  std::memset(GetBlackBoxAppInfo(), 0x5A, sizeof(CORVAD_INFO));
  GetBlackBoxAppInfo()->recordMode = 0;
  AppDisplayUsage(0);
  AppInfoUpdate();
  EXPECT_EQ(U8(225), 0);
  EXPECT_EQ(U8(226), 0);
  EXPECT_EQ(U8(244), 0);
  EXPECT_FLOAT_EQ(F32(248), 0.0f);
  EXPECT_FLOAT_EQ(F32(276), 0.0f);
  EXPECT_EQ(I32(280), 0);
  EXPECT_FLOAT_EQ(F32(308), 0.0f);
  for (size_t off = 52; off < 64; ++off) EXPECT_EQ(U8(off), 0);
  EXPECT_EQ(I32(336), 300);  // used MB
  EXPECT_EQ(I32(340), 512);  // total MB
  EXPECT_EQ(I32(344), 0);    // no CPU figure before the monitor's first
  EXPECT_EQ(I32(348), 0);
}

TEST_F(InfoTest, MemoryFiguresFromMemInfo) {
  APP_MEMINFO m;
  ASSERT_TRUE(AppReadMemInfo((Root() + "/proc/meminfo").c_str(), &m));
  EXPECT_EQ(m.total, 524288);
  EXPECT_EQ(m.cached, 94208);  // "SwapCached:" is not "Cached:"
  EXPECT_EQ(m.cmaTotal, 65536);
  EXPECT_EQ(m.cmaFree, 16384);

  // The CMA lines count only after "Cached:" within the first 45 lines.
  std::string late;
  for (int i = 0; i < 45; ++i) late += "Filler" + std::to_string(i) + ":  1 kB\n";
  WriteFile(Root() + "/tmp/meminfo-late", "MemTotal: 1000 kB\n" + late + "Cached: 5 kB\nCmaTotal: 4096 kB\n");
  ASSERT_TRUE(AppReadMemInfo((Root() + "/tmp/meminfo-late").c_str(), &m));
  EXPECT_EQ(m.total, 1000);
  EXPECT_EQ(m.cached, 0);
  EXPECT_EQ(m.cmaTotal, 0);

  EXPECT_FALSE(AppReadMemInfo((Root() + "/tmp/none").c_str(), &m));
  EXPECT_EQ(m.total, 100);
  EXPECT_EQ(m.free, 0);
}

TEST_F(InfoTest, UsedMemoryNeverBelowNothing) {
  // More cache than memory in use, as some kernels report.
  WriteFile(Root() + "/proc/meminfo",
            "MemTotal: 102400 kB\nMemFree: 51200 kB\nBuffers: 10240 kB\nCached: 81920 kB\n");
  AppDisplayUsage(0);
  EXPECT_EQ(AppGetUsage().memUsed, 0);
  EXPECT_EQ(AppGetUsage().memTotal, 100);
}

TEST_F(InfoTest, CpuInfoValueIsHexadecimalOrZero) {
  struct Case {
    const char* file;  // nullptr: no file
    uint32_t value;
  } cases[] = {{nullptr, 0}, {"1a\n", 26}, {"0x00C0FFEE\n", 0xC0FFEE}, {"garbage\n", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "(no file)");
    std::remove((Root() + "/tmp/cpu_info.txt").c_str());
    if (c.file != nullptr) WriteFile(Root() + "/tmp/cpu_info.txt", c.file);
    GetBlackBoxAppInfo()->cpuInfo = 77;
    AppReadCPUInfo();
    EXPECT_EQ(static_cast<uint32_t>(I32(68)), c.value);
  }
}

}  // namespace
