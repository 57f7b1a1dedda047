// The sleep cycle: the suspend and what it writes, no suspend with ACC on
// or the supply gone, every row of the wake-up's decision with the supply
// check, the clock after a wake-up, the cycle itself, the sleep check and
// the interrupt counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/power/app_power.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "ipc/ids_correx.h"
#include "mem/bb_mem.h"
#include "power_fixture.h"
#include "settings/settings.h"
#include "sim/sim_board.h"
#include "timer/timer.h"

namespace power_test {
namespace {

constexpr const char* kInterrupts = "/proc/interrupts";
constexpr const char* kPowerState = "/sys/power/state";

APP_STATE& St() { return *AppGetState(); }
// Built from the current board root on each call, so no handle outlives a change of root between
// tests.
bb::sim::Board TheBoard() { return bb::sim::Board(bb::board::Root()); }

// Rewrites the whole interrupt table with one processor column. The wake-up code compares these
// counts with those noted at the suspend, so adding one to a count plays the part of that line
// having fired.
void SetInterrupts(int gsensor, int acc) {
  TheBoard().SetNode(kInterrupts, "           CPU0\n 44:" + std::string(10, ' ') + std::to_string(gsensor) +
                                      "  sunxi-gpio  gsensor\n 45:" + std::string(10, ' ') + std::to_string(acc) +
                                      "  sunxi-gpio  acc\n");
}

// Starts each test from the same point: interrupt counts 5 and 7, core voltage 86 and the debug
// and auto wake-up switches off. Expected values further down rely on these numbers, so a change
// here has to be carried through to them.
class Sleep : public PowerTest {
 protected:
  void SetUp() override {
    PowerTest::SetUp();
    // The suspend's write returns at once: a plain file stands for the
    // power state here (the simulated board's suspend has its own test).
    TheBoard().SetNode(kPowerState, "");
    SetInterrupts(5, 7);
    St().sleepWakeupMode = 0;
    St().sleepWakeupType = 0;
    St().radarDebug = 0;
    St().autoWakeup = 0;
    St().coreVoltage = 86;
  }
  // The writes to a node since the last look.
  std::vector<std::string> NewWrites(const std::string& node) {
    // The board returns the node's full history, so seen_ holds how many writes were already
    // looked at. With two seen and three in the history, the third alone comes back. The min keeps
    // the start inside the vector should the history be shorter than the mark.
    auto all = TheBoard().NodeWrites(node);
    size_t& seen = seen_[node];
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return out;
  }
  // Moves the marks past earlier writes by reading them and dropping the result, so that the next
  // NewWrites on these three nodes reports just what the step under test wrote.
  void ForgetWrites() {
    for (const char* n : {kPowerState, "/sys/power/sunxi_debug/time_to_wakeup_ms", "/sys/devices/platform/n5/state"})
      NewWrites(n);
  }
  std::map<std::string, size_t> seen_;
};

// Runs the suspend with both auto wake-up settings. The timer node takes milliseconds: 30000 is 30
// seconds and 1800000 is half an hour, the same length the timed wake-up rows further down use as
// 1800 s.
TEST_F(Sleep, TheSuspendWritesItsNodesAndNotesTheCounts) {
  for (int autoWakeup : {0, 1}) {
    SCOPED_TRACE(autoWakeup);
    ForgetWrites();
    F().calls.clear();
    St().autoWakeup = autoWakeup;
    F().hwDc = 1;
    F().hwAcc = {0};
    EXPECT_EQ(AppEnterSleep_V526(), 0);
    EXPECT_EQ(NewWrites("/sys/power/sunxi_debug/time_to_wakeup_ms"),
              (std::vector<std::string>{autoWakeup ? "30000" : "1800000"}));
    EXPECT_EQ(NewWrites("/sys/devices/platform/n5/state"), (std::vector<std::string>{"sleep"}));
    EXPECT_EQ(NewWrites(kPowerState), (std::vector<std::string>{"mem"}));
    EXPECT_EQ(St().sleepGsensorIrq, 5);
    EXPECT_EQ(St().sleepAccIrq, 7);
    // Two seconds of slack, because the board's clock can move on between the suspend and this
    // check.
    EXPECT_NEAR(static_cast<double>(St().sleepTime), static_cast<double>(Clock_GetSystemTime()), 2.0);
    EXPECT_TRUE(F().Saw("batteryDisable"));
    EXPECT_TRUE(F().Saw("gsensorSleep"));
    EXPECT_TRUE(InOrder({"[SYS VOLTAGE] echo 84AA > /sys/class/axp/axp_reg",
                         "[V526 Enter Sleep] echo sleep > /sys/devices/platform/n5/state",
                         "[V526 Enter Sleep] echo 0 > /sys/devices/platform/soc/pmu0/pmu_ws",
                         "[V526 pmic watchdog thread stop] echo 1 > /sys/devices/platform/pmic-watchdog/refresh",
                         "[V526 pmic watchdog thread stop] echo sleep > /sys/devices/platform/pmic-watchdog/status",
                         "[V526 Enter Sleep] echo mem > /sys/power/state, gsensor_int:5, acc_int:7"}))
        << log_->Text();
  }
  // With the radar debug switch the accelerometer is not armed.
  F().calls.clear();
  St().radarDebug = 1;
  AppEnterSleep_V526();
  EXPECT_FALSE(F().Saw("gsensorSleep"));
}

// ACC gets a second look before the suspend is refused. {1, 0} reads 1, waits 500 ms, reads 0 and
// goes on to sleep; {1, 1} reads 1 again and returns 1. With ACC off at the first look there is no
// wait, and a missing supply is refused without one.
TEST_F(Sleep, NoSuspendWithAccOnOrTheSupplyGone) {
  struct Case {
    const char* name;
    int dc;
    std::deque<int> acc;  // at the first look, and 500 ms later
    int result;
    std::vector<int> waits;
    const char* line;
  } cases[] = {
      {"DC present, ACC off", 1, {0}, 0, {}, nullptr},
      {"DC out", 0, {0}, 1, {}, "[V526 Enter Sleep] DC or ACC Error dc:0, acc:0"},
      {"ACC on and still on", 1, {1, 1}, 1, {500}, "[V526 Enter Sleep] DC or ACC Error dc:1, acc:1"},
      {"ACC just gone", 1, {1, 0}, 0, {500}, "[V526 Enter Sleep] Radar Acc ON Continue Sleep mode dc:1, acc:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    Waits().clear();
    ForgetWrites();
    F().hwDc = c.dc;
    F().hwAcc = c.acc;
    EXPECT_EQ(AppEnterSleep_V526(), c.result);
    EXPECT_EQ(Waits(), c.waits);
    // The return value alone would not show whether the board was suspended; the write to the
    // power state node does.
    EXPECT_EQ(NewWrites(kPowerState).size(), c.result == 0 ? 1u : 0u);
    if (c.line != nullptr) {
      EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
    }
  }
}

// Each row sets up one sleep and the signals found on waking, then checks the result, the stored
// mode and type, and whether the wake-up was finished. The letters group rows by deciding cause.
// Similar rows differ in few inputs on purpose: 1800 s slept with quiet lines leads to the supply
// check and result 1, while 1700 s gives 3.
TEST_F(Sleep, EveryWakeUpIsDecidedByItsCause) {
  enum Interrupts { kSame, kGsensor, kAcc, kBoth, kMissing };
  struct Case {
    const char* name;
    int sleptS;  // the short ones 0: the board's clock may pass a second meanwhile
    int dc;
    int acc;
    std::deque<int> impact;  // at the wake-up, after the supply check
    Interrupts interrupts;
    int radar;
    float voltage;
    int dcRaw;  // during the supply check
    int result;
    // Mode and type are preset to 9 before the wake-up, so a -1 row proves that neither was
    // written.
    int mode, type;  // -1: unchanged
    bool restart;    // the wake-up's finish (4069, queues cleared)
  } cases[] = {
      {"a: DC lost", 1800, 0, 0, {0}, kSame, 0, 12.0f, 1, 5, -1, -1, true},
      {"b: ACC on", 1800, 1, 1, {0}, kSame, 0, 12.0f, 1, 2, 0, 2, true},
      {"c: the ACC line alone", 1800, 1, 0, {0}, kAcc, 0, 12.0f, 1, 4, 1, 4, true},
      {"c: the ACC line alone, radar debug", 1800, 1, 0, {0}, kAcc, 1, 12.0f, 1, 3, 1, 3, true},
      {"d: both lines, short", 0, 1, 0, {0}, kBoth, 0, 12.0f, 1, 3, 1, 3, true},
      {"d: both lines, long", 1800, 1, 0, {0}, kBoth, 0, 12.0f, 1, 3, 1, 3, true},
      {"e: short, quiet", 0, 1, 0, {0}, kSame, 0, 12.0f, 1, 4, 1, 4, true},
      {"e: short, G-sensor line", 0, 1, 0, {0}, kGsensor, 0, 12.0f, 1, 3, 1, 3, true},
      {"f: timed, good supply: sleep on", 1800, 1, 0, {0}, kSame, 0, 12.0f, 1, 1, 1, 1, false},
      {"f: timed, supply at the cut-off: sleep on", 1800, 1, 0, {0}, kSame, 0, 11.9f, 1, 1, 1, 1, false},
      {"f: timed, supply below the cut-off", 1800, 1, 0, {0}, kSame, 0, 11.85f, 1, 6, 1, 1, true},
      {"f: timed, supply 12.0 against 12.3", 1800, 1, 0, {0}, kSame, 0, 12.0f, 1, 6, 1, 1, true},
      {"f: DC lost during the check", 1800, 1, 0, {0}, kSame, 0, 12.0f, 0, 5, 1, 1, true},
      {"f: an impact during the check", 1800, 1, 0, {0, 1}, kSame, 0, 12.0f, 1, 3, 1, 3, true},
      {"f: too short for the timer", 1700, 1, 0, {0}, kSame, 0, 12.0f, 1, 3, 1, 3, true},
      {"f: no interrupt counts at all", 1800, 1, 0, {0}, kMissing, 0, 12.0f, 1, 1, 1, 1, false},
      {"g: an impact", 1800, 1, 0, {1}, kSame, 0, 12.0f, 1, 3, 1, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    F().calls.clear();
    // The row's name is part of its data: a name containing "12.3" selects setting 3, any other
    // name setting 1. Renaming a row can therefore change its cut-off and its result.
    SetNetLowBatteryVoltageSettingValue(std::string(c.name).find("12.3") != std::string::npos ? 3 : 1);  // 12.3 / 11.9 V
    // Without the file both counts read as 0. The noted counts are set to 0 as well, so neither
    // line seems to have fired and the row is decided like a quiet timed wake-up.
    if (c.interrupts == kMissing) {
      ::unlink(TheBoard().Path(kInterrupts).c_str());
    } else {
      SetInterrupts(5 + (c.interrupts == kGsensor || c.interrupts == kBoth ? 1 : 0),
                    7 + (c.interrupts == kAcc || c.interrupts == kBoth ? 1 : 0));
    }
    St().sleepGsensorIrq = c.interrupts == kMissing ? 0 : 5;
    St().sleepAccIrq = c.interrupts == kMissing ? 0 : 7;
    // Moves the suspend into the past instead of waiting: the wake-up takes the time slept from
    // the difference to the current clock.
    St().sleepTime = static_cast<int64_t>(Clock_GetSystemTime()) - c.sleptS;
    St().sleepWakeupMode = 9;
    St().sleepWakeupType = 9;
    St().radarDebug = c.radar;
    St().coreVoltage = 86;
    // hwDc answers at the wake-up and dcRaw during the supply check. That is how a row can lose
    // its supply midway: 1 then 0 still gives 5, but mode and type have been set to 1 and 1 by
    // then, unlike in row a.
    F().hwDc = c.dc;
    F().hwAcc = {c.acc};
    F().impact = c.impact;
    F().voltage = c.voltage;
    F().dcRaw = c.dcRaw;
    // Left from before the sleep: a timer and a message with its block.
    StartTimer(APP_TIMER_ID_INFO_UPDATE, 1000);
    SystemMessageSend(SYSTEM_MESSAGE{APP_MSG_TYPE_UI, APP_MSG_ID_UI_GSENSOR, 0, 16, bbMemAlloc(16)});
    // The result is dropped on purpose: messages sent before the wake-up must not turn up in
    // SentIds below.
    Sent();

    EXPECT_EQ(AppExitSleep_V526(), c.result);
    EXPECT_EQ(St().sleepWakeupMode, c.mode < 0 ? 9 : c.mode);
    EXPECT_EQ(St().sleepWakeupType, c.type < 0 ? 9 : c.type);
    // The core voltage goes from 86 back to 92 in all rows, even those that go straight back to
    // sleep.
    EXPECT_EQ(St().coreVoltage, 92);
    EXPECT_TRUE(F().Saw("batterySetAcc " + std::to_string(c.acc)));
    EXPECT_TRUE(F().Saw("batteryEnable"));
    std::vector<uint32_t> sent = SentIds();
    // Checked in both directions: a finished wake-up sends exactly this one message, and a row
    // that sleeps on must not. The skip line in the log is its counterpart.
    EXPECT_EQ(sent == std::vector<uint32_t>{IPC_MSG_ID_CORREX_EXIT_SLEEP}, c.restart);
    EXPECT_EQ(log_->Has("[V526 Exit Sleep] AHD RX wakeup skip"), !c.restart);
    if (c.result == 1 || c.result == 6) {
      EXPECT_TRUE(log_->Has("[V526 Exit Sleep] End Check Voltage."));
    }
    // Nothing from before the sleep reaches the next run, nor the next
    // sleep (the dropped block is freed: the leak check sees it).
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_INFO_UPDATE), 0);
    EXPECT_TRUE(TakePosted().empty());
    // Clears timers and queued messages so that a row cannot pass or fail on what the previous one
    // left.
    KillAllTimer();
    SystemMessageClear(0);
    if (c.interrupts == kMissing) {
      EXPECT_TRUE(log_->Has("AppGetInterruptCnt. Can't open /proc/interrupts file"));
    }
  }
}

// Equal tenths are enough to sleep on: 119 against 119 gives 1, 118 against 119 gives 6. Whole
// tenths matter because 11.9f is stored slightly below 11.9, so comparing raw values could turn an
// equal supply into a low one.
TEST_F(Sleep, TheSupplyCheckShowsBothSidesInTenths) {
  SetNetLowBatteryVoltageSettingValue(1);  // 11.9 V
  struct Case {
    float volt;
    int result;
    const char* line;
  } cases[] = {{11.9f, 1, "volt:11.9V(119), cutoff:11.9V(119)"},
               {11.8f, 6, "volt:11.8V(118), cutoff:11.9V(119)"},
               {12.0f, 1, "volt:12.0V(120), cutoff:11.9V(119)"}};
  for (const auto& c : cases) {
    log_->Clear();
    F().voltage = c.volt;
    F().hwAcc = {0};
    EXPECT_EQ(AppSleepMonitorVoltage_V526(), c.result);
    EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
  }
  // ACC on during the check ends it early with a drive restart.
  Waits().clear();
  F().hwAcc = {1};
  EXPECT_EQ(AppSleepMonitorVoltage_V526(), 2);
  // One wait shows that the check stopped at the first ACC reading and did not run its full
  // length. Waits were cleared above, since the earlier checks add their own.
  EXPECT_EQ(Waits().size(), 1u);
  EXPECT_EQ(St().sleepWakeupMode, 0);
  EXPECT_EQ(St().sleepWakeupType, 2);
  EXPECT_TRUE(F().Saw("batterySetAcc 1"));
}

TEST_F(Sleep, TheClockComesFromTheChipUnlessItLostItsTime) {
  F().hwDc = 0;  // the decision does not matter here
  F().chipOk = true;
  std::tm chip{};
  // tm_year counts from 1900, so 124 is 2024 here and 100 below is 2000.
  chip.tm_year = 124;  // 2024
  chip.tm_mon = 4;
  chip.tm_mday = 6;
  chip.tm_hour = 12;
  F().chip = chip;
  AppExitSleep_V526();
  EXPECT_TRUE(F().Saw("rtcSetSystemTime 2024 0"));

  // A chip at 2000: the suspend's time and a minute.
  F().calls.clear();
  F().chip.tm_year = 100;
  // The suspend is set 10 seconds back, so the expected time, slept + 60, lies about 50 seconds
  // ahead of the present clock. A clock left alone would miss the 2 second tolerance at the end.
  int64_t slept = static_cast<int64_t>(Clock_GetSystemTime()) - 10;
  St().sleepTime = slept;
  AppExitSleep_V526();
  EXPECT_EQ(St().sleepTime, slept + 60);
  // The fake logs the year in local time, so the expected year is derived the same way and not
  // written as a constant.
  std::tm local{};
  time_t at = static_cast<time_t>(slept + 60);
  localtime_r(&at, &local);
  EXPECT_TRUE(F().Saw("rtcSetSystemTime " + std::to_string(local.tm_year + 1900) + " 0"));
  EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(slept + 60), 2.0);
}

// Runs suspend and wake-up together through the wait thread. A timed wake-up reads the motion
// sensor twice, on waking and after the supply check. {0, 0, 1} therefore lets the first one pass
// and stops the second at its first read, which makes two suspends. At 11.0 V the first supply
// check already ends the cycle with command 8.
TEST_F(Sleep, TheCycleSleepsOnUntilAWakeUpAsksForMore) {
  struct Case {
    const char* name;
    std::deque<int> impact;
    float voltage;
    POWER_OFF request;
    size_t suspends;
  } cases[] = {
      // Each wake-up is the timer's (the chip half an hour on); the second
      // one brings an impact.
      {"timed, then an impact", {0, 0, 1}, 12.0f, {0, 0}, 2},
      {"timed, low supply", {0}, 11.0f, {8, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetWrites();
    // The chip leads the current clock by 1800 s at each read, so each wake-up looks like the
    // timer's although no real time passes.
    F().chipAheadS = 1800;
    F().impact = c.impact;
    F().voltage = c.voltage;
    F().hwAcc = {0};
    POWER_OFF r = AppPowerOnWaitThread();
    EXPECT_EQ(r.command, c.request.command);
    EXPECT_EQ(NewWrites(kPowerState).size(), c.suspends);
    EXPECT_TRUE(log_->Has("stop App PowerOnWait. command:" + std::to_string(c.request.command)));
  }
  // DC lost at the wake-up: power off as after a DC loss.
  F().chipAheadS = -1;
  // The supply has to be present for the suspend, which is refused without it, and goes away
  // before the wake-up.
  F().hwDc = 1;
  AppEnterSleep_V526();
  F().hwDc = 0;
  EXPECT_EQ(AppExitSleep_V526(), 5);
}

// Type 9 is refused with the setting off and allowed with it on. Type 8 is refused even with the
// setting on, and also puts the wake-up mode back to 0.
TEST_F(Sleep, TheSleepCheckAllowsOnlyTheSleepRequestsWithTheSetting) {
  struct Case {
    int setting;
    int type;
    int result;
    const char* line;
  } cases[] = {{0, 9, 0, "AppSleepOffCheck type:9 - off"},
               {1, 8, 0, "AppSleepOffCheck. MICOM_CMD_VOLTAGE_CUT_OFF. off"},
               {1, 9, 1, "AppSleepOffCheck type:9. sleep"},
               {1, 10, 1, "AppSleepOffCheck type:10. sleep"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    log_->Clear();
    SetSleepMode(c.setting);
    // Starts at 1 so that the reset expected for type 8 can be told from a mode that was 0 all
    // along.
    St().sleepWakeupMode = 1;
    EXPECT_EQ(AppEnterSleepCheck(c.type), c.result);
    EXPECT_TRUE(log_->Has(c.line));
    // The sleep message and the record stop line must appear together with result 1 and be absent
    // with 0, so a refusal leaves recording alone.
    EXPECT_EQ(SentIds() == std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENTER_SLEEP}, c.result == 1);
    EXPECT_EQ(log_->Has("[Record Stop] - Park Time Out Disable."), c.result == 1);
    if (c.type == 8) {
      EXPECT_EQ(St().sleepWakeupMode, 0);
    }
  }
}

// The count is the first number after the colon, so "17        3" gives 17. A line without a colon
// is skipped even if it holds the name, which leaves 6 from the next line. A missing name or
// number gives 0, and 99999999999 is held at the largest int, 2147483647, instead of wrapping.
TEST_F(Sleep, InterruptCountsComeFromTheFirstProcessor) {
  struct Case {
    const char* text;
    const char* name;
    int count;
  } cases[] = {
      {" 44:        17        3  sunxi-gpio  gsensor\n", "gsensor", 17},
      {"           CPU0\n 45:  123  sunxi-gpio  acc\n 44:  9  sunxi-gpio  gsensor\n", "acc", 123},
      {" 44:  9  sunxi-gpio  gsensor\n", "acc", 0},
      {"gsensor without a colon 5\n 44: 6 gsensor\n", "gsensor", 6},
      {" 44: sunxi-gpio gsensor\n", "gsensor", 0},
      {" 44: 99999999999 gsensor\n", "gsensor", 2147483647},
  };
  for (const auto& c : cases) {
    TheBoard().SetNode(kInterrupts, c.text);
    EXPECT_EQ(AppGetInterruptCnt(c.name), c.count) << c.text;
  }
  // A null name and a missing file also give 0, so callers cannot tell them from a line that never
  // fired.
  EXPECT_EQ(AppGetInterruptCnt(nullptr), 0);
  ::unlink(TheBoard().Path(kInterrupts).c_str());
  EXPECT_EQ(AppGetInterruptCnt("gsensor"), 0);
}

}  // namespace
}  // namespace power_test
