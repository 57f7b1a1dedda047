/*
 * Takes blocks from calloc, asking for one byte when size is zero.
 */
#include "mem/bb_mem.h"

#include <cstdlib>

void* bbMemAlloc(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

void bbMemFree(void* ptr) { std::free(ptr); }
