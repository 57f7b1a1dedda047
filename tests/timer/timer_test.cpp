/*
 * Tests the timer service and the board clock, mostly on a ManualClock that the test advances, so
 * hours of timer time pass without waiting. Callback records each expiry in g_fired and then runs
 * g_hook, through which a test acts from inside a callback; the test then compares ids and times
 * taken with TakeFired. The ManualTimers fixture initialises the service before each test and
 * destroys it afterwards, while the real-clock test does both itself. BoardEnv sets BB_SIM_ROOT
 * before the first test runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "board/board.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace fs = std::filesystem;
using bb::timer::testing::ManualClock;

namespace {

// A board root per test process, for the wall-clock cases.
class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "bbtimer.XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer of t.
    root_ = mkdtemp(t.data());
    setenv("BB_SIM_ROOT", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

 private:
  std::string root_;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

struct Fired {
  int id;
  uint64_t atMs;  // Clock_GetSystemElapseMSEC inside the callback
  bool operator==(const Fired& o) const { return id == o.id && atMs == o.atMs; }
};

// Guards g_fired and g_callbackThread. g_hook has no lock, so tests change it only while no
// callback can be running.
std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Fired> g_fired;
std::thread::id g_callbackThread;
// Runs inside the callback after the expiry is recorded.
std::function<void(int)> g_hook;

void Callback(int id) {
  {
    std::lock_guard<std::mutex> l(g_mu);
    g_fired.push_back({id, Clock_GetSystemElapseMSEC()});
    g_callbackThread = std::this_thread::get_id();
  }
  g_cv.notify_all();
  // Called after g_mu is released, so a hook may block or call the timer functions without holding
  // up a thread that reads g_fired.
  if (g_hook) g_hook(id);
}

std::vector<Fired> TakeFired() {
  std::lock_guard<std::mutex> l(g_mu);
  // Leaves the record empty, so each call returns just the expiries since the one before.
  return std::exchange(g_fired, {});
}

size_t CountFired(int id) {
  std::lock_guard<std::mutex> l(g_mu);
  size_t n = 0;
  for (const Fired& f : g_fired) n += f.id == id;
  return n;
}

constexpr uint64_t kT0 = 1000;  // the manual clock's start

class ManualTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is global and outlives the fixture, so leftovers of an earlier test are dropped
    // here.
    TakeFired();
    g_hook = nullptr;
    // 41 timers means ids 0 to 40.
    ASSERT_EQ(TimerInit("Test", 41, Callback), 1);
  }
  void TearDown() override {
    TimerDestroy();
    g_hook = nullptr;
  }
  // As a member, the clock exists before SetUp and until after TearDown, so it spans the service's
  // whole life.
  ManualClock clock_{kT0};
};

}  // namespace

TEST_F(ManualTimers, PeriodicTimersFireInDeadlineOrderWhateverTheSteps) {
  // At kT0+500 both timers are due, and timer 0 is expected before timer 1.
  const std::vector<Fired> expect = {{0, kT0 + 100}, {0, kT0 + 200}, {1, kT0 + 250}, {0, kT0 + 300},
                                     {0, kT0 + 400}, {0, kT0 + 500}, {1, kT0 + 500}};
  uint64_t start = kT0;
  for (uint64_t step : {500, 7, 1}) {
    ASSERT_EQ(StartTimer(0, 100), 1);
    ASSERT_EQ(StartTimer(1, 250), 1);
    // Each round advances exactly 500 ms: with step 7, 71 steps reach 497 and the last is cut to
    // 3.
    for (uint64_t done = 0; done < 500; done += step) clock_.Advance(std::min<uint64_t>(step, 500 - done));
    std::vector<Fired> got = TakeFired();
    // Later rounds begin at a later clock time, so times are shifted back to kT0; the second round
    // starts at kT0+500 and has 500 subtracted.
    for (Fired& f : got) f.atMs -= start - kT0;
    EXPECT_EQ(got, expect) << "step " << step;
    KillAllTimer();
    start = clock_.NowMs();
  }
}

TEST_F(ManualTimers, RestartTakesTheNewPeriodFromNow) {
  StartTimer(0, 100);
  clock_.Advance(99);
  EXPECT_TRUE(TakeFired().empty());
  StartTimer(0, 300);  // at kT0+99: next expiry kT0+399
  // Reaches kT0+398, one millisecond before the new expiry; the old period would have fired at
  // kT0+100.
  clock_.Advance(299);
  EXPECT_TRUE(TakeFired().empty());
  // Reaches kT0+699, exactly the second expiry of the 300 ms period.
  clock_.Advance(301);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{0, kT0 + 399}, {0, kT0 + 699}}));
  StartTimer(0, 10);  // shorter on restart
  clock_.Advance(20);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{0, kT0 + 709}, {0, kT0 + 719}}));
}

TEST_F(ManualTimers, KillStopsExpiriesAndIsTimerStartFollows) {
  for (int id : {0, 1, 40}) ASSERT_EQ(StartTimer(id, 100), 1);
  EXPECT_EQ(IsTimerStart(1), 1);
  EXPECT_EQ(IsTimerStart(2), 0);
  EXPECT_EQ(KillTimer(1), 1);
  EXPECT_EQ(KillTimer(2), 1);  // not running: nothing to do
  EXPECT_EQ(IsTimerStart(1), 0);
  clock_.Advance(100);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{0, kT0 + 100}, {40, kT0 + 100}}));

  EXPECT_EQ(KillAllTimer(), 1);
  for (int id : {0, 1, 40}) EXPECT_EQ(IsTimerStart(id), 0);
  clock_.Advance(10000);
  EXPECT_TRUE(TakeFired().empty());

  // The clock stands at kT0+10100 after the two advances, hence the expiry at kT0+10150.
  StartTimer(1, 50);  // a killed timer starts again
  clock_.Advance(50);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{1, kT0 + 10150}}));
}

TEST_F(ManualTimers, RefusesUnknownIdsBadPeriodsAndSecondInit) {
  for (int id : {-1, 41, 1000}) {
    EXPECT_EQ(StartTimer(id, 100), 0) << id;
    EXPECT_EQ(KillTimer(id), 0) << id;
    EXPECT_EQ(IsTimerStart(id), 0) << id;
  }
  EXPECT_EQ(StartTimer(0, 0), 0);
  EXPECT_EQ(StartTimer(0, -5), 0);
  EXPECT_EQ(IsTimerStart(0), 0);
  // Refused because the fixture's service is still up; after TimerDestroy the same call succeeds.
  EXPECT_EQ(TimerInit("Again", 3, Callback), 0);

  EXPECT_EQ(TimerDestroy(), 1);
  EXPECT_EQ(TimerDestroy(), 0);
  EXPECT_EQ(StartTimer(0, 100), 0);
  EXPECT_EQ(TimerInit("Bad", 0, Callback), 0);
  EXPECT_EQ(TimerInit("Bad", 3, nullptr), 0);
  EXPECT_EQ(TimerInit("Again", 3, Callback), 1);
  // With three timers the highest id is 2.
  EXPECT_EQ(StartTimer(3, 100), 0);
}

// A handler that wants one expiry kills its own timer; a kill from a
// callback also holds for a timer due at the very same instant.
TEST_F(ManualTimers, KillFromInsideTheCallback) {
  g_hook = [](int id) {
    if (id == 0) {
      KillTimer(0);
      KillTimer(1);
    }
    if (id == 2) KillAllTimer();
  };
  StartTimer(0, 100);
  StartTimer(1, 100);
  clock_.Advance(1000);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{0, kT0 + 100}}));
  EXPECT_EQ(IsTimerStart(0), 0);

  StartTimer(2, 30);
  StartTimer(3, 30);
  StartTimer(4, 10);
  // From kT0+1000, timer 4 fires at 1010 and 1020. At 1030 timers 2, 3 and 4 are all due; timer 2
  // comes first and its KillAllTimer cancels the other two.
  clock_.Advance(1000);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{4, kT0 + 1010}, {4, kT0 + 1020}, {2, kT0 + 1030}}));
  EXPECT_EQ(IsTimerStart(3) + IsTimerStart(4), 0);
}

TEST_F(ManualTimers, CallbackMayRestartAndDestroy) {
  g_hook = [](int id) {
    if (id == 0) StartTimer(0, 250);  // every expiry restarts it with 250 ms
    if (id == 5) TimerDestroy();
  };
  StartTimer(0, 100);
  // The first expiry at 100 restarts the timer with 250, giving 350 and then 600.
  clock_.Advance(600);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{0, kT0 + 100}, {0, kT0 + 350}, {0, kT0 + 600}}));

  StartTimer(5, 10);
  // Timer 5 would fire every 10 ms up to kT0+700, but its first callback destroys the service, so
  // one expiry is recorded.
  clock_.Advance(100);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{5, kT0 + 610}}));
  EXPECT_EQ(IsTimerStart(0), 0);
  EXPECT_EQ(TimerInit("Again", 41, Callback), 1);
}

// The watchdog of 70 s is fed every 60 s and must not fire while fed; the
// 4-hour adjust fires once; a 1-s timer runs beside them all the while.
TEST_F(ManualTimers, LongTimersWithoutWaiting) {
  constexpr int kWatchdog = 5, kFeeder = 6, kAdjust = 23, kSecond = 33;
  constexpr uint64_t kFourHours = 4ull * 3600 * 1000;
  g_hook = [](int id) {
    // Each feed moves the watchdog's deadline to 70 s from now, 10 s beyond the next feed.
    if (id == kFeeder) StartTimer(kWatchdog, 70000);
  };
  StartTimer(kWatchdog, 70000);
  StartTimer(kFeeder, 60000);
  StartTimer(kAdjust, static_cast<int>(kFourHours));
  StartTimer(kSecond, 1000);

  clock_.Advance(kFourHours);
  // Counts come before TakeFired, which empties the record. Four hours are 14400 s, so the 60 s
  // feeder fires 240 times.
  EXPECT_EQ(CountFired(kWatchdog), 0u);
  EXPECT_EQ(CountFired(kFeeder), 240u);
  EXPECT_EQ(CountFired(kSecond), 14400u);
  std::vector<Fired> fired = TakeFired();
  std::vector<Fired> adjust;
  for (const Fired& f : fired) {
    if (f.id == kAdjust) adjust.push_back(f);
  }
  EXPECT_EQ(adjust, (std::vector<Fired>{{kAdjust, kT0 + kFourHours}}));
  EXPECT_EQ(Clock_GetSystemElapseMSEC(), kT0 + kFourHours);

  KillTimer(kFeeder);  // feeding stops; last fed at four hours
  KillTimer(kSecond);
  // The feeder's last expiry fell exactly at four hours, so this stops one millisecond short of
  // the watchdog's deadline.
  clock_.Advance(69999);
  EXPECT_EQ(CountFired(kWatchdog), 0u);
  clock_.Advance(1);
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{kWatchdog, kT0 + kFourHours + 70000}}));
}

TEST_F(ManualTimers, ElapseClockAndNextExpiry) {
  EXPECT_EQ(Clock_GetSystemElapseMSEC(), kT0);
  EXPECT_FALSE(clock_.AdvanceToNextExpiry());
  clock_.Advance(1500);
  EXPECT_EQ(Clock_GetSystemElapseMSEC(), kT0 + 1500);
  // Whole seconds are rounded down: 2500 ms gives 2.
  EXPECT_EQ(Clock_GetSystemElapseSEC(), 2u);
  StartTimer(7, 70000);
  // Jumps straight to the deadline, 1500 + 70000 = 71500 after kT0, and fires the timer there.
  EXPECT_TRUE(clock_.AdvanceToNextExpiry());
  EXPECT_EQ(TakeFired(), (std::vector<Fired>{{7, kT0 + 71500}}));
  EXPECT_EQ(clock_.NowMs(), kT0 + 71500);
}

// An expiry is being dispatched on one thread while another kills the
// timer: the kill returns only once that callback has returned, and the
// callback's own restart of the timer does not survive the kill.
TEST_F(ManualTimers, KillWaitsForTheExpiryBeingDispatched) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  // The hook captures locals by reference, so g_hook has to be cleared before this test's
  // variables go away.
  g_hook = [&](int id) {
    std::unique_lock<std::mutex> l(m);
    entered = true;
    cv.notify_all();
    cv.wait(l, [&] { return release; });
    StartTimer(0, 100);
  };
  StartTimer(0, 100);
  // Advance needs its own thread: the callback it dispatches blocks until release is set, which
  // this thread does later.
  std::thread advancer([&] { clock_.Advance(100); });
  {
    std::unique_lock<std::mutex> l(m);
    // Ensures that the callback is in progress before the kill is attempted.
    cv.wait(l, [&] { return entered; });
  }
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    KillTimer(0);
    killed = true;
  });
  // Gives the killer time to return too early. A slow machine can only hide such a fault, not make
  // the check below fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(killed.load());
  {
    std::lock_guard<std::mutex> l(m);
    release = true;
  }
  cv.notify_all();
  killer.join();
  advancer.join();
  EXPECT_TRUE(killed.load());
  EXPECT_EQ(IsTimerStart(0), 0);
  g_hook = nullptr;
  clock_.Advance(1000);
  // Only the expiry at kT0+100 counts; a surviving restart would have added more during the last
  // 1000 ms.
  EXPECT_EQ(TakeFired().size(), 1u);
}

// The service thread on the real monotonic clock.
TEST(RealClockTimers, FiresOnItsOwnThreadAndStopsWhenKilled) {
  TakeFired();
  g_hook = nullptr;
  ASSERT_EQ(TimerInit("Real", 2, Callback), 1);
  auto monoMs = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  };
  const uint64_t low = monoMs();
  uint64_t before = Clock_GetSystemElapseMSEC();
  EXPECT_LE(low, before);  // the elapsed clock is the monotonic clock
  EXPECT_LE(before, monoMs());

  StartTimer(1, 10);
  {
    std::unique_lock<std::mutex> l(g_mu);
    // The predicate reads g_fired under g_mu, which wait_for holds whenever it calls it.
    ASSERT_TRUE(g_cv.wait_for(l, std::chrono::seconds(10), [] { return g_fired.size() >= 3; }));
    EXPECT_NE(g_callbackThread, std::this_thread::get_id());
  }
  KillTimer(1);
  std::vector<Fired> fired = TakeFired();
  for (size_t i = 0; i < fired.size(); ++i) {
    EXPECT_EQ(fired[i].id, 1);
    // before was read ahead of StartTimer, so it is a lower bound for the start: the third expiry
    // (i = 2) cannot come before before + 30.
    EXPECT_GE(fired[i].atMs, before + 10 * (i + 1));  // never early
  }

  // Kill racing with expiries of a 1-ms timer: none may land after the kill.
  for (int i = 0; i < 100; ++i) {
    StartTimer(0, 1);
    // The sleep grows from 500 to 3470 microseconds, so the kills land at different points around
    // the 1 ms expiries.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 30 * i));
    KillTimer(0);
    // Counted after KillTimer has returned; the 2 ms wait exceeds the period, so a timer still
    // running would show up.
    size_t n = CountFired(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(CountFired(0), n) << "iteration " << i;
  }
  EXPECT_EQ(TimerDestroy(), 1);
  EXPECT_GE(Clock_GetSystemElapseMSEC(), before);
}

TEST(WallClock, SetMovesOnlyTheBoardClock) {
  // The broken-down fields checked below depend on the time zone, so it is fixed; tzset makes the
  // C library read TZ again.
  setenv("TZ", "UTC", 1);
  tzset();
  time_t hostBefore = time(nullptr);
  ASSERT_EQ(Clock_SetSystemTime(1637000000), 0);  // 2021-11-15 18:13:20 UTC
  time_t board = Clock_GetSystemTime();
  EXPECT_GE(board, 1637000000);
  EXPECT_LE(board, 1637000002);
  struct tm tm {};
  ASSERT_EQ(Clock_GetSystemTimeTM(&tm), 0);
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 10 mean November 2021.
  EXPECT_EQ(tm.tm_year, 121);
  EXPECT_EQ(tm.tm_mon, 10);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 18);
  EXPECT_EQ(tm.tm_min, 13);
  EXPECT_EQ(Clock_GetSystemTimeTM(nullptr), -1);

  // Had the host clock been set back to 2021, hostAfter would lie before hostBefore; the 5 s allow
  // for a slow run.
  time_t hostAfter = time(nullptr);
  EXPECT_GE(hostAfter, hostBefore);
  EXPECT_LE(hostAfter, hostBefore + 5);

  // Now the board clock is set an hour ahead, so a host clock that moved along would break the
  // last check.
  EXPECT_EQ(Clock_SetSystemTime(hostAfter + 3600), 0);
  EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(hostAfter + 3600), 3);
  EXPECT_LE(time(nullptr), hostAfter + 5);
}
