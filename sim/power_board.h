// The board's supply and its suspend to RAM as the tests and boardsim see
// them: the supply voltage on the ADC, whether a program has suspended the
// board (board/sim_power.h), and the wake-ups with their causes.
#pragma once
#include <string>

#include "sim/sim_board.h"

namespace bb::sim {

constexpr const char* kWakeupTimerNode = "/sys/power/sunxi_debug/time_to_wakeup_ms";
constexpr const char* kInterruptsNode = "/proc/interrupts";

// The supply ADC count (gp1data) whose reading the supply monitor corrects
// to the nearest of volts, with no rear camera connected; 0 V is count 0,
// a lost DC supply.
int SupplyAdcCount(double volts);
int SetSupplyVolts(Board& board, double volts);

// Makes /sys/power/state the FIFO in which a suspend waits.
int InstallPowerState(Board& board);

// The pid of the program that suspended the board, 0 when it runs.
int SuspendedPid(const Board& board);
// Waits up to ms for the board to suspend.
bool WaitSuspended(const Board& board, int ms);

// What wakes the board: the wake-up timer (the board's clock and its clock
// chip move on by the programmed period), an impact (the accelerometer
// latches its wake-up cause, the "gsensor" interrupt count rises), ACC
// switched on (and the "acc" count), the ACC line's interrupt alone, or
// the DC supply cut.
enum class WakeCause { kTimer, kImpact, kAcc, kAccIrq, kDc };
// Parses "timer", "impact", "acc", "acc-irq", "dc"; false for another name.
bool ParseWakeCause(const std::string& name, WakeCause* cause);
// Wakes a suspended board: the cause first, then the suspend released.
// Returns 0, or -1 with errno EAGAIN when the board is not suspended.
int Wake(Board& board, WakeCause cause);

// Raises a line's count ("gsensor", "acc") in /proc/interrupts by one.
int RaiseInterrupt(Board& board, const std::string& name);

// The supply and the suspend, for people.
std::string DescribePower(const Board& board);

}  // namespace bb::sim
