// A fresh simulated board root per test process. ctest runs every case in a
// process of its own, so each case gets its own root; the root is made
// before the first board call and removed when the process ends.
#pragma once
#include <cstdint>
#include <string>

namespace correx_test {

// The board root of this process (BB_SIM_ROOT).
const std::string& BoardRoot();
// Host path of a board path.
std::string HostPath(const std::string& devicePath);
// Empties the card folders (/mnt/mmc, /mnt/mmc1) and gives SD-1 a card of
// the given size.
void ResetCard(uint64_t bytes);
// Size the board reports for the card at /mnt/mmc (or /mnt/mmc1).
void SetCardBytes(const std::string& mount, uint64_t bytes);
// Writes a file of size bytes at a board path (folders made as needed).
void WriteFile(const std::string& devicePath, uint64_t size);
bool Exists(const std::string& devicePath);
void MakeDirs(const std::string& devicePath);

}  // namespace correx_test
