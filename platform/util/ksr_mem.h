// Allocator of the utility library, for the player and the bench tools.
// Blocks come back zeroed; the blocks and bytes in use are counted, so a
// program can report what it still holds.
#pragma once
#include <cstddef>

// nullptr when the memory cannot be had (size 0 gives a block of its own).
void* KSR_MemAlloc(size_t size);
// nullptr does nothing.
void KSR_MemFree(void* ptr);
// Blocks and bytes (as asked for) in use in this process.
void KSR_MemUsage(size_t* blocks, size_t* bytes);
