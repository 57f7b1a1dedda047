// The touch calibration screen with the board's touch panel read through
// the real tslib: five presses give a pointercal that tslib's linear module
// maps onto the targets; a pass that fails starts again at the first
// target; each way back; leaving mid-run; no touch device; and the factory
// default left alone.
#include <tslib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "application/screen_fixture.h"
#include "calibration/calibration.h"
#include "sim/touch_panel.h"
#include "support/text.h"

namespace {

using screentest::Request;

// The board's panel reports 11 bits; its raw values stand for the pixels
// as raw = 50 + 6 x and raw = 50 + 4 y (320 x 480 pixels).
int RawX(int x) { return 50 + 6 * x; }
int RawY(int y) { return 50 + 4 * y; }

// The targets in the order shown, as pixels of the panel.
constexpr int kTargets[5][2] = {{270, 50}, {270, 430}, {50, 430}, {50, 50}, {160, 240}};

class CalibrationTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_CALIBRATION", "1", 1);
    ScreenTest::SetUp();
    panel_ = std::make_unique<bb::sim::TouchPanel>(board_->root());
    ASSERT_TRUE(panel_->ok());
    ::setenv("TSLIB_CONFFILE", board().Path("/etc/ts.conf").c_str(), 1);
    ::setenv("TSLIB_TSDEVICE", board().Path("/dev/input/touchscreen0").c_str(), 1);
    ::setenv("TSLIB_CALIBFILE", UserFile().c_str(), 1);
  }
  void TearDown() override {
    GuiAppDestroy();  // the thread ends before its panel
    panel_.reset();
    for (const char* v : {"TSLIB_CONFFILE", "TSLIB_TSDEVICE", "TSLIB_CALIBFILE"}) ::unsetenv(v);
    ScreenTest::TearDown();
  }

  CCalibration* Cal() { return App<CCalibration>(GUI_APP_CALIBRATION); }
  std::string UserFile() { return board().Path("/mnt/userdata/pointercal"); }

  // Takes queue 2000 through the receive dispatch, as corvis's receive
  // thread does, until done() holds.
  bool Pump(const std::function<bool()>& done, int ms = 10000) {
    return bbtest::Eventually(
        [&] {
          IPC_MESSAGE m;
          while (IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) GuiIpcHandle(m);
          return done();
        },
        ms);
  }
  // Until the next target shows: the panel drained, a press awaited.
  void NextTarget() {
    ++shown_;
    ASSERT_TRUE(Pump([&] { return log_.Count("] target at (") >= shown_; })) << log_.Text();
  }
  // Touched at a pixel for a number of reports, then let go.
  void Press(int x, int y, int reports = 3) {
    for (int i = 0; i < reports; ++i) ASSERT_EQ(panel_->Press(RawX(x), RawY(y)), 0);
    ASSERT_EQ(panel_->Release(), 0);
  }
  void PressTargets(int firstReports = 3) {
    for (int i = 0; i < 5; ++i) {
      NextTarget();
      Press(kTargets[i][0], kTargets[i][1], i == 0 ? firstReports : 3);
    }
  }
  bool Finished() {
    return Pump([&] { return !Cal()->Sampling(); });
  }

  std::unique_ptr<bb::sim::TouchPanel> panel_;
  size_t shown_ = 0;
};

TEST_F(CalibrationTest, FivePressesGiveAPointercalThatMapsAPressOntoItsPixel) {
  // As the start mode: no screen to go back to.
  SetAppID(GUI_APP_CALIBRATION);
  PressTargets(200);
  ASSERT_TRUE(Finished()) << log_.Text();
  EXPECT_TRUE(log_.Has("[1/0]Took 127 samples. (1670, 250)\n")) << "a long press counts 127 samples";
  EXPECT_TRUE(log_.Has("[2/1]Took 4 samples. (1670, 1770)\n")) << "a release off the edges counts";
  EXPECT_TRUE(log_.Has("Touch Calibration is finished. but there is no return app. What???\n"));
  EXPECT_EQ(GetAppID(), GUI_APP_CALIBRATION);
  EXPECT_EQ(Screen().At(240, 160), 0x000000u) << "the screen left cleared";

  const std::string text = bbtest::ReadFile(UserFile());
  std::istringstream in(text);
  std::vector<long> n;
  for (long v; in >> v;) n.push_back(v);
  ASSERT_EQ(n.size(), 9u) << text;
  EXPECT_EQ(n[6], 65536);
  EXPECT_EQ(n[7], 320);
  EXPECT_EQ(n[8], 480);
  EXPECT_NE(text.back(), '\n');

  // tslib's linear module, configured anew, takes the file.
  tsdev* ts = ts_open(board().Path("/dev/input/touchscreen0").c_str(), 1);
  ASSERT_NE(ts, nullptr);
  ASSERT_EQ(ts_config(ts), 0);
  ts_sample s;
  ts_read(ts, &s, 1);  // sets the line up
  ASSERT_TRUE(panel_->ReaderReady());
  ASSERT_EQ(panel_->Press(RawX(100), RawY(300)), 0);
  ASSERT_TRUE(bbtest::Eventually([&] { return ts_read(ts, &s, 1) == 1; }));
  ts_close(ts);
  EXPECT_NEAR(s.x, 100, 2);
  EXPECT_NEAR(s.y, 300, 2);
}

TEST_F(CalibrationTest, AFailedPassStartsAgainAtTheFirstTarget) {
  GotoTouchCalibrationFromApp();
  // The first target pressed at the panel's edge: a single report, whose
  // release at x 0 does not count either.
  NextTarget();
  ASSERT_EQ(panel_->Press(0, RawY(50)), 0);
  ASSERT_EQ(panel_->Release(), 0);
  for (int i = 1; i < 5; ++i) {
    NextTarget();
    Press(kTargets[i][0], kTargets[i][1]);
  }
  ASSERT_TRUE(Pump([&] { return log_.Has("Calibration failed.\n"); })) << log_.Text();
  EXPECT_TRUE(log_.Has("[1/0]Took 1 samples. (0, 250)\n"));
  EXPECT_TRUE(log_.Has("ts_calibrate: x diff error."));
  PressTargets();
  ASSERT_TRUE(Finished()) << log_.Text();
  EXPECT_EQ(log_.Count("[1/0] target at (50, 50)\n"), 2u);
  EXPECT_EQ(bbtest::Count(log_.Text(), "Took "), 10u);
  // Back to corvad: app 0 is active without being entered.
  EXPECT_EQ(GetAppID(), GUI_APP_NOTIFICATION);
  EXPECT_EQ(Requests(), (std::vector<Request>{{419, 0, 0}}));
}

TEST_F(CalibrationTest, EachWayBackAfterTheFile) {
  struct Case {
    const char* name;
    void (*go)();
    int active;
    std::vector<int> requests;
  };
  const Case cases[] = {
      {"live", GotoTouchCalibrationFromRecordingApp, GUI_APP_CALIBRATION, {262}},
      {"settings", GotoTouchCalibrationFromSettingApp, GUI_APP_LIST_SETTING, {}},
      {"factory", GotoTouchCalibrationFromFactoryApp, GUI_APP_SIMPLE_FACTORY, {331}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Requests();
    c.go();
    PressTargets();
    ASSERT_TRUE(Finished()) << log_.Text();
    EXPECT_EQ(GetAppID(), c.active);
    EXPECT_EQ(RequestIds(), c.requests);
    ::unlink(UserFile().c_str());
    SetAppID(GUI_APP_NOTIFICATION, 1);
  }
}

TEST_F(CalibrationTest, TheFactoryDefaultStaysAndTheUserFileTakesOver) {
  const std::string factory = board().Path("/mnt/blackbox/bin/default_pointercal");
  const std::string before = bbtest::ReadFile(factory);
  ASSERT_FALSE(before.empty());
  // As message 2005 leaves it.
  ::setenv("TSLIB_CALIBFILE", factory.c_str(), 1);
  GotoTouchCalibrationFromFactoryApp();
  PressTargets();
  ASSERT_TRUE(Finished()) << log_.Text();
  EXPECT_EQ(bbtest::ReadFile(factory), before);
  EXPECT_FALSE(bbtest::ReadFile(UserFile()).empty());
  EXPECT_STREQ(std::getenv("TSLIB_CALIBFILE"), UserFile().c_str());
}

TEST_F(CalibrationTest, LeavingMidRunWritesNothingAndSwitchesNothing) {
  GotoTouchCalibrationFromSettingApp();
  NextTarget();
  Press(kTargets[0][0], kTargets[0][1]);
  NextTarget();
  SetAppID(GUI_APP_NOTIFICATION, 1);
  EXPECT_FALSE(Cal()->Sampling()) << "Exit joined the thread";
  EXPECT_TRUE(log_.Has("thread - destroy\n"));
  // What the thread reported before is dropped.
  Pump([] { return false; }, 100);
  EXPECT_EQ(GetAppID(), GUI_APP_NOTIFICATION);
  EXPECT_NE(::access(UserFile().c_str(), F_OK), 0);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CalibrationTest, WithoutATouchDeviceNothingSamples) {
  const struct {
    const char* device;  // nullptr: unset
    std::vector<const char*> lines;
  } cases[] = {
      {nullptr, {"TSLIB_TSDEVICE env error\n", "ts device open error\n"}},
      {"/dev/input/none", {"ts device open error\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device != nullptr ? c.device : "unset");
    log_.Clear();
    if (c.device != nullptr) {
      ::setenv("TSLIB_TSDEVICE", board().Path(c.device).c_str(), 1);
    } else {
      ::unsetenv("TSLIB_TSDEVICE");
    }
    SetAppID(GUI_APP_CALIBRATION);
    for (const char* line : c.lines) EXPECT_TRUE(bbtest::Eventually([&] { return log_.Has(line); })) << line;
    SetAppID(GUI_APP_NOTIFICATION, 1);
    EXPECT_FALSE(Cal()->Sampling());
    EXPECT_FALSE(log_.Has("] target at ("));
  }
}

}  // namespace
