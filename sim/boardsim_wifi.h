// boardsim's commands for the Wi-Fi dongle.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// The usage lines of these commands.
extern const char kWifiCommandsUsage[];

// Result of WifiCommand for a command that is not one of these.
constexpr int kNotAWifiCommand = -1;

// Runs "wifi ...". Returns the exit status, 2 for a malformed command, or
// kNotAWifiCommand.
int WifiCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

}  // namespace bb::sim
