// Test hook of the simulated back end: tests run many cases in one process
// (when the binary is run by hand) and give each its own board root.
#pragma once
#include <string>

namespace bb::board::testing {

// Points this process, and the programs it starts, at another board root
// (sets BB_SIM_ROOT too). Call it only while no other thread uses the seam.
void SetRoot(const std::string& root);

}  // namespace bb::board::testing
