// cormira's signals. SIGINT and SIGTERM (and SIGKILL, which no handler can
// see) only record the signal and wake the main loop through an event
// descriptor; the main loop prints it and sends itself the exit message.
// SIGSEGV, SIGBUS, SIGFPE and SIGILL print the signal and the call stack
// with write(2) and end the process by the same signal.
#pragma once

// Installs the handlers. Returns the descriptor the main loop polls, or -1.
int PlayerInstallSignals();
// The signal that woke the loop (0: none), taken once.
int PlayerTakeSignal();
// The lines of a signal: "Cormira Aborted by signal ..." and its own line.
void PlayerPrintSignal(int sig);
// From now on the seven signals are ignored.
void PlayerIgnoreSignals();
