// The device events with the real programs on a simulated board: the event
// key's manual recording lands on the card, a forward-collision warning of
// the recorder's driver-assistance engine (played from the board's
// scenario) gives its alarm and ends it, and a rear camera plugged in while
// recording restarts the recorder, which then records the rear channel too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/run_device.h"
#include "sim/rear_board.h"
#include "sim/sound_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using runtest::Device;
using runtest::WaitFor;

constexpr int kEventKeyLine = 200;

runtest::DeviceOptions WithPrompts() {
  runtest::DeviceOptions o;
  o.board.prompts = true;
  return o;
}

// The board's own command, as people drive the board.
void Boardsim(Device& d, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(std::getenv("BB_BIN_DIR")) + "/boardsim", "--root", d.Root()};
  argv.insert(argv.end(), args.begin(), args.end());
  bbtest::Result r = bbtest::Run(argv, {}, 10000);
  ASSERT_EQ(r.code(), 0) << r.err;
}

bool Played(Device& d, const std::string& file) {
  for (const auto& s : bb::sim::SoundsPlayed(d.Board())) {
    if (s.path.size() >= file.size() && s.path.compare(s.path.size() - file.size(), file.size(), file) == 0) {
      return true;
    }
  }
  return false;
}

size_t Files(Device& d, const std::string& folder, const std::string& suffix) {
  return d.Files(folder, suffix).size();
}

TEST(DeviceEventsRun, TheEventKeyAWarningOfTheEngineAndARearCameraReachTheRecorder) {
  Device d(WithPrompts());
  d.Start();
  ASSERT_TRUE(WaitFor([&] { return Files(d, "INF", "_1.avi") > 0; }, 30000)) << d.Out();

  // The event key: a manual recording in the card's USER folder. It ends
  // the manual length (20 s) after the press and is then finished.
  ASSERT_EQ(d.Board().PressKey(kEventKeyLine, 300), 0);
  EXPECT_TRUE(WaitFor([&] { return Has(d.Out(), "input manual key"); }, 5000)) << d.Out();
  EXPECT_TRUE(WaitFor([&] { return Files(d, "USER", ".avi") == 1; }, 40000)) << d.Out();

  // The engine is given a speed, and more than two seconds later sees a
  // car ahead too close: the recorder warns corvad, whose alarm speaks,
  // shows its light and ends 5 s later.
  // The speed counts once it has held for two seconds of the pipeline's
  // time, so the warning is given again until one passes.
  Boardsim(d, {"adas", "now", "speed", "60"});
  const char* alarm = "app Ui msg : APP_MSG_ID_UI_FCWS. audio:1";
  for (int i = 0; i < 20 && !Has(d.Out(), alarm); ++i) {
    Boardsim(d, {"adas", "now", "fcws", "1"});
    WaitFor([&] { return Has(d.Out(), alarm); }, 1000);
  }
  ASSERT_TRUE(Has(d.Out(), alarm)) << d.Out();
  const int64_t started = runtest::NowMs();
  EXPECT_TRUE(Has(d.Out(), "FCWS: FRONT COLLISION WARNING! (1)")) << d.Out();
  ASSERT_TRUE(WaitFor([&] { return Has(d.Out(), "APP_MSG_ID_UI_FCWS_END"); }, 15000)) << d.Out();
  EXPECT_GE(runtest::NowMs() - started, 4500) << "the alarm lasts its 5 s";
  EXPECT_TRUE(Played(d, "/fcws.wav"));
  const std::string out = d.Out();
  const size_t start = out.find("app Ui msg : APP_MSG_ID_UI_FCWS. audio:1");
  const size_t light = out.find("SetStatusMode - 15", start);
  EXPECT_LT(light, out.find("APP_MSG_ID_UI_FCWS_END", start)) << out;

  // A rear camera plugged in: the recorder stops and starts again, and
  // records the rear channel.
  ASSERT_TRUE(WaitFor([&] { return Has(d.Out(), "Rearcam[0] Ready."); }, 15000)) << d.Out();
  ASSERT_EQ(Files(d, "INF", "_2.avi") + Files(d, "INF", "_2.tmp"), 0u);
  ASSERT_EQ(bb::sim::SetRearCamera(d.Board(), 0, "07"), 0);
  EXPECT_TRUE(WaitFor([&] { return Has(d.Out(), "Rear IN. Record Restart!!!"); }, 10000)) << d.Out();
  EXPECT_TRUE(WaitFor([&] { return Files(d, "INF", "_2.avi") > 0; }, 30000)) << d.Out();
  EXPECT_TRUE(Played(d, "/rear_connect.wav"));
}

}  // namespace
