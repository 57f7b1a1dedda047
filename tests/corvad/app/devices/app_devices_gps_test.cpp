// The facade's entries for the GPS driver and the user-data sampler: the
// status values and speed-camera calls reach the driver, and a started
// sampler sends its records to the recorder's queue 4000 at the rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "corvad/drivers/gps_test_support.h"
#include "drivers/device_drv.h"
#include "drivers/gps.h"
#include "drivers/user_data.h"
#include "ipc/ipc.h"
#include "sim/temp_board.h"

namespace {

using gps_test::Gsa;
using gps_test::Rmc;

TEST(DevicesGps, WithoutTheDriversTheEntriesAnswerAbsent) {
  bb::sim::TempBoard board;
  APP_DEVICES d = AppDefaultDevices();
  EXPECT_FALSE(d.gpsSetSafecamEnable(1));
  EXPECT_FALSE(d.gpsPower(false, 0, 1));
  EXPECT_FALSE(d.userDataStart(20, 0, nullptr));
  EXPECT_FALSE(d.userDataStop());
  char v[16];
  d.safecamDbVersion(v, sizeof v);
  EXPECT_STREQ(v, "");
  APP_DEVICE_VALUES values;
  d.read(&values, false);
  EXPECT_FALSE(values.gps);
  // The outputs start at 1, so the zero sum below shows that the refused call still cleared them.
  float lat = 1, lon = 1, speed = 1;
  EXPECT_FALSE(d.gpsPosition(&lat, &lon, &speed));
  EXPECT_EQ(lat + lon + speed, 0.0f);
  std::tm t{};
  t.tm_year = 125;
  EXPECT_FALSE(d.gpsTime(&t));
  EXPECT_EQ(t.tm_year, 0) << "no driver time reads as none";
  CO2_SENSOR_INFO co2{1, 1, 1, 1, 1};
  EXPECT_FALSE(d.gpsCo2(&co2));
  EXPECT_EQ(co2.level, 0);
  EXPECT_FALSE(d.ledSetGpsStatus(2));
  EXPECT_FALSE(d.rearCamEnable());
}

TEST(DevicesGps, TheStatusValuesComeFromTheReceiver) {
  bb::drv::testing::StepThreadsByHand byHand;
  bb::sim::TempBoard board;
  auto gps = std::make_shared<CGps>(3, "GPS Driver");
  gpsDrv.Set(gps);
  // RMC gives the speed in knots: 40.0 times 1.852 is 74.08 km/h, read back as 74 in both the
  // current and the highest speed. The S makes north 0.
  for (const std::string& c : {Gsa(3), Rmc('A', "3731.1234", 'S', "40.0"), std::string("$TPS,0\r\n")}) {
    gps->GpsProcess(1, c.data(), static_cast<int>(c.size()));
  }
  APP_DEVICES d = AppDefaultDevices();
  APP_DEVICE_VALUES v;
  d.read(&v, false);
  EXPECT_TRUE(v.gps);
  EXPECT_EQ(v.gpsStatus, 2);
  EXPECT_EQ(v.gpsValid, 1);
  // The latitude stays in the sentence's degrees-and-minutes form, 37 degrees 31.1234 minutes, and
  // is not turned into decimal degrees. A float near 3731 moves in steps of about 0.00024, hence
  // the tolerance.
  EXPECT_NEAR(v.latitude, 3731.1234f, 1e-3);
  EXPECT_EQ(v.speed, 74.0f);
  EXPECT_EQ(v.maxSpeed, 74);
  EXPECT_EQ(v.north, 0);
  EXPECT_EQ(v.east, 1);
  EXPECT_EQ(v.co2.state, 1);
  float lat = 0, lon = 0, speed = 0;
  EXPECT_TRUE(d.gpsPosition(&lat, &lon, &speed));
  EXPECT_EQ(speed, 74.0f);
  std::tm t{};
  EXPECT_TRUE(d.gpsTime(&t));
  // tm_year counts from 1900 and the receiver's year from 2000: for 2023 they hold 123 and 23, and
  // both sides come to 2023.
  EXPECT_EQ(t.tm_year + 1900, gps->GetGPSRMCInfo().year + 2000);
  CO2_SENSOR_INFO co2{};
  EXPECT_TRUE(d.gpsCo2(&co2));
  EXPECT_EQ(co2.state, 1);
  EXPECT_TRUE(d.gpsSetSafecamEnable(1));
  d.gpsSetSafecamSetting(1, 2, 3, 0);
  // The buffer starts non-empty, so the empty string below must have been written by the call.
  char version[16] = "x";
  d.safecamDbVersion(version, sizeof version);
  EXPECT_STREQ(version, "") << "no database installed";
  // The power road's switch.
  EXPECT_TRUE(d.gpsPower(true, 2, 0));
  EXPECT_EQ(gps->IsPower(), 1);
  EXPECT_TRUE(d.gpsPower(false, 0, 1));
  EXPECT_EQ(gps->IsPower(), 0);
  // The holder is global and outlives the test; a driver left in it would be found by a later case
  // that expects none.
  gpsDrv.Clear();
}

TEST(DevicesGps, AStartedSamplerSendsItsRecordsToTheRecorder) {
  bb::sim::TempBoard board;
  ASSERT_EQ(IPCMessageInit(1, "test"), 1);
  // Messages left in the queue by an earlier user would otherwise be counted among the ten
  // records.
  IPCMessageClear(4000);
  USERDATA_SOURCES s;
  s.gps = [](USERDATA_GPS* g) {
    g->state = 2;
    g->speed = 88.0f;
  };
  auto sampler = std::make_shared<CUserData>(19, "UserData Driver", s);
  sampler->Disable();
  userDataDrv.Set(sampler);
  APP_DEVICES d = AppDefaultDevices();
  ASSERT_TRUE(d.userDataStart(20, 0, AppRecordUserDataCallBack));
  // 20 samples a second make a period of 1000 / 20 = 50 ms.
  EXPECT_EQ(sampler->Period(), 50);
  std::vector<USERDATA_RECORD> got;
  IPC_MESSAGE m;
  // The sampler's thread may have begun its first wait with the start-up
  // period of a second before the rate was set.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline is looked at only between two receives, and a receive that brings no message is
  // tried again. Ten records take about half a second at the set rate, so ten seconds leave ample
  // room for a slow first wait.
  while (got.size() < 10 && std::chrono::steady_clock::now() < deadline) {
    if (IPCMessageReceiveBlocked(&m, 4000) != 1) continue;
    ASSERT_EQ(m.id, 4043u);
    // The length must match before the copy below, which always reads a whole record from the
    // message.
    ASSERT_EQ(m.length, sizeof(USERDATA_RECORD));
    USERDATA_RECORD r;
    std::memcpy(&r, m.data, sizeof r);
    got.push_back(r);
  }
  ASSERT_EQ(got.size(), 10u);
  for (size_t i = 1; i < got.size(); ++i) {
    // Seconds are widened to 64 bits before the multiplication, since present-day seconds times a
    // million do not fit in 32. Joining both parts keeps the gap right across a full second: 10 s
    // 980000 us to 11 s 30000 us gives 50000.
    int64_t a = int64_t{got[i - 1].timeSec} * 1000000 + got[i - 1].timeUsec;
    int64_t b = int64_t{got[i].timeSec} * 1000000 + got[i].timeUsec;
    // One millisecond is allowed below the period. There is no upper limit, because a busy machine
    // may delay a sample.
    EXPECT_GE(b - a, 49000) << "a sample every 50 ms at the least";
  }
  EXPECT_EQ(got.back().speed, 88);
  EXPECT_EQ(got.back().status & 0x04, 0x04);
  EXPECT_TRUE(d.userDataStop());
  EXPECT_EQ(sampler->IsEnable(), 0);
  userDataDrv.Clear();
}

}  // namespace
