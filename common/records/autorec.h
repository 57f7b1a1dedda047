// The automatic record-change test script that corvad reads from the SD
// card and hands to correx, which replays it step by step.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int AUTO_REC_CHANGE_MAX_ENTRIES = 10;

struct AUTO_REC_CHANGE_ENTRY {
  char name[8];          // "INF", "EVT", "MAN", "MOT", "PRK"; at most 7 characters
  uint32_t duration;     // seconds
};
static_assert(sizeof(AUTO_REC_CHANGE_ENTRY) == 12);

struct AUTO_REC_CHANGE_INFO {
  uint32_t count;        // 2 to 10
  uint32_t index;        // current entry, 0 when sent
  AUTO_REC_CHANGE_ENTRY entries[AUTO_REC_CHANGE_MAX_ENTRIES];  // zero beyond count
};
static_assert(sizeof(AUTO_REC_CHANGE_INFO) == 128, "AUTO_REC_CHANGE_INFO crosses programs");
static_assert(offsetof(AUTO_REC_CHANGE_INFO, index) == 4);
static_assert(offsetof(AUTO_REC_CHANGE_INFO, entries) == 8);
static_assert(offsetof(AUTO_REC_CHANGE_INFO, entries[1]) == 20);
