// The seam between the programs and the board. On this machine only the
// simulated back end exists: it runs under a board root named by
// BB_SIM_ROOT and maps every board path below it, so nothing a program does
// through this module can reach the host's devices, mounts or clock.
#pragma once
#include <cstdint>
#include <string>

namespace bb::board {

// The board root (BB_SIM_ROOT). A process without one is ended with a
// message: the simulated back end never falls back to the host.
const std::string& Root();

// Maps a device path ("/mnt/mmc/INF/x.avi", "/sys/class/...", "/tmp/x")
// to the file that stands for it on this board.
std::string Path(const std::string& devicePath);

// Per-board runtime folder (queues, pid records), created owner-only.
std::string RuntimeDir();

// The board's wall clock in microseconds since the epoch: the host's clock
// plus an offset kept in the board root and shared by all its programs.
int64_t WallClockUs();
// Sets the board's wall clock (moves only the offset). Returns 0 on success.
int SetWallClockUs(int64_t us);

}  // namespace bb::board
