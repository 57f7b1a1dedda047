// boardsim's commands for the accelerometer and the clock chip.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// The usage lines of these commands.
extern const char kChipCommandsUsage[];

// Result of ChipCommand for a command that is not one of these.
constexpr int kNotAChipCommand = -1;

// Runs "accel ...", "shake ..." or "rtc ...". Returns the exit status, 2
// for a malformed command, or kNotAChipCommand.
int ChipCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
