// The signal handling of corvis. The handler only records: it prints what
// came in one write each (no stdio), and for a crash the call stack. The
// main thread does the rest between two control messages: after SIGTERM the
// clean end (threads joined, screens deleted, exit status 1); after a crash
// signal it reports the signal to corvad (1137) and ends the process with
// status 1 at once, joining nothing, since the crashed thread may be one of
// those a clean end would wait for. A thread that cannot go on (a fault,
// an abort) waits in the handler for that end, and ends the process itself
// when it does not come within a few seconds. SIGINT is only printed.
#pragma once

// Installs GuiSignalHandler for SIGKILL (the system refuses it), SIGINT,
// SIGTERM, SIGABRT and SIGSEGV, in that order. Call on the main thread.
void GuiSignalInstall();
// The signal that asks for the clean end, or 0.
int GuiSignalEndRequested();
// The first crash signal, or 0.
int GuiSignalCrashed();
// The crash report and the end (main thread): 1137 with sig to corvad,
// _exit(1).
[[noreturn]] void GuiSignalCrashEnd(int sig);
