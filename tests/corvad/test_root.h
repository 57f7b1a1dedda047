// Every test process runs on a board root of its own: a temporary folder
// named by BB_SIM_ROOT before the board is first used (ctest runs each case
// as its own process). Reset gives the root its start layout again.
#pragma once
#include <string>

namespace corvad_test {

const std::string& Root();
// Empties the root and lays out the card (mnt/mmc/CONFIG), mnt/userdata
// and tmp.
void ResetRoot();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

}  // namespace corvad_test
