// The common shape of a driver: thread start and stop, enable switch,
// interruptible sleep, debug level and log lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "drivers/driver_base.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Drives a small thread driver through creation, enabling, stopping and destruction, and checks
// the behaviour it inherits from the base class. Construction logs one line and starts the thread,
// whose loop counts its passes in atomics that the tests poll from outside. Stopping clears the
// run flag, wakes the sleepers and joins the thread, after which Enable and Disable are refused.
// The debug level comes from an environment variable, so each test sets it before building a
// driver.
class TestDriver : public CThreadDriver {
 public:
  TestDriver(int periodMs, bool leaveAtOnce = false)
      : CThreadDriver(4, "Test Driver", "BB_DEBUG_TESTDRV"), period_(periodMs), leave_(leaveAtOnce) {
    DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
    // The thread starts here, so all it reads must be set already: period_ and leave_ by the
    // initialiser list, the counters by their member initialisers.
    Init();
  }
  // Stops the thread while this class's members and its Thread() override still exist; by the time
  // the base destructor runs they are gone.
  ~TestDriver() override { Destroying(); }
  void Init() override {
    m_period = period_;
    StartThread();
  }
  std::atomic<int> cycles{0};
  std::atomic<int> worked{0};

 protected:
  void Thread() override {
    DrvDebug(0, "start Thread\n");
    while (m_run.load() != 0 && !leave_) {
      ++cycles;
      // cycles counts while the driver is disabled too, so a test can tell an idle thread from a
      // stopped one.
      if (m_enable.load() != 0) ++worked;
      Sleep(m_period);
    }
    DrvDebug(2, "end Thread\n");
  }

 private:
  int period_;
  bool leave_;
};

TEST(DriverBase, SleepEndsAtOnceOnAStop) {
  TestDriver d(10000);  // the thread sleeps ten seconds per cycle
  ASSERT_TRUE(bbtest::Eventually([&] { return d.cycles.load() == 1; }));
  // Zero and negative times return 1 like a completed sleep; 0 is kept for a sleep ended by the
  // stop.
  EXPECT_EQ(d.Sleep(0), 1);
  EXPECT_EQ(d.Sleep(-5), 1);
  auto t0 = Clock::now();
  EXPECT_EQ(d.Sleep(20), 1);
  EXPECT_GE(Clock::now() - t0, 20ms);

  // Another waiter and the driver's own thread both wake at the stop.
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = d.Sleep(10000); });
  // Gives the waiter time to enter its sleep before the stop comes.
  std::this_thread::sleep_for(20ms);
  t0 = Clock::now();
  d.Exit();
  waiter.join();
  EXPECT_LT(Clock::now() - t0, 500ms);
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(d.Sleep(100), 0) << "a stopped driver does not wait";
}

TEST(DriverBase, EnableAndDisableFollowTheThread) {
  bbtest::LogCapture log;
  ::setenv("BB_DEBUG_TESTDRV", "2", 1);
  TestDriver d(5);
  EXPECT_EQ(d.IsEnable(), 0) << "running, idle after creation";
  EXPECT_TRUE(bbtest::Eventually([&] { return d.cycles.load() >= 2; }));
  EXPECT_EQ(d.worked.load(), 0);
  d.Enable();
  EXPECT_EQ(d.IsEnable(), 1);
  EXPECT_TRUE(bbtest::Eventually([&] { return d.worked.load() >= 2; }));
  d.Disable();
  EXPECT_EQ(d.IsEnable(), 0);
  d.Enable();
  // Enabled again just before, so the 0 that follows comes from the stop and not from the earlier
  // Disable.
  d.Exit();
  EXPECT_EQ(d.IsEnable(), 0);
  d.Enable();
  d.Disable();
  EXPECT_EQ(d.IsEnable(), 0);
  const std::string t = log.Text();
  EXPECT_NE(t.find("[Test Driver] Test Driver, ID:4, Dbg:2\n"), std::string::npos) << t;
  EXPECT_NE(t.find("[Test Driver] thread - create ok : pid - 0, tid - "), std::string::npos);
  EXPECT_EQ(log.Count("[Test Driver] thread enable\n"), 2u);
  EXPECT_EQ(log.Count("[Test Driver] thread disable\n"), 1u);
  EXPECT_EQ(log.Count("thread - destroy\n"), 1u);
  EXPECT_EQ(log.Count("end Thread\n"), 1u);
  EXPECT_EQ(log.Count("[Test Driver] thread enable error - already destroy\n"), 1u);
  EXPECT_EQ(log.Count("[Test Driver] thread disable error - already destroy\n"), 1u);
}

TEST(DriverBase, TheDebugLevelComesFromTheDriversVariable) {
  struct Case {
    const char* value;
    int level;
  };
  const Case cases[] = {{nullptr, 0}, {"abc", 0}, {"3", 3}, {"-1", -1}, {"", 0}};
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("BB_DEBUG_TESTDRV");
    } else {
      ::setenv("BB_DEBUG_TESTDRV", c.value, 1);
    }
    bbtest::LogCapture log;
    {
      TestDriver d(1000);
      EXPECT_EQ(d.DebugLevel(), c.level) << (c.value ? c.value : "unset");
      // A line appears when its level is not above the driver's: 3 shows only for "3", while -1
      // shows even for "-1".
      d.DrvDebug(3, "trace %d\n", 3);
      d.DrvDebug(-1, "always\n");
      d.DrvDebug("no level\n");
    }
    EXPECT_EQ(log.Has("[Test Driver] trace 3\n"), c.level >= 3);
    EXPECT_TRUE(log.Has("[Test Driver] always\n"));
    EXPECT_TRUE(log.Has("[Test Driver] no level\n"));
    EXPECT_EQ(log.Has("start Thread"), c.level >= 0);
  }
}

TEST(DriverBase, ADriverWithoutAThreadStopsWithoutWaitingForOne) {
  ::unsetenv("BB_DEBUG_TESTDRV");
  bbtest::LogCapture log;
  // Must be armed before the constructor, which is where the thread is created.
  bb::drv::testing::FailNextThreadCreate();
  {
    TestDriver d(10);
    EXPECT_TRUE(log.Has("[Test Driver] thread - create error:11(Resource temporarily unavailable)\n")) << log.Text();
    d.Enable();
    EXPECT_EQ(d.IsEnable(), 0);
    EXPECT_TRUE(log.Has("thread enable error - already destroy"));
    auto t0 = Clock::now();
    d.Exit();
    EXPECT_LT(Clock::now() - t0, 100ms);
  }  // and the destructor does not join either
  // A thread that left its loop by itself is joined at the stop.
  ::setenv("BB_DEBUG_TESTDRV", "2", 1);
  TestDriver early(10, true);
  // The first driver never had a thread, so this line can only come from early.
  ASSERT_TRUE(bbtest::Eventually([&] { return log.Has("end Thread"); }));
  early.Exit();
  EXPECT_EQ(early.Sleep(10), 0);
}

}  // namespace
