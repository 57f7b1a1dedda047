// boardsim's commands for the board's internal flash.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

extern const char kFlashCommandsUsage[];
constexpr int kNotAFlashCommand = -1;

// Runs "nand ..." and "userdata ...". Returns the exit status, 2 for a
// malformed command, or kNotAFlashCommand.
int FlashCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
