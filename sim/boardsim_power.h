// boardsim's commands for the board's supply, its wake-ups from suspend and
// the settings corvad starts with.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// The usage lines of these commands.
extern const char kPowerCommandsUsage[];

// Result of PowerCommand for a command that is not one of these.
constexpr int kNotAPowerCommand = -1;

// Runs "supply ...", "wake ..." and "setting ...". Returns the exit status,
// 2 for a malformed command, or kNotAPowerCommand.
int PowerCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
