// The G-sensor driver against the board's accelerometer models: detection
// of each chip and of none, samples in each chip's encoding, failing and
// saturated reads, the record modes' triggers, suspend and resume as I2C
// journals, and an impact posting the state machine's G-sensor message.
#include "drivers/gsensor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/accel_chip.h"
#include "ipc/ipc.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "sim/chip_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

using bb::sim::TempBoard;
using bbtest::Eventually;

constexpr int kUiType = 100;
constexpr int kGsensorEvent = 288;

class Gsensor : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::settings::testing::Reset();
    SystemMessageClear(0);
  }
  void TearDown() override { driver_.reset(); }

  // The driver with its thread past the first detection.
  void Start() {
    size_t started = log_.Count("start Thread(init:");
    driver_ = std::make_unique<CGsensor>(2, "Gsensor Driver");
    ASSERT_TRUE(Eventually([&] { return log_.Count("start Thread(init:") > started; }));
  }
  std::vector<std::string> I2cWrites() { return board_->Journal("i2c"); }
  std::vector<std::string> WritesSince(size_t from) {
    auto all = I2cWrites();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  // The writes of a sequence to one chip, as the journal shows them.
  static std::vector<std::string> Writes(int addr, const std::vector<std::pair<int, int>>& seq) {
    std::vector<std::string> out;
    for (auto [r, v] : seq) {
      char line[32];
      std::snprintf(line, sizeof line, "3 0x%02x w %02x %02x", addr, r, v);
      out.push_back(line);
    }
    return out;
  }
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  int EventsWithin(int ms) {
    int n = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      SYSTEM_MESSAGE m;
      if (SystemMessageReceiveBlocked(&m, kUiType) == 1) {
        EXPECT_EQ(m.id, kGsensorEvent);
        EXPECT_EQ(m.param1, 0);
        EXPECT_EQ(m.payload, nullptr);
        ++n;
      }
    }
    return n;
  }
  // Waits for the first posted event.
  bool EventPosted(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      SYSTEM_MESSAGE m;
      if (SystemMessageReceiveBlocked(&m, kUiType) == 1 && m.id == kGsensorEvent) return true;
    }
    return false;
  }
  bool ValueIs(float x, float y, float z) {
    return Eventually([&] {
      float gx, gy, gz;
      driver_->GetGValueFloat(&gx, &gy, &gz);
      return gx == x && gy == y && gz == z;
    });
  }

  TempBoard board_;
  bbtest::LogCapture log_;
  std::unique_ptr<CGsensor> driver_;
};

// The start-up writes of each chip (with the wake-up sequence the DA280s
// and the BMA253 run after it).
const std::vector<std::pair<int, int>> kDa280Wake = {{0x20, 0x02}, {0x20, 0x80}, {0x19, 0x00}};
const std::vector<std::pair<int, int>> kBmaStart = {{0x0F, 0x03}, {0x10, 0x0A}, {0x11, 0x00}};
const std::vector<std::pair<int, int>> kBma253Wake = {{0x21, 0x80}, {0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00},
                                                      {0x20, 0x02}};
const std::vector<std::pair<int, int>> kMcSettings = {
    {0x20, 0x09}, {0x08, 0x05}, {0x40, 0x50}, {0x41, 0x00}, {0x42, 0x01}, {0x43, 0x10}, {0x44, 0x00}, {0x45, 0x01},
    {0x46, 0x88}, {0x47, 0x00}, {0x48, 0x10}, {0x49, 0x10}, {0x06, 0x00}, {0x09, 0x04}, {0x07, 0x41}};

TEST_F(Gsensor, DetectsEachChipWithItsStartUpAndReadsItsAxes) {
  struct Case {
    const char* model;
    const char* name;
    std::vector<std::string> writes;
  };
  std::vector<std::pair<int, int>> mcStart = {{0x07, 0x03}};
  mcStart.insert(mcStart.end(), kMcSettings.begin(), kMcSettings.end());
  const Case cases[] = {
      {"da280s", "DA280S", Join(Writes(0x27, {{0x0F, 0x00}, {0x11, 0x3C}, {0x10, 0x0A}}), Writes(0x27, kDa280Wake))},
      {"bma253", "BMA253",
       Join(Join(Writes(0x18, {{0x14, 0xB6}}), Writes(0x18, kBmaStart)), Writes(0x18, kBma253Wake))},
      {"mc3416p", "MC3416P", Writes(0x4C, mcStart)},
      {"da280", "DA280", Join(Writes(0x26, {{0x0F, 0x00}, {0x11, 0x1E}, {0x10, 0x0A}}), Writes(0x26, kDa280Wake))},
      // The BMA253 attempt soft-resets the BMA250E first, in vain.
      {"bma250e", "BMA250E", Join(Writes(0x18, {{0x14, 0xB6}}), Writes(0x18, kBmaStart))},
      {"adxl345", "ADXL345",
       Writes(0x53, {{0x1E, 0x00}, {0x1F, 0x00}, {0x20, 0x00}, {0x2C, 0x0A}, {0x2D, 0x00}, {0x31, 0x00}, {0x2D, 0x08}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), c.model), 0);
    ASSERT_EQ(bb::sim::SetAccel(board_.board(), 0.5, -0.25, 1.0), 0);
    size_t before = I2cWrites().size();
    log_.Clear();
    Start();
    EXPECT_TRUE(log_.Has(std::string(c.name) + " is detected(Auto).\n")) << log_.Text();
    EXPECT_TRUE(log_.Has("start Thread(init:1)"));
    EXPECT_EQ(WritesSince(before), c.writes);
    // The chip's encoding and axis order give back the board's axes.
    EXPECT_TRUE(ValueIs(0.5f, -0.25f, 1.0f));
    EXPECT_EQ(driver_->BMA253IsReady(), std::string(c.model) == "bma253");
    EXPECT_EQ(driver_->BMA250EIsReady(), std::string(c.model) == "bma250e");
    if (std::string(c.model) == "bma250e") {
      EXPECT_TRUE(log_.Has("BMA253 softreset finally fail(10). data:f9\n"));
    }
    driver_.reset();
  }
}

TEST_F(Gsensor, WithoutAChipDetectionIsRetriedUntilOneAppears) {
  ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), "none"), 0);
  Start();
  EXPECT_TRUE(log_.Has("start Thread(init:0)"));
  EXPECT_TRUE(log_.Has("DA280S(/dev/i2c-3 bus) ID read fail - 0\n"));
  EXPECT_TRUE(log_.Has("ADXL345(/dev/i2c-3 bus) ID read fail - 0\n"));
  EXPECT_TRUE(log_.Has("[Error] Gsensor device is unknown. What???\n"));
  ACC a;
  EXPECT_EQ(driver_->Gsensor_Read(&a), 0);
  float x = 1, y = 1, z = 1;
  driver_->GetGValueFloat(&x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
  ASSERT_TRUE(Eventually([&] { return log_.Has("Gsensor Init Retry...(init:0)"); }, 2000));

  ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), "da280"), 0);
  EXPECT_TRUE(Eventually([&] { return log_.Has("Gsensor Init Retry...(init:1)"); }, 2000));
  EXPECT_TRUE(log_.Has("DA280 is detected(Auto).\n"));
  EXPECT_TRUE(ValueIs(0.0f, 0.0f, 1.0f));
}

TEST_F(Gsensor, AWrongIdIsRefusedButTheBma253StillTriesItsReset) {
  // A chip at the BMA253's address that answers with neither Bosch ID.
  ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), "none"), 0);
  ASSERT_EQ(board_->AddI2cChip(3, 0x18, "regfile", {0x42}), 0);
  ASSERT_EQ(board_->AddI2cChip(3, 0x26, "regfile", {0x00, 0x31}), 0);
  Start();
  EXPECT_TRUE(log_.Has("DA280(/dev/i2c-3 bus) ID fail - 31\n"));
  EXPECT_TRUE(log_.Has("BMA253(/dev/i2c-3 bus) ID fail - 42\n"));
  EXPECT_TRUE(log_.Has("BMA253(/dev/i2c-3 bus) ID - 42\n"));
  EXPECT_TRUE(log_.Has("BMA253 softreset finally fail(10). data:42\n"));
  EXPECT_TRUE(log_.Has("BMA250E(/dev/i2c-3 bus) ID fail - 42\n"));
  EXPECT_TRUE(log_.Has("start Thread(init:0)"));
}

TEST_F(Gsensor, RawBytesDecodeToSignedTenBitsAndSaturate) {
  // Register files hold the bytes exactly: an ADXL345 and a BMA250E.
  ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), "none"), 0);
  std::vector<uint8_t> adxl(0x38, 0);
  adxl[0] = 0xE5;
  // X = FF 03 -> -1, Y = 00 FE -> -512, Z = FF 01 -> 511 (only the high
  // byte's two low bits count).
  const uint8_t adxlData[6] = {0xFF, 0x03, 0x00, 0xFE, 0xFF, 0x01};
  std::copy(adxlData, adxlData + 6, adxl.begin() + 0x32);
  ASSERT_EQ(board_->AddI2cChip(3, 0x53, "regfile", adxl), 0);
  Start();
  ACC a;
  ASSERT_EQ(driver_->Gsensor_Read(&a), 1);
  EXPECT_EQ(a.x, 511);   // chip Z
  EXPECT_EQ(a.y, -1);    // chip X
  EXPECT_EQ(a.z, -512);  // chip Y
  ACC_GVALUE g;
  driver_->MakeGValue(a, &g);
  EXPECT_FLOAT_EQ(g.x, 511 / 256.0f);
  EXPECT_FLOAT_EQ(g.z, -2.0f);
  int ix, iy, iz;
  ASSERT_TRUE(ValueIs(511 / 256.0f, -1 / 256.0f, -2.0f));
  driver_->GetGValueInt(&ix, &iy, &iz);
  EXPECT_EQ(ix, 199);
  EXPECT_EQ(iy, 0);  // -0.39 truncated toward zero
  EXPECT_EQ(iz, -200);
  driver_.reset();

  ASSERT_EQ(board_->RemoveI2cChip(3, 0x53), 0);
  std::vector<uint8_t> bma(0x08, 0);
  bma[0] = 0xF9;
  // X = 00 80 -> 512 -> -512, Y = C0 7F -> 511, Z = 40 00 -> 1.
  const uint8_t bmaData[6] = {0x00, 0x80, 0xC0, 0x7F, 0x40, 0x00};
  std::copy(bmaData, bmaData + 6, bma.begin() + 0x02);
  ASSERT_EQ(board_->AddI2cChip(3, 0x18, "regfile", bma), 0);
  log_.Clear();
  Start();
  ASSERT_TRUE(log_.Has("BMA250E is detected(Auto)."));
  ASSERT_EQ(driver_->Gsensor_Read(&a), 1);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, -512);
  EXPECT_EQ(a.z, 511);
}

TEST_F(Gsensor, BeyondTwoGTheChipsSaturate) {
  ASSERT_EQ(bb::sim::SetAccel(board_.board(), 3.5, -2.5, 0.0), 0);
  Start();
  EXPECT_TRUE(ValueIs(511 / 256.0f, -2.0f, 0.0f));
}

TEST_F(Gsensor, AFailingChipSkipsItsSamplesAndIsNotDetectedAgain) {
  ::setenv("BB_DEBUG_I2C", "0", 1);
  ASSERT_EQ(bb::sim::SetAccel(board_.board(), 0.0, 0.5, 1.0), 0);
  Start();
  ASSERT_TRUE(ValueIs(0.0f, 0.5f, 1.0f));
  ASSERT_EQ(board_->RemoveI2cChip(3, 0x18), 0);
  log_.Clear();
  ASSERT_TRUE(Eventually([&] { return log_.Count("Read - 30 read error(-1)") >= 3; }));
  EXPECT_TRUE(ValueIs(0.0f, 0.5f, 1.0f)) << "the last good sample stays";
  EXPECT_FALSE(log_.Has("detected(Auto)"));
  EXPECT_FALSE(log_.Has("Init Retry"));
  ACC a;
  EXPECT_EQ(driver_->Gsensor_Read(&a), 0);
  int c = 7;
  EXPECT_EQ(driver_->BMA253Temperature(&c), 0);
  EXPECT_EQ(c, 0);
}

TEST_F(Gsensor, ChipTemperatureOnlyForItsModel) {
  Start();
  ASSERT_EQ(board_->SetI2cRegisters(3, 0x18, 0x08, {0xF5}), 0);  // -11 -> 23 - 5.5
  int c = 0;
  EXPECT_EQ(driver_->BMA253Temperature(&c), 1);
  EXPECT_EQ(c, 17);
  EXPECT_EQ(driver_->BMA250ETemperature(&c), 0);
  EXPECT_EQ(c, 0);
}

TEST_F(Gsensor, RecordModesTakeTheirTriggersFromTheSettings) {
  Start();
  struct Case {
    int mode;
    int driveLevel, parkLevel;
    std::string line;
    bool disabled;
  };
  const Case cases[] = {
      {0, 3, 0,
       "Gsensor Record Mode Set - record:DRIVE, sense:3, sensitivity:1, triggerX:256, triggerY:256, triggerZ:256\n",
       false},
      {1, 0, 3,
       "Gsensor Record Mode Set - record:PARK, sense:3, sensitivity:1, triggerX:128, triggerY:128, triggerZ:128\n",
       false},
      {1, 0, 1,
       "Gsensor Record Mode Set - record:PARK, sense:1, sensitivity:1, triggerX:384, triggerY:384, triggerZ:384\n",
       false},
      // Drive with the drive sensitivity off: no events.
      {0, 0, 3, "Gsensor Record Mode Set - record:DRIVE, sense:0, sensitivity:0, triggerX:0, triggerY:0, triggerZ:0\n",
       true},
      {1, 2, 0, "Gsensor Record Mode Set - record:PARK, sense:0, sensitivity:0, triggerX:0, triggerY:0, triggerZ:0\n",
       true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetNetGSesorSensitivitySettingValue(0, c.driveLevel), 0);
    ASSERT_EQ(SetNetGSesorSensitivitySettingValue(1, c.parkLevel), 0);
    log_.Clear();
    driver_->SetRecordMode(c.mode);
    EXPECT_TRUE(log_.Has(c.line)) << log_.Text();
    EXPECT_EQ(log_.Has("Gsensor Event Disable\n"), c.disabled) << c.line;
  }
}

// Suspend and resume of the three chips that wake the board.
struct SleepCase {
  const char* model;
  int address;
  std::vector<std::pair<int, int>> sleep;
  std::vector<std::pair<int, int>> wake;
  bool motionWithoutShake;  // the MC3416P reports a motion wake-up always
};

const SleepCase kSleepCases[] = {
    {"da280", 0x26, {{0x20, 0x02}, {0x21, 0x00}, {0x16, 0x07}, {0x28, 0xA4}, {0x19, 0x04}}, kDa280Wake, false},
    {"bma253",
     0x18,
     {{0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x21, 0x80}, {0x20, 0x02}, {0x25, 0x01}, {0x26, 0x90}, {0x1E, 0x02},
      {0x19, 0x02}, {0x1A, 0x00}, {0x1B, 0x00}, {0x21, 0x00}, {0x16, 0x00}, {0x17, 0x07}, {0x18, 0x00}},
     kBma253Wake,
     false},
    {"mc3416p",
     0x4C,
     {{0x07, 0x03}, {0x06, 0x4E}, {0x40, 0x0A}, {0x41, 0x00}, {0x42, 0x01}, {0x43, 0x0A}, {0x44, 0x00}, {0x45, 0x01},
      {0x46, 0x0A}, {0x47, 0x00}, {0x48, 0x10}, {0x49, 0x10}, {0x07, 0x41}},
     {},
     true},
};

TEST_F(Gsensor, SuspendArmsTheChipAndResumeTellsAMotionWakeUp) {
  for (const auto& c : kSleepCases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), c.model), 0);
    ASSERT_EQ(bb::sim::SetAccel(board_.board(), 0, 0, 1), 0);
    Start();
    std::vector<std::pair<int, int>> wake = c.wake;
    if (wake.empty()) {  // the MC3416P wakes to its start-up settings
      wake = {{0x07, 0x80}};
      wake.insert(wake.end(), kMcSettings.begin(), kMcSettings.end());
    }
    // Parked and still: the board wakes for another reason.
    size_t at = I2cWrites().size();
    EXPECT_EQ(driver_->Gsensor_Sleep(), 0);
    EXPECT_EQ(WritesSince(at), Writes(c.address, c.sleep));
    at = I2cWrites().size();
    EXPECT_EQ(driver_->Gsensor_Wakeup(), c.motionWithoutShake ? 1 : 0);
    EXPECT_EQ(WritesSince(at), Writes(c.address, wake));

    // An impact while suspended is the wake-up cause, once.
    driver_->Gsensor_Sleep();
    ASSERT_EQ(bb::sim::Shake(board_.board(), 0, 1.5, 50), 0);
    EXPECT_EQ(driver_->Gsensor_Wakeup(), 1);
    EXPECT_EQ(driver_->Gsensor_Wakeup(), c.motionWithoutShake ? 1 : 0) << "the cause is cleared";
    driver_.reset();
  }
  EXPECT_TRUE(log_.Has("DA280 Wakeup 0x09:4\n"));
  EXPECT_TRUE(log_.Has("BMA253 Wakeup 0x09:2\n"));
  EXPECT_TRUE(log_.Has("-----------MC3416P_WakeupSetting --------- Wake Type : 4 \r\n"));
}

TEST_F(Gsensor, SuspendWritesToAMissingChipStopOrAreTriedFiveTimes) {
  struct Case {
    const char* model;
    int address;
    size_t writeErrors;  // failed writes of the suspend set-up
  };
  // The DA280 and the MC3416P stop at the first failure; the BMA253 tries
  // each of its fifteen writes five times.
  const Case cases[] = {{"da280", 0x26, 1}, {"mc3416p", 0x4C, 1}, {"bma253", 0x18, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(bb::sim::FitAccelerometer(board_.board(), c.model), 0);
    Start();
    ASSERT_EQ(board_->RemoveI2cChip(3, c.address), 0);
    log_.Clear();
    EXPECT_EQ(driver_->Gsensor_Sleep(), 0);
    EXPECT_EQ(log_.Count("write error(-1)"), c.writeErrors);
    EXPECT_EQ(driver_->Gsensor_Wakeup(), 0);
    driver_.reset();
  }
}

TEST_F(Gsensor, AnImpactPostsOneEventAndALastingShakeRepeats) {
  ::setenv("BB_DEBUG_GSENSOR", "3", 1);
  bb::timer::testing::ManualClock clock;  // the event deadline moves only when told
  ASSERT_EQ(SetNetGSesorSensitivitySettingValue(1, 3), 0);  // park: 128 counts, half a g
  Start();
  driver_->SetRecordMode(1);
  driver_->Enable();
  // The first evaluation needs a full window after the enable.
  ASSERT_TRUE(Eventually([&] { return log_.Has("MIN=x:"); }, 5000));
  EXPECT_EQ(EventsWithin(50), 0);

  ASSERT_EQ(bb::sim::Shake(board_.board(), 0, 1.5, 50), 0);
  EXPECT_TRUE(EventPosted(2000));
  EXPECT_TRUE(log_.Has("[EVENT] First(Trig X--) : x:384,y:0,z:0(x:1.50,y:0.00,z:1.00)\n"));
  // While the knock stays in the window: nothing more.
  EXPECT_EQ(EventsWithin(400), 0);
  log_.Clear();

  // A shake that goes on: nothing more until three seconds have passed.
  ASSERT_TRUE(Eventually([&] { return log_.Has("GAP=x:0, y:0, z:0"); }, 3000));
  ASSERT_EQ(bb::sim::Shake(board_.board(), 1, 1.0, 60000), 0);
  EXPECT_TRUE(EventPosted(2000));
  EXPECT_EQ(EventsWithin(300), 0);
  clock.Advance(3000);
  EXPECT_TRUE(EventPosted(2000));
  EXPECT_TRUE(log_.Has("[EVENT] Repeat(Trig -Y-)"));
  driver_.reset();
}

TEST_F(Gsensor, NoEventsWhileDisabledOrUnarmed) {
  ASSERT_EQ(SetNetGSesorSensitivitySettingValue(1, 3), 0);
  ASSERT_EQ(SetNetGSesorSensitivitySettingValue(0, 0), 0);
  ::setenv("BB_DEBUG_GSENSOR", "3", 1);
  Start();
  // Armed but disabled: samples are converted, never judged.
  driver_->SetRecordMode(1);
  ASSERT_EQ(bb::sim::Shake(board_.board(), 2, 1.0, 400), 0);
  EXPECT_EQ(EventsWithin(300), 0);
  EXPECT_FALSE(log_.Has("MIN=x:"));
  // Enabled in drive with the drive sensitivity off: judged, never posted.
  driver_->SetRecordMode(0);
  driver_->Enable();
  ASSERT_TRUE(Eventually([&] { return log_.Has("MIN=x:"); }, 5000));
  ASSERT_EQ(bb::sim::Shake(board_.board(), 2, 1.0, 300), 0);
  EXPECT_EQ(EventsWithin(500), 0);
  EXPECT_FALSE(log_.Has("[EVENT]"));
}

}  // namespace
