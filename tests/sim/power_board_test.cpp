// The board's supply and suspend: the supply volts as the monitor reads
// them, a program's write of "mem" held until a wake-up, what each wake-up
// cause sets, and the settings boardsim stores for corvad's next start.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "board/board.h"
#include "chips/accel_input.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "sim/chip_board.h"
#include "sim/power_board.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

using bb::sim::WakeCause;

constexpr const char* kPowerState = "/sys/power/state";

// Finds the name, then goes back to the nearest colon, the one after the interrupt's number. For "
// 44:         12  sunxi-gpio  gsensor" atoi skips the spaces and stops after 12. A name that is
// not in the text gives the count after the last colon instead, so pass only names that are
// listed.
int Interrupts(const bb::sim::Board& b, const std::string& name) {
  std::string text = b.Node(bb::sim::kInterruptsNode);
  size_t line = text.rfind(':', text.find(name));
  return std::atoi(text.c_str() + line + 1);
}

// A program of the board suspending it, on a thread of its own.
class Suspender {
 public:
  Suspender() : thread_([this] { done_ = bb::board::WriteNode(kPowerState, "mem") == 0; }) {}
  ~Suspender() {
    // A test that stops at a failed ASSERT never calls Done(), and destroying a joinable thread
    // would end the process. The join waits for the write to return.
    if (thread_.joinable()) thread_.join();
  }
  // The write has returned.
  bool Done() {
    // Blocks until the write returns, so wake the board first. Call it once: a second join on the
    // same thread throws.
    thread_.join();
    return done_;
  }

 private:
  // Must stay above thread_: members are initialised in the order they are declared, and the new
  // thread may store here at once.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(PowerBoard, SupplyVoltsAsTheMonitorReadsThem) {
  struct Case {
    double volts;
    int adc;
  } cases[] = {{12.0, 1549}, {11.0, 1409}, {11.8, 1521}, {11.9, 1535}, {0.0, 0}, {6.1, 698}};
  // From 11 to 12 V a volt is worth 140 counts, so 11.8 V gives 1409 + 112 = 1521. The slope does
  // not hold further down: it would give 723 at 6.1 V, where 698 is expected.
  for (const auto& c : cases) EXPECT_EQ(bb::sim::SupplyAdcCount(c.volts), c.adc) << c.volts;
  bb::sim::TempBoard b;
  ASSERT_EQ(bb::sim::SetSupplyVolts(b.board(), 11.5), 0);
  EXPECT_EQ(b->Node("/sys/devices/platform/gpadc_iio/gp1data"), "1479");
  EXPECT_NE(bb::sim::DescribePower(b.board()).find("supply: 11.50 V (gp1data 1479)"), std::string::npos);
}

TEST(PowerBoard, ASuspendWaitsInItsWriteUntilTheTimerWakesTheBoard) {
  bb::sim::TempBoard b;
  EXPECT_EQ(bb::sim::SuspendedPid(b.board()), 0);
  // With nobody suspended there is nothing to wake, so the call fails and leaves EAGAIN in errno.
  EXPECT_EQ(bb::sim::Wake(b.board(), WakeCause::kTimer), -1);
  EXPECT_EQ(errno, EAGAIN);

  // The node takes milliseconds: 1800000 is the 1800 s by which both clocks must have moved after
  // the wake-up, without the test waiting that long.
  ASSERT_EQ(bb::board::WriteNode(bb::sim::kWakeupTimerNode, "1800000"), 0);
  int64_t clockBefore = b->ClockOffsetUs();
  int64_t chipBefore = bb::sim::RtcTime(b.board());
  Suspender s;
  // The write happens on another thread, so a Wake before this point could come too early and fail
  // as above.
  ASSERT_TRUE(bb::sim::WaitSuspended(b.board(), 5000));
  EXPECT_EQ(bb::sim::SuspendedPid(b.board()), static_cast<int>(::getpid()));
  EXPECT_NE(b->Describe().find("power: suspended by pid"), std::string::npos);

  ASSERT_EQ(bb::sim::Wake(b.board(), WakeCause::kTimer), 0);
  EXPECT_TRUE(s.Done());
  EXPECT_EQ(bb::sim::SuspendedPid(b.board()), 0);
  // An offset does not run with real time, so the step is exact. The chip's time below does run on
  // between its two readings and gets 2 s of slack.
  EXPECT_EQ(b->ClockOffsetUs() - clockBefore, int64_t{1800} * 1000000);
  EXPECT_NEAR(static_cast<double>(bb::sim::RtcTime(b.board()) - chipBefore), 1800.0, 2.0);
  EXPECT_EQ(b->NodeWrites(kPowerState), (std::vector<std::string>{"mem"}));
}

TEST(PowerBoard, EachWakeUpCauseSetsItsInputs) {
  struct Case {
    const char* name;
    int gsensor;  // interrupt counts after
    int acc;
    const char* accRaw;
    const char* adc;
  } cases[] = {
      {"impact", 1, 0, "1", "1549"}, {"acc", 0, 1, "0", "1549"}, {"acc-irq", 0, 1, "1", "1549"}, {"dc", 0, 0, "1", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bb::sim::TempBoard b;
    // ACC off shows as "1", because the line is active low. From there "acc" is seen pulling it to
    // "0", while "acc-irq" raises the same interrupt and leaves the level alone. "dc" raises
    // neither count and takes the supply reading to 0.
    ASSERT_EQ(b->SetAcc(false), 0);
    WakeCause cause;
    ASSERT_TRUE(bb::sim::ParseWakeCause(c.name, &cause));
    Suspender s;
    ASSERT_TRUE(bb::sim::WaitSuspended(b.board(), 5000));
    ASSERT_EQ(bb::sim::Wake(b.board(), cause), 0);
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(Interrupts(b.board(), "gsensor"), c.gsensor);
    EXPECT_EQ(Interrupts(b.board(), "acc"), c.acc);
    EXPECT_EQ(b->Node("/sys/devices/platform/soc/gpiokey/acc_raw"), c.accRaw);
    EXPECT_EQ(b->Node("/sys/devices/platform/gpadc_iio/gp1data"), c.adc);
    EXPECT_EQ(bb::sim::LoadAccelInput(b->Root()).shakeAxis, c.gsensor == 1 ? 0 : -1) << "an impact is a knock";
  }
  WakeCause none;
  EXPECT_FALSE(bb::sim::ParseWakeCause("tea", &none));
}

TEST(PowerBoard, InterruptCountsKeepTheirColumn) {
  bb::sim::TempBoard b;
  // Twelve makes the count two digits wide, so the check shows that it grows to the left and the
  // text after it stays in place.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(bb::sim::RaiseInterrupt(b.board(), "gsensor"), 0);
  EXPECT_NE(b->Node(bb::sim::kInterruptsNode).find(" 44:         12  sunxi-gpio  gsensor"), std::string::npos)
      << b->Node(bb::sim::kInterruptsNode);
  EXPECT_EQ(Interrupts(b.board(), "acc"), 0);
  EXPECT_EQ(bb::sim::RaiseInterrupt(b.board(), "uart"), -1);
}

TEST(PowerBoard, BoardsimStoresASettingForTheNextStart) {
  bb::sim::TempBoard b;
  std::string tool = bbtest::Program("boardsim");
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool, "--root", b.root()};
    argv.insert(argv.end(), args.begin(), args.end());
    return bbtest::Run(argv, {{"BB_SIM_ROOT", ""}});
  };
  EXPECT_EQ(run({"setting", "SleepMode", "1"}).code(), 0);
  // Exit code 1 is for a well-formed request that is refused, 2 for an argument that cannot be
  // read as a number. None of the three failures may disturb the 1 stored first, which the last
  // check reads back.
  EXPECT_EQ(run({"setting", "NoSuchSetting", "1"}).code(), 1);
  EXPECT_EQ(run({"setting", "SleepMode", "7"}).code(), 1) << "out of range";
  EXPECT_EQ(run({"setting", "SleepMode", "x"}).code(), 2);
  auto wake = run({"wake", "timer"});
  EXPECT_EQ(wake.code(), 1);
  EXPECT_NE(wake.err.find("the board is not suspended"), std::string::npos);
  EXPECT_EQ(run({"supply", "11.5"}).code(), 0);
  EXPECT_EQ(b->Node("/sys/devices/platform/gpadc_iio/gp1data"), "1479");

  // What corvad loads at its start.
  bb::settings::testing::Reset();
  SettingSetDebeg(0, "KT-71A", "test");
  // boardsim ran as a process of its own, so the setting reaches this one through what it stored
  // for the board, not through memory.
  EXPECT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetSleepMode(), 1);
}

}  // namespace
