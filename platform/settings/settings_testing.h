// Hooks for the store's tests; product code never calls them.
#pragma once
#include <string>

namespace bb::settings::testing {

// Forgets everything held in memory: defaults, no model, nothing loaded.
void Reset();

// Points of a file write at which a test may end the process, as a power
// cut would: the temporary file half written, written and flushed but not
// renamed, the replaced file kept as the previous copy but the new one not
// yet in place, renamed but the folder not flushed.
enum CrashPoint { kNoCrash = 0, kHalfWritten, kBeforeRename, kBetweenRenames, kAfterRename };
// The process ends with _exit(99) at that point of the next file write.
void CrashAt(CrashPoint point);

// Board paths of the copies (the internal one, the internal one before the
// last save, the card's) and of the lock file.
std::string InternalPath();
std::string PreviousPath();
std::string CardPath();
std::string LockPath();

}  // namespace bb::settings::testing
