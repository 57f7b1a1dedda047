// Process helpers. They act only on processes of this board (those whose
// BB_SIM_ROOT is ours) and never signal pid 0, -1 or a process of another
// board or of the host.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// The pid of a running process of that program name on this board, or -1.
int AppIsRunning(const char* name);
// Ends the program found by AppIsRunning; value -1 does nothing.
int KillApp(const char* name, int value);
// Prints the calling thread's call stack to stderr (usable from a signal
// handler).
void API_PrintCallStack();

namespace bb::proc {

// Starts argv[0] with argv, without a shell, in the background (the
// "name &" of a shell). Returns the child's pid or -1.
pid_t Spawn(const std::vector<std::string>& argv);
// Runs argv to completion without a shell. Returns its exit status (0-255),
// 128+signal when it was killed, or -1 when it could not be started.
int Run(const std::vector<std::string>& argv);

}  // namespace bb::proc
