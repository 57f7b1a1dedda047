// The supply monitor's rules, cycle by cycle without waiting: the
// conversion, low voltage while parked, ACC off and on, the DC supply's
// loss in park and in drive with and without the supercap, the quick rule,
// and the noise filter.
#include <gtest/gtest.h>

#include "drivers/battery_rules.h"

namespace {

// Supply ADC counts and what the monitor makes of them (no rear camera).
constexpr int k11V = 1409;
constexpr int k11_8V = 1521;
constexpr int k11_9V = 1535;
constexpr int k12V = 1549;
constexpr int kNoSupply = 0;  // 1.45 V: DC lost

class Rig {
 public:
  // The thread's start with this ACC reading, and the enable's first cycle.
  explicit Rig(int accAtStart, int recordMode = 1) {
    r.accDecision = accAtStart;
    r.recordMode = recordMode;
    r.Start(accAtStart);
  }

  // n cycles of ms each; the actions of every cycle together. firstAt: the
  // cycle (1-based) that first gave any of want.
  unsigned Run(int n, int ms, int adc, int acc, unsigned want = 0, int* firstAt = nullptr) {
    unsigned all = 0;
    for (int i = 1; i <= n; ++i) {
      BatteryRules::Readings in;
      in.adc = adc;
      in.acc = acc;
      in.rearCamPowered = rearPowered;
      in.rearCamExists = rearExists;
      unsigned a = r.Cycle(in, ms, true);
      if (firstAt != nullptr && *firstAt == 0 && (a & want) != 0) *firstAt = i;
      all |= a;
    }
    return all;
  }
  // Until the ring is full of this reading (50-ms cycles).
  void Settle(int adc, int acc) {
    Run(30, 50, adc, acc);
    ASSERT_TRUE(r.RingFull());
  }

  BatteryRules r;
  bool rearExists = false;
  bool rearPowered = false;
};

TEST(BatteryConversion, SegmentsAndCorrection) {
  struct Case {
    int adc;
    int mv;
  } segments[] = {{630, 6000}, {1080, 9000}, {1915, 14964}, {1916, 15007}, {2500, 19333}};
  for (const auto& c : segments) EXPECT_EQ(BatteryAdc2Voltage(c.adc), c.mv) << c.adc;

  struct Corr {
    int mv;
    bool rear;
    int out;
  } corrections[] = {{12000, false, 11650}, {12000, true, 11750}, {24000, false, 23500}, {24000, true, 23600},
                     {300, false, 50},      {300, true, 50},      {100, false, 0},       {0, true, 0}};
  for (const auto& c : corrections) EXPECT_EQ(BatteryVoltageConvert(c.mv, c.rear), c.out) << c.mv << " " << c.rear;
}

TEST(BatteryConversion, ALowReadingWithDcPresentIsAReadError) {
  BatteryRules r;
  int adc = -1, mv = -1;
  EXPECT_EQ(r.LevelRead(k12V, false, &adc, &mv), 12000);
  EXPECT_EQ(adc, k12V);
  for (int bad : {0, -5, BatteryRules::kUnreadable, 640}) {  // 640: 6066 mV raw, below 6100
    EXPECT_EQ(r.LevelRead(bad, false, &adc, &mv), 0) << bad;
    EXPECT_EQ(adc, 0);
    EXPECT_EQ(mv, 0);
  }
  r.dcRaw = 0;  // once DC is known to be out the low reading counts
  EXPECT_GT(r.LevelRead(640, false, nullptr, nullptr), 0);
}

TEST(BatteryLowVoltage, ParkedAtTheLimitForAMinutePostsOnceAndDisables) {
  Rig rig(0);
  rig.r.lowLimit = 11.8f;
  rig.r.lowVoltageEvent = 1;
  rig.Settle(k11_8V, 0);
  unsigned a = 0;
  for (int i = 0; i < 2000 && a == 0; ++i) a = rig.Run(1, 50, k11_8V, 0);
  EXPECT_EQ(a, BatteryRules::kPostLowVoltage | BatteryRules::kDisable);
  EXPECT_GT(rig.r.LowVoltageMs(), 60000);
  EXPECT_LE(rig.r.LowVoltageMs(), 60050) << "posted in the cycle the minute was passed";
  EXPECT_EQ(rig.Run(2000, 50, k11_8V, 0) & BatteryRules::kPostLowVoltage, 0u) << "once";
}

TEST(BatteryLowVoltage, AHigherAverageRestartsTheCount) {
  Rig rig(0);
  rig.r.lowLimit = 11.8f;
  rig.r.lowVoltageEvent = 1;
  rig.Settle(k11_8V, 0);
  rig.Run(1000, 50, k11_8V, 0);  // 50 s counted
  // Until the average reads 11.9 V, then back down.
  for (int i = 0; i < 100 && rig.r.voltage.load() <= 11.8f; ++i) rig.Run(1, 50, k11_9V, 0);
  ASSERT_GT(rig.r.voltage.load(), 11.8f);
  EXPECT_EQ(rig.r.LowVoltageMs(), 0);
  int at = 0;
  rig.Run(1400, 50, k11_8V, 0, BatteryRules::kPostLowVoltage, &at);
  EXPECT_GT(at * 50, 60000) << "a whole new minute";
}

TEST(BatteryLowVoltage, NeverWithAccOnAtTheEnableOrTheSwitchOff) {
  for (int acc : {1, 0}) {
    Rig rig(acc);
    rig.r.lowLimit = 11.8f;
    rig.r.lowVoltageEvent = acc == 1 ? 1 : 0;
    rig.Settle(k11V, acc);
    EXPECT_EQ(rig.Run(2000, 50, k11V, acc) & BatteryRules::kPostLowVoltage, 0u) << acc;
  }
}

TEST(BatteryAcc, OffAfterMoreThanASecondOnAfterMoreThanNine) {
  struct Case {
    const char* name;
    int reference;
    int reading;
    int cycles;  // of 10 ms until the event
    unsigned event;
  } cases[] = {{"off", 1, 0, 101, BatteryRules::kPostAccOut}, {"on", 0, 1, 901, BatteryRules::kPostAccIn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.reference);
    EXPECT_EQ(rig.Run(c.cycles - 1, 10, k12V, c.reading) & c.event, 0u);
    unsigned a = rig.Run(1, 10, k12V, c.reading);
    EXPECT_NE(a & c.event, 0u);
    EXPECT_NE(a & BatteryRules::kAccDisable, 0u);
    EXPECT_EQ(rig.r.accDecision.load(), c.reading);
  }
}

TEST(BatteryAcc, AGlitchBackRestartsTheCount) {
  Rig rig(1);
  rig.Run(90, 10, k12V, 0);
  rig.Run(1, 10, k12V, 1);  // back to the reference for one cycle
  EXPECT_EQ(rig.r.AccMs(), 0);
  EXPECT_EQ(rig.Run(100, 10, k12V, 0) & BatteryRules::kPostAccOut, 0u);
  EXPECT_NE(rig.Run(1, 10, k12V, 0) & BatteryRules::kPostAccOut, 0u);
}

TEST(BatteryAcc, ComingOnSwitchesAnUnpoweredRearCameraOnAtOnce) {
  Rig rig(0);
  EXPECT_EQ(rig.Run(1, 10, k12V, 1) & BatteryRules::kRearCamOn, 0u) << "no rear camera driver";
  rig.rearExists = true;
  EXPECT_NE(rig.Run(1, 10, k12V, 1) & BatteryRules::kRearCamOn, 0u);
  rig.rearPowered = true;
  EXPECT_EQ(rig.Run(1, 10, k12V, 1) & BatteryRules::kRearCamOn, 0u);
}

TEST(BatteryDc, OutInParkPostsAsSoonAsTheRingSaysSo) {
  Rig rig(0, 1);
  rig.Settle(k12V, 0);
  rig.rearExists = rig.rearPowered = true;
  int at = 0;
  unsigned a = rig.Run(10, 50, kNoSupply, 0, BatteryRules::kPostDcOut, &at);
  EXPECT_EQ(at, 3) << "the five-sample sum falls below its limit at the third";
  EXPECT_NE(a & BatteryRules::kDisable, 0u);
  EXPECT_NE(a & BatteryRules::kRearCamOff, 0u);
  EXPECT_EQ(rig.r.dcDecision.load(), 0);
}

TEST(BatteryDc, InDriveTheChargedSupercapRidesOutAHundredMilliseconds) {
  struct Case {
    const char* name;
    int settleMs;  // 50 ms cycles charge the supercap, 10 ms ones do not yet
    int acc;
    int at;
  } cases[] = {
      {"charged supercap", 50, 1, 5},    // out at the third, then more than 99 ms
      {"supercap still charging", 10, 1, 3},
      {"quick rule with ACC off", 10, 0, 2},  // two readings at or below 6.1 V
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.acc, 0);
    rig.Run(30, c.settleMs, k12V, c.acc);
    ASSERT_EQ(rig.r.SupercapFull(), c.settleMs == 50);
    int at = 0;
    rig.Run(10, 50, kNoSupply, c.acc, BatteryRules::kPostDcOut, &at);
    EXPECT_EQ(at, c.at);
  }
}

TEST(BatteryDc, SupplyBackBeforeThePostRechargesTheSupercap) {
  // Driving with ACC off: two low readings say "out" at once, and the
  // charged supercap holds the post back long enough for the supply's
  // return.
  Rig rig(0, 0);
  rig.Settle(k12V, 0);
  ASSERT_TRUE(rig.r.SupercapFull());
  EXPECT_EQ(rig.Run(2, 50, kNoSupply, 0) & BatteryRules::kPostDcOut, 0u);
  EXPECT_EQ(rig.r.dcRaw.load(), 0);
  rig.Run(1, 50, k12V, 0);
  EXPECT_EQ(rig.r.dcRaw.load(), 1);
  EXPECT_FALSE(rig.r.SupercapFull());
  rig.Run(19, 50, k12V, 0);
  EXPECT_FALSE(rig.r.SupercapFull());
  rig.Run(1, 50, k12V, 0);
  EXPECT_TRUE(rig.r.SupercapFull()) << "1000 ms of cycles";
}

TEST(BatteryDc, AnUnreadableSampleCountsAsPresent) {
  BatteryRules r;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.DcSample(BatteryRules::kUnreadable, 1, 0, false), 1);
    EXPECT_EQ(r.DcSample(-5, 1, 0, false), 1);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.DcSample(kNoSupply, 1, 0, false), 1) << "the ring fills first";
  EXPECT_EQ(r.DcSample(kNoSupply, 1, 0, false), 0);
}

TEST(BatteryNoise, AOneReadSpikeIsRefusedAStepTakenUp) {
  Rig rig(1);
  rig.Settle(k12V, 1);
  // 500-ms cycles read every time.
  rig.Run(25, 500, k12V, 1);
  float before = rig.r.voltage;
  rig.Run(1, 500, 1633, 1);  // 12.6 V: 600 mV above
  rig.Run(1, 500, k12V, 1);
  EXPECT_FLOAT_EQ(rig.r.voltage.load(), before) << "the spike never reached the average";
  rig.Run(25, 500, k11V, 1);  // a step of 1 V
  EXPECT_FLOAT_EQ(rig.r.voltage.load(), 11.0f);
}

}  // namespace
