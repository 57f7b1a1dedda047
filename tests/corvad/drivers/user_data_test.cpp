// The user-data sampler: the rate, the record it fills from the drivers'
// values (byte offsets as the recorder reads them), and when it sends.
#include "drivers/user_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

// Drives a sampler whose sources are lambdas with fixed values, so each byte of the record can be
// predicted. A test calls Sample itself; the sampler hands the record to Keep, which stores a copy
// in g_sent, and At reads the copy by byte offset. Keep has no context argument, which is why
// g_sent is a global and SetUp has to empty it.
std::vector<USERDATA_RECORD> g_sent;
int Keep(const void* data, int length) {
  EXPECT_EQ(length, 358);
  USERDATA_RECORD r;
  std::memcpy(&r, data, sizeof r);
  g_sent.push_back(r);
  return 0;
}

// Copies the bytes out because many offsets are unaligned for their type, such as the int32_t at 6
// and the float at 31; reading through a cast pointer would be undefined there.
template <class T>
T At(const USERDATA_RECORD& r, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
  return v;
}

struct Values {
  float gz = 0.5f;
};

// The source keeps the pointer, so a test can change gz between two samples, and v has to outlive
// the sampler.
USERDATA_SOURCES Known(Values* v) {
  USERDATA_SOURCES s;
  s.gValues = [v](float* x, float* y, float* z) {
    *x = 0.25f;
    *y = -0.5f;
    *z = v->gz;
  };
  s.volts = [] { return 12.38f; };
  s.lowVoltageLimit = [] { return 11.8f; };
  s.temperature = [] { return 301; };  // the low byte: 45
  s.accOn = [] { return true; };
  s.dcPresent = [] { return false; };
  s.gps = [](USERDATA_GPS* g) {
    g->state = 2;
    g->latitude = 3731.1234f;
    g->longitude = 12701.5f;
    g->speed = 61.9f;
    g->north = 1;
    g->east = 0;
    g->latitudeWgs84 = 37.5187f;
    g->longitudeWgs84 = 127.025f;
    g->snrTotal = 8;
    g->snrAverage = 42;
    g->snrStrongest = 47;
    g->sensitivity.satCount = 8;
    g->sensitivity.hdop = 0.9f;
    g->co2 = {1500, 2, 1, 1500, 900};
  };
  s.micMute = [] { return 1; };
  return s;
}

class UserData : public ::testing::Test {
 protected:
  void SetUp() override { g_sent.clear(); }
  // Member order matters: stepping by hand is in force before sampler_ is built, and values_
  // exists before its address is taken.
  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  Values values_;
  CUserData sampler_{19, "UserData Driver", Known(&values_)};
};

TEST_F(UserData, TheRateGivesThePeriod) {
  struct {
    int rate, period;
  } cases[] = {{0, 1000}, {-4, 1000}, {1, 1000}, {3, 333}, {20, 50}};
  // The period is 1000 divided by the rate in whole numbers, so 3 gives 333; rates of 0 or below
  // fall back to 1000.
  for (auto c : cases) {
    QV_USERINFO info = {c.rate, 1};
    sampler_.SetInfo(&info);
    EXPECT_EQ(sampler_.Period(), c.period) << c.rate;
  }
  EXPECT_TRUE(log_.Has("SetInfo - rate:20/50, nightVision:1"));
}

TEST_F(UserData, ARecordHoldsTheDriversValuesAtTheirOffsets) {
  sampler_.SetCallBack(Keep);
  sampler_.Enable();
  sampler_.Sample();
  ASSERT_EQ(g_sent.size(), 1u);
  const USERDATA_RECORD& r = g_sent[0];
  EXPECT_EQ(At<uint8_t>(r, 4), 'f');
  // The exact value 0x15 also shows that the other bits are clear.
  EXPECT_EQ(At<uint8_t>(r, 5), 0x01 | 0x04 | 0x10) << "ACC on, GPS fix, CO2 sensor";
  EXPECT_GT(At<int32_t>(r, 6), 1600000000);
  EXPECT_EQ(At<float>(r, 14), 0.25f);
  EXPECT_EQ(At<float>(r, 18), -0.5f);
  // Z is stored with 1 added: 0.5 becomes 1.5. Further down 1.2 would become 2.2 and is held at
  // 2.0.
  EXPECT_EQ(At<float>(r, 22), 1.5f);
  // Volts are stored in tenths and cut off, so 12.38 gives 123, not 124.
  EXPECT_EQ(At<uint16_t>(r, 26), 123);
  EXPECT_EQ(At<uint16_t>(r, 28), 118);
  EXPECT_EQ(At<uint8_t>(r, 30), 45);
  EXPECT_EQ(At<float>(r, 31), 3731.1234f);
  EXPECT_EQ(At<float>(r, 39), 37.5187f);
  EXPECT_EQ(At<char>(r, 47), 'N');
  EXPECT_EQ(At<char>(r, 48), 'W');
  EXPECT_EQ(At<uint8_t>(r, 49), 61);
  EXPECT_EQ(At<int32_t>(r, 50), 8);
  EXPECT_EQ(At<int32_t>(r, 54), 42);
  EXPECT_EQ(At<int32_t>(r, 58), 47);
  EXPECT_EQ(At<int32_t>(r, 62), 1500);
  EXPECT_EQ(At<int32_t>(r, 82 + 28), 8);
  EXPECT_EQ(At<float>(r, 82 + 20), 0.9f);
  EXPECT_EQ(At<uint8_t>(r, 355), 1);
  values_.gz = 1.2f;
  sampler_.Sample();
  EXPECT_EQ(At<float>(g_sent.back(), 22), 2.0f) << "Z is capped";
}

TEST_F(UserData, NothingIsSentWhileDisabledOrWithoutACallback) {
  sampler_.Sample();
  EXPECT_EQ(sampler_.Record().type, 0) << "disabled: no record";
  sampler_.Enable();
  sampler_.Sample();
  EXPECT_EQ(sampler_.Record().type, 'f') << "sampled without a callback";
  sampler_.SetCallBack(Keep);
  // With the callback now set, only Disable can explain why nothing arrives.
  sampler_.Disable();
  sampler_.Sample();
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
