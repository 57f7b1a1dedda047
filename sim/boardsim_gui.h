// boardsim's commands for corvis: messages on the board's queue 2000 as
// the touch reader, the key driver, corvad or cormira would send them, and
// the touch panel that the real touch reader reads through tslib.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

extern const char kGuiCommandsUsage[];

// Result of GuiCommand for a command that is not one of these.
constexpr int kNotAGuiCommand = -1;

// Runs "gui ..." or "touch ...". Returns the exit status, 2 for a malformed
// command, or kNotAGuiCommand.
int GuiCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
