// The touch reader: its step over scripted samples (the quarter turn, the
// edge guard, taps, the hold-back after a release, long presses, times out
// of order) and one tap through the board's touch panel and the real tslib.
#include <gtest/gtest.h>
#include <tslib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "ipc/ipc.h"
#include "sim/temp_board.h"
#include "sim/touch_panel.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"
#include "touch/touch.h"

// Feeds hand-made samples into the touch reader's step and compares the messages it puts on the
// corvis queue, each read back as an id and its 32-bit words. Two clocks are involved: press times
// come from the samples' own stamps, while the hold-back after a release follows the timer clock,
// which the fixture moves by hand. This struct opens the reader's internals, so the step tests
// need neither a device nor a thread. The last test takes the whole route instead, from a
// simulated panel through tslib and the reader's thread to the queue.
struct TouchTestAccess {
  // Sets the flag directly, because the public Enable() fails on a reader that found no device.
  static void Enable(CTouch& t) { t.m_enable = 1; }
  static void Step(CTouch& t, const ts_sample& s) { t.Step(s); }
  static void WaitStartIn(CTouch& t, int64_t ms) { t.m_waitStart = t.m_waitStart.load() + ms; }
};

namespace {

struct Got {
  uint32_t id;
  std::vector<int32_t> words;
  bool operator==(const Got& o) const { return id == o.id && words == o.words; }
};
std::ostream& operator<<(std::ostream& o, const Got& g) {
  o << g.id;
  for (int32_t w : g.words) o << " " << w;
  return o;
}

// Empties the queue, so a test can also call it to discard the messages of its preparing touches.
std::vector<Got> Taken() {
  std::vector<Got> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) {
    Got g{m.id, {}};
    // Whole words only; a shorter tail is left out. Written as i + 4 <= length, the test also
    // holds for length 0, where an unsigned length - 4 would wrap.
    for (uint32_t i = 0; i + 4 <= m.length; i += 4) {
      int32_t w;
      std::memcpy(&w, m.data + i, 4);
      g.words.push_back(w);
    }
    out.push_back(g);
  }
  return out;
}

// Samples at seconds.microseconds of their own clock.
ts_sample At(double t, int x, int y, int pressure) {
  ts_sample s{};
  s.x = x, s.y = y, s.pressure = static_cast<unsigned>(pressure);
  s.tv.tv_sec = static_cast<time_t>(t);
  // The added 0.5 rounds to the nearest microsecond; a fraction such as that of 100.1 is inexact
  // in binary and could otherwise lose one.
  s.tv.tv_usec = static_cast<suseconds_t>((t - static_cast<double>(s.tv.tv_sec)) * 1e6 + 0.5);
  return s;
}

class TouchStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TSLIB_TSDEVICE");
    IPCMessageInit(0, "touch-test");
    touch_ = std::make_unique<CTouch>(0, "Touch", 320, 480, 480, 320);
    TouchTestAccess::Enable(*touch_);
  }
  void Feed(std::initializer_list<ts_sample> samples) {
    for (const ts_sample& s : samples) TouchTestAccess::Step(*touch_, s);
  }

  bb::sim::TempBoard board_;
  bb::timer::testing::ManualClock clock_;
  bbtest::LogCapture log_;
  // Declared last, so the reader is destroyed before the log, clock and board.
  std::unique_ptr<CTouch> touch_;
};

TEST_F(TouchStepTest, WithoutADeviceTheReaderDoesNotRun) {
  EXPECT_TRUE(log_.Has("(Touch) device error.\n")) << log_.Text();
  touch_->Enable();
  EXPECT_TRUE(log_.Has("thread enable error - already destroy"));
}

TEST_F(TouchStepTest, ATapIsADownAndAnUpWithItsPressTime) {
  // Raw (100, 200) on a panel 320 wide is the screen point (200, 220).
  Feed({At(100.0, 100, 200, 200), At(100.1, 101, 201, 200), At(100.25, 100, 200, 0)});
  // The press time is the release stamp minus the press stamp: 100.25 - 100.0 is 250 ms. The
  // sample between them sends nothing.
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {200, 220, 0}}, {2008, {200, 220, 250}}}));
  EXPECT_TRUE(touch_->IsWait());
}

TEST_F(TouchStepTest, TouchesAfterAReleaseAreHeldBackForFiveSeconds) {
  Feed({At(100.0, 100, 200, 200), At(100.25, 100, 200, 0)});
  Taken();
  // Exactly 5000 ms still holds back; the press goes through at 5001. The hold-back ignores the
  // sample stamps, so those need not match this clock.
  clock_.Advance(5000);
  Feed({At(105.0, 100, 200, 200), At(105.1, 100, 200, 0)});
  EXPECT_TRUE(Taken().empty()) << "within 5 s of the release";
  clock_.Advance(1);
  Feed({At(105.2, 100, 200, 200)});
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {200, 220, 0}}}));
  EXPECT_TRUE(log_.Has(" Touch Wait Timeout. wait clear. "));
  // Cleared by the GUI, the next press goes through at once.
  Feed({At(105.3, 100, 200, 0)});
  // Discards the release, which has started a new wait; without Wait(false) the next press would
  // be held back.
  Taken();
  touch_->Wait(false);
  Feed({At(105.4, 100, 200, 200)});
  EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(TouchStepTest, ASampleBeforeTheWaitStartClearsTheWait) {
  Feed({At(100.0, 100, 200, 200), At(100.25, 100, 200, 0)});
  Taken();
  // Puts the start of the wait one second ahead of the clock. The elapsed time is then negative,
  // which ends the wait instead of prolonging it.
  TouchTestAccess::WaitStartIn(*touch_, 1000);
  Feed({At(100.3, 100, 200, 200)});
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {200, 220, 0}}}));
  EXPECT_TRUE(log_.Has("Touch Wait!!! : timeout error."));
}

TEST_F(TouchStepTest, TheEdgeGuardDropsNewPressesOnly) {
  // Screen x is raw y, screen y is 320 - raw x: 14 px from an edge.
  for (auto [x, y] : {std::pair{100, 14}, {100, 466}, {306, 200}, {0, 200}}) {
    // The points are (14, 220), (466, 220), (200, 14) and (200, 320) on the screen, one at each
    // edge.
    Feed({At(100.0, x, y, 200)});
  }
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(log_.Count("Touched LCD Edge. Skip"), 4u);
  // A press that starts inside and slides to the edge is still reported.
  Feed({At(101.0, 100, 200, 200), At(101.1, 100, 470, 200), At(101.2, 100, 470, 0)});
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {200, 220, 0}}, {2008, {470, 220, 200}}}));
}

TEST_F(TouchStepTest, APressHeldTenSecondsAsksForCalibrationOnce) {
  Feed({At(100.0, 160, 240, 200)});
  for (int s = 1; s <= 12; ++s) Feed({At(100.0 + s, 160, 240, 200)});
  Feed({At(112.5, 160, 240, 0)});
  // The request 2012 goes out while the finger is still down, carries no words and is not repeated
  // at 11 or 12 s. The release is still reported, with its full 12500 ms.
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {240, 160, 0}}, {2012, {}}, {2008, {240, 160, 12500}}}));
  EXPECT_FALSE(touch_->IsWait()) << "a long press does not hold the next touches back";
}

TEST_F(TouchStepTest, APressMovingOutOfTheAreaStartsItsTimeAgain) {
  Feed({At(100.0, 160, 240, 200)});
  // Screen x 20 lies outside [48, 432]: the long press starts again there.
  Feed({At(105.0, 160, 20, 200)});
  // The last of these samples is 14 s after the press but 9 s after the restart at 105, so no 2012
  // yet. The sample at 115.5 makes it 10.5 s.
  for (int s = 6; s <= 14; ++s) Feed({At(100.0 + s, 160, 240, 200)});
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {240, 160, 0}}}));
  Feed({At(115.5, 160, 240, 200)});
  EXPECT_EQ(Taken(), (std::vector<Got>{{2012, {}}}));
}

TEST_F(TouchStepTest, AReleaseBeforeItsPressIsLoggedAndStillSent) {
  Feed({At(100.5, 100, 200, 200), At(100.2, 100, 200, 0)});
  // 100.2 - 100.5 gives -300 ms, so a receiver has to read the press time as signed.
  EXPECT_EQ(Taken(), (std::vector<Got>{{2007, {200, 220, 0}}, {2008, {200, 220, -300}}}));
  EXPECT_TRUE(log_.Has("Touch Down/Up time is reversed.(Down:100, Up:100)"));
}

TEST_F(TouchStepTest, SamplesAreDroppedUntilEnabled) {
  // A new reader without the flag that SetUp sets on its own.
  touch_ = std::make_unique<CTouch>(0, "Touch", 320, 480, 480, 320);
  Feed({At(100.0, 100, 200, 200)});
  EXPECT_TRUE(Taken().empty());
  EXPECT_FALSE(touch_->IsEnable());
}

TEST(TouchPanelTest, ATapOnTheBoardsPanelReachesTheQueueThroughTslib) {
  bb::sim::TempBoard board;
  IPCMessageInit(0, "touch-test");
  bb::sim::TouchPanel panel(board.root());
  ASSERT_TRUE(panel.ok());
  ::setenv("TSLIB_CONFFILE", board->Path("/etc/ts.conf").c_str(), 1);
  ::setenv("TSLIB_TSDEVICE", board->Path("/dev/input/touchscreen0").c_str(), 1);
  ::setenv("TSLIB_CALIBFILE", board->Path("/mnt/userdata/pointercal").c_str(), 1);
  bbtest::LogCapture log;
  // Built after the environment is set, since the reader looks for its device during construction.
  CTouch touch(0, "Touch", 320, 480, 480, 320);
  touch.Enable();
  ASSERT_TRUE(touch.IsEnable()) << log.Text();
  // The press waits until the panel reports a reader.
  ASSERT_TRUE(panel.ReaderReady());
  ASSERT_EQ(panel.Press(100, 200), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_EQ(panel.Release(), 0);
  std::vector<Got> got;
  ASSERT_TRUE(bbtest::Eventually([&] {
    // Taken() empties the queue, so the press and the release may arrive in different polls and
    // are gathered here.
    for (const Got& g : Taken()) got.push_back(g);
    return got.size() >= 2;
  }, 5000));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Got{2007, {200, 220, 0}}));
  EXPECT_EQ(got[1].id, 2008u);
  ASSERT_EQ(got[1].words.size(), 3u);
  EXPECT_EQ(got[1].words[0], 200);
  EXPECT_EQ(got[1].words[1], 220);
  // Real time passes in this test, so the press time is checked for its sign alone.
  EXPECT_GT(got[1].words[2], 0) << "the press time from the samples' time stamps";
  touch.Exit();
  EXPECT_TRUE(log.Has("(Touch) start Thread\n"));
}

}  // namespace
