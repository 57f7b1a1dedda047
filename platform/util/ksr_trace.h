// Trace of the utility library: printf-style lines per named module, each
// with its own level, for the player and media layers and the bench tools.
//
// Levels come from a text such as "*:1,player:3" (normally the KSR_TRACE
// variable): "*" sets every module's level, a name sets that module's, and
// a later item wins over an earlier one. A line at level L prints when L is
// not above its module's level, so level 0 prints unless a module is set
// below 0, and a line at level -1 always prints. A module nobody named has
// level 0. Lines go through the log core ("[module] " prefix, one write a
// line), so they never interleave with the programs' own log lines.
#pragma once

// Starts the trace with every level at 0. flags is reserved (0). Returns 0.
int KSR_TraceInit(int flags);
// Applies a level text. Returns 0, or -1 when an item was malformed (the
// well-formed items are applied).
int KSR_TraceSetLevels(const char* spec);
// Applies the KSR_TRACE variable, or fallback when it is unset or empty
// (nullptr: nothing). Returns what KSR_TraceSetLevels returns.
int KSR_TraceSetFromEnv(const char* fallback);
// The level in force for module.
int KSR_TraceLevel(const char* module);
bool KSR_TraceOn(const char* module, int level);
void KSR_Trace(const char* module, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Ends the trace: the levels go back to 0.
void KSR_TraceEnd();

// Skips the arguments when the line would not print.
#define KSR_TRACE(module, level, ...)                                \
  do {                                                               \
    if (KSR_TraceOn((module), (level))) KSR_Trace((module), (level), __VA_ARGS__); \
  } while (0)
