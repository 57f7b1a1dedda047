// corvis's service screens run as a program on a simulated board, driven
// with boardsim as a person or the factory line would: five taps on the
// board's touch panel calibrate it (and tslib then maps a tap onto its
// pixel), the factory check switches the microphone loopback on the
// board's mixer for a touch, and the image viewer pages through the card's
// pictures on the display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <tslib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "corvis_program.h"
#include "sim/fb_image.h"
#include "sim/png_file.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::WaitFor;

int Boardsim(const std::string& root, std::vector<std::string> args) {
  args.insert(args.begin(), {bbtest::Program("boardsim"), "--root", root});
  return bbtest::Run(args).code();
}

size_t Count(const std::string& text, const std::string& part) { return bbtest::Count(text, part); }

// The board's panel reports 11 bits: its raw values stand for the panel's
// 320 x 480 pixels as 50 + 6 x and 50 + 4 y.
std::string RawX(int x) { return std::to_string(50 + 6 * x); }
std::string RawY(int y) { return std::to_string(50 + 4 * y); }

TEST(CorvisServiceRun, FiveTapsCalibrateThePanelForTslib) {
  bb::sim::TempBoard board;
  const std::string& root = board.root();
  const pid_t panel = bbtest::Start({bbtest::Program("boardsim"), "--root", root, "touch", "serve"}, {});
  ASSERT_GT(panel, 0);
  ASSERT_TRUE(WaitFor([&] { return ::access(board->Path("/dev/input/touchscreen0").c_str(), F_OK) == 0; }, 10000));
  corvistest::CorvisProgram corvis(root, {"-s", "CALIBRATION"}, "", "", {{"BB_DEBUG_CALIBRATION", "1"}});
  // The targets in the order shown, as the panel's pixels.
  const int targets[5][2] = {{270, 50}, {270, 430}, {50, 430}, {50, 50}, {160, 240}};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(WaitFor([&] { return Count(corvis.Out(), "] target at (") > i; }, 20000)) << corvis.Out();
    ASSERT_EQ(Boardsim(root, {"touch", "tap", RawX(targets[i][0]), RawY(targets[i][1])}), 0);
  }
  ASSERT_TRUE(corvis.WaitFor("Touch Calibration is finished. but there is no return app.")) << corvis.Out();
  const std::string pointercal = bbtest::ReadFile(board->Path("/mnt/userdata/pointercal"));
  EXPECT_TRUE(Has(pointercal, " 65536 320 480")) << pointercal;

  // tslib's linear module with that file maps a tap onto its pixel.
  ::setenv("TSLIB_CONFFILE", board->Path("/etc/ts.conf").c_str(), 1);
  ::setenv("TSLIB_CALIBFILE", board->Path("/mnt/userdata/pointercal").c_str(), 1);
  tsdev* ts = ts_open(board->Path("/dev/input/touchscreen0").c_str(), 1);
  ASSERT_NE(ts, nullptr);
  ASSERT_EQ(ts_config(ts), 0);
  ts_sample s = {};
  ts_read(ts, &s, 1);
  ASSERT_EQ(Boardsim(root, {"touch", "tap", RawX(120), RawY(333)}), 0);
  EXPECT_TRUE(WaitFor([&] { return ts_read(ts, &s, 1) == 1; }, 5000));
  ts_close(ts);
  EXPECT_NEAR(s.x, 120, 2);
  EXPECT_NEAR(s.y, 333, 2);

  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
  ::kill(panel, SIGTERM);
  ::waitpid(panel, nullptr, 0);
}

TEST(CorvisServiceRun, TheFactoryCheckRoutesTheMicrophoneForATouch) {
  bb::sim::TempBoard board;
  corvistest::CorvisProgram corvis(board.root(), {"-s", "POWERON"});
  ASSERT_TRUE(corvis.WaitFor("[Notification App] Reload. kind:1")) << corvis.Out();
  ASSERT_EQ(Boardsim(board.root(), {"gui", "send", "2005"}), 0);
  ASSERT_TRUE(corvis.WaitFor("Active App ID Changed. 7 -> 7")) << corvis.Out();
  ASSERT_EQ(Boardsim(board.root(), {"gui", "touch", "300", "250"}), 0);
  auto runs = [&] {
    std::vector<std::string> loop;
    for (const std::string& l : board->Journal("tool")) {
      if (Has(l, "amixer")) loop.push_back(l.substr(l.find("amixer")));
    }
    return loop;
  };
  ASSERT_TRUE(WaitFor([&] { return runs().size() >= 2; }, 5000)) << corvis.Out();
  EXPECT_EQ(runs(), (std::vector<std::string>{"amixer -c 0 sset SPXMIX Mixer Mic1,0 on",
                                               "amixer -c 0 sset SPXMIX Mixer Mic1,0 off"}));
  EXPECT_EQ(board->Mixer()["SPXMIX Mixer Mic1,0"], "off");
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
}

TEST(CorvisServiceRun, TheImageViewerPagesThroughTheCardsPictures) {
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  bb::sim::TempBoard board(options);
  const std::vector<std::pair<std::string, uint32_t>> pictures = {{"red.png", 0xff0000}, {"blue.png", 0x0000ff}};
  for (const auto& [name, rgb] : pictures) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < 64 * 48; ++i) {
      for (int shift : {16, 8, 0}) rows.push_back(static_cast<uint8_t>(rgb >> shift));
    }
    std::string error;
    ASSERT_EQ(bb::sim::WritePng(board->Path("/mnt/mmc/" + name), 64, 48, 3, rows.data(), 64 * 3, 0644, &error), 0)
        << error;
  }
  corvistest::CorvisProgram corvis(board.root(), {"-s", "IMAGE"});
  // What the display shows of the picture named in the line after its load.
  auto shown = [&](int nth) {
    const std::string out = corvis.Out();
    size_t at = 0;
    for (int i = 0; i < nth; ++i) at = out.find("]:/mnt/mmc/", at) + 1;
    const std::string name = out.substr(at + 10, out.find('\n', at) - at - 10);
    bb::sim::FbPicture pic;
    std::string error;
    EXPECT_TRUE(bb::sim::ReadFbPicture(board.root(), &pic, &error)) << error;
    for (const auto& [n, rgb] : pictures) {
      if (n == name) return pic.At(30, 20) == rgb;
    }
    return false;
  };
  ASSERT_TRUE(corvis.WaitFor("load[1/2]:/mnt/mmc/")) << corvis.Out();
  EXPECT_TRUE(WaitFor([&] { return shown(1); }, 5000));
  EXPECT_EQ(Boardsim(board.root(), {"fb", "show", board.root() + "/tmp/first.png"}), 0);
  ASSERT_EQ(Boardsim(board.root(), {"gui", "touch", "300", "100"}), 0);
  ASSERT_TRUE(corvis.WaitFor("load[2/2]:/mnt/mmc/")) << corvis.Out();
  EXPECT_TRUE(WaitFor([&] { return shown(2); }, 5000));
  ASSERT_EQ(Boardsim(board.root(), {"gui", "touch", "300", "100"}), 0);
  EXPECT_TRUE(WaitFor([&] { return Count(corvis.Out(), "load[1/2]") == 2; }, 5000)) << "round again";
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
}

}  // namespace
