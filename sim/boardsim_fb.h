// boardsim's display commands: the framebuffer as a PNG file, once or after
// every pan, and the display options of "boardsim create".
#pragma once
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

extern const char kFbCommandsUsage[];
extern const char kFbCreateUsage[];

// Result of FbCommand for a command that is not one of these.
constexpr int kNotAnFbCommand = -1;

// Runs "fb show FILE.png" or "fb watch FILE.png". Returns the exit status,
// 2 for a malformed command, or kNotAnFbCommand.
int FbCommand(Board& board, const std::string& command, const std::vector<std::string>& args);

// Takes one display option of "boardsim create" at args[*i] (moving *i past
// its values): --fb-bpp 16|24|32, --fb-line BYTES, --fb-offset X Y,
// --no-font. Returns false when args[*i] is not one of them or is malformed.
bool ParseFbCreateOption(const std::vector<std::string>& args, size_t* i, BoardOptions* options);

}  // namespace bb::sim
