// boardsim's commands for the recorder's keys and its rear camera.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// The usage lines of these commands.
extern const char kPanelCommandsUsage[];

// Result of PanelCommand for a command that is not one of these.
constexpr int kNotAPanelCommand = -1;

// Runs "key ..." or "rear ...". Returns the exit status, 2 for a malformed
// command, or kNotAPanelCommand.
int PanelCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
