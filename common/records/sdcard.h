// SD card records: the size block that CORREX_INFO carries for the first
// card, and the status report that corvad's SD driver posts.
#pragma once
#include <cstddef>
#include <cstdint>

struct SD_INFO {
  int32_t size;         // MB
  int32_t clusterSize;  // KB
  int32_t freeSize;     // MB
};
static_assert(sizeof(SD_INFO) == 12, "SD_INFO crosses programs inside CORREX_INFO");
static_assert(offsetof(SD_INFO, clusterSize) == 4);
static_assert(offsetof(SD_INFO, freeSize) == 8);

struct SDCARD_MASSAGE {
  int32_t sd1Status;
  int32_t sd1Size;      // MB
  int32_t sd2Status;
  int32_t sd2Size;
};
static_assert(sizeof(SDCARD_MASSAGE) == 16, "SDCARD_MASSAGE is a fixed record");
static_assert(offsetof(SDCARD_MASSAGE, sd1Size) == 4);
static_assert(offsetof(SDCARD_MASSAGE, sd2Status) == 8);
static_assert(offsetof(SDCARD_MASSAGE, sd2Size) == 12);
