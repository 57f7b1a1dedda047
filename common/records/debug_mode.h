// The debug and log switches that corvis's debug-mode editor writes and
// corvad keeps (as the last 24 bytes of CORVAD_INFO) and applies.
#pragma once
#include <cstddef>
#include <cstdint>

// Lays out one-byte switches and a single 32-bit duration at fixed positions, and stops the build
// when one of them moves. The record carries no version or length, so writer and reader must agree
// on this layout beforehand.
struct DEBUG_MODE {
  uint8_t enable;
  uint8_t bootlog;
  uint8_t bootcount;
  uint8_t bootclear;
  uint8_t autoevent;
  // Bytes 5 to 7 bring autoduration to offset 8, a multiple of 4 as its type needs.
  uint8_t reserved5[3];
  int32_t autoduration;  // seconds
  uint8_t tempon;
  uint8_t ispdebug;
  uint8_t lcdon;
  uint8_t templog;
  uint8_t tempclear;
  uint8_t voltlog;
  uint8_t voltclear;
  uint8_t gpslog;
  uint8_t gpsclear;
  uint8_t reserved21[3];
};
// A change here also changes CORVAD_INFO, whose 376 bytes include these 24.
static_assert(sizeof(DEBUG_MODE) == 24, "DEBUG_MODE crosses programs");
static_assert(offsetof(DEBUG_MODE, enable) == 0);
static_assert(offsetof(DEBUG_MODE, bootlog) == 1);
static_assert(offsetof(DEBUG_MODE, bootcount) == 2);
static_assert(offsetof(DEBUG_MODE, bootclear) == 3);
static_assert(offsetof(DEBUG_MODE, autoevent) == 4);
static_assert(offsetof(DEBUG_MODE, autoduration) == 8);
static_assert(offsetof(DEBUG_MODE, tempon) == 12);
static_assert(offsetof(DEBUG_MODE, ispdebug) == 13);
static_assert(offsetof(DEBUG_MODE, lcdon) == 14);
static_assert(offsetof(DEBUG_MODE, templog) == 15);
static_assert(offsetof(DEBUG_MODE, tempclear) == 16);
static_assert(offsetof(DEBUG_MODE, voltlog) == 17);
static_assert(offsetof(DEBUG_MODE, voltclear) == 18);
static_assert(offsetof(DEBUG_MODE, gpslog) == 19);
static_assert(offsetof(DEBUG_MODE, gpsclear) == 20);
