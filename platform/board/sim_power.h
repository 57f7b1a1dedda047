// A simulated board's suspend to RAM, shared by the seam (the write that
// suspends) and the harness (which tells a suspended board and wakes it).
//
// /sys/power/state is a FIFO on a simulated board: the write of "mem"
// blocks until the harness reads it, as the kernel's write returns only
// after the board has resumed. While a program waits in that write,
// <root>/sim/suspend holds its pid and the text it writes.
#pragma once
#include <string>

namespace bb::board::sim {

constexpr const char* kPowerStateNode = "/sys/power/state";

// The seam's hooks around a write to the power state's FIFO.
void SuspendBegins(const std::string& root, const std::string& text);
void SuspendEnds(const std::string& root);

// The pid of the program suspended in the power-state write, or 0 (none,
// or a program that has ended since).
int SuspendedPid(const std::string& root);

}  // namespace bb::board::sim
