// A fresh simulated board per test process, with a card mounted at
// /mnt/mmc. ctest runs every case in a process of its own, so each case gets
// its own board; it is made before the first board call and removed when
// the process ends.
#pragma once
#include <cstdint>
#include <string>

namespace correx_test {

// The board root of this process (BB_SIM_ROOT).
const std::string& BoardRoot();
// Host path of a board path.
std::string HostPath(const std::string& devicePath);
// Empties the card folders (/mnt/mmc, /mnt/mmc1) and puts a card of the
// given size (whole MB) in the first slot, mounted.
void ResetCard(uint64_t bytes);
// The card in the first slot changes its size.
void SetCardBytes(uint64_t bytes);
// The card's file system leaves /mnt/mmc (the empty mount point stays).
void UnmountCard();
// Writes a file of size bytes at a board path (folders made as needed).
void WriteFile(const std::string& devicePath, uint64_t size);
bool Exists(const std::string& devicePath);
void MakeDirs(const std::string& devicePath);

}  // namespace correx_test
