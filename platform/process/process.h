// Process helpers. They act only on processes of this board (those whose
// environment holds the same BB_SIM_ROOT as ours; on the device, every
// process) and never signal pid 0, -1, 1, the caller itself or a process of
// another board or of the host.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// The pid of a running process of that program name on this board, or -1.
// A process is that program when the base name of its argv[0] or its
// command name (/proc/<pid>/comm) is name. The calling process is never
// counted: a program asks whether another program runs. Zombies do not
// count.
int AppIsRunning(const char* name);
// Ends the program found by AppIsRunning; value -1 does nothing. The pid is
// checked again (still that program, still on this board) before anything
// is sent: SIGTERM, and SIGKILL when it has not ended within 3 s. Returns 1
// when it ended that process, 0 when there was nothing (allowed) to end.
int KillApp(const char* name, int value);
// Prints the calling thread's call stack to stderr (usable from a signal
// handler: no allocation, no stdio).
void API_PrintCallStack();

namespace bb::proc {

// Starts argv[0] (an absolute path) with argv, without a shell, in the
// background (the "name &" of a shell). The program is a grandchild that
// is not the caller's to wait for (nothing is left for waitpid), with the
// caller's environment, an empty signal mask and default signal actions.
// Returns once the program has been executed: its pid, or -1 when it could
// not be started.
pid_t Spawn(const std::vector<std::string>& argv);
// Runs argv (argv[0] an absolute path) to completion without a shell.
// Returns its exit status (0-255), 128+signal when it was killed, or -1
// when it could not be started.
int Run(const std::vector<std::string>& argv);

// KillApp with the grace between SIGTERM and SIGKILL in milliseconds.
int KillApp(const char* name, int value, int graceMs);

}  // namespace bb::proc
