// Allocator for message payloads, names and buffers. Blocks come back
// zeroed; bbMemFree(nullptr) does nothing.
#pragma once
#include <cstddef>

void* bbMemAlloc(size_t size);
void bbMemFree(void* ptr);
