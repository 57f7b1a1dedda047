// The recorder's panel as the tests and boardsim handle it: its keys,
// pressed one at a time or together, and its lights.
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// The line of a key by its name ("event", "mic", "wifi") or number; -1 for
// neither.
int KeyLine(const std::string& name);
// Holds the keys together for ms milliseconds, then releases them in the
// order given (blocks meanwhile).
int PressKeys(Board& board, const std::vector<int>& lines, int ms);

// The line of boardsim show: the three lights and the parking light's last
// dimming mode.
std::string DescribeLights(const Board& board);

}  // namespace bb::sim
