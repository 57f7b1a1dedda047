// The board's tools (see tools.cpp).
#pragma once
#include <string>

namespace bb::sim {

// True for the names of the tools the board's bin/ folder runs through the
// tool program.
bool IsBoardTool(const std::string& name);
// Runs the tool of that name with argv (argv[0] included); returns its exit
// status.
int RunBoardTool(const std::string& name, int argc, char** argv);

}  // namespace bb::sim
