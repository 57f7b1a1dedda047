// Date and time records that cross programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// A broken-down time as it travels between programs: the eleven 32-bit
// words of the device's struct tm. A struct tm never crosses a process
// here (it is 56 bytes with a pointer on a 64-bit host); convert with the
// helpers below at each end.
struct WIRE_TM {
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;    // 0-11
  int32_t tm_year;   // years since 1900
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
  int32_t tm_gmtoff; // offset from UTC in seconds
  int32_t tm_zone;   // the sender's zone-name pointer; meaningless here, sent as 0
};
static_assert(sizeof(WIRE_TM) == 44, "WIRE_TM crosses programs");
static_assert(offsetof(WIRE_TM, tm_sec) == 0);
static_assert(offsetof(WIRE_TM, tm_mday) == 12);
static_assert(offsetof(WIRE_TM, tm_mon) == 16);
static_assert(offsetof(WIRE_TM, tm_year) == 20);
static_assert(offsetof(WIRE_TM, tm_zone) == 40);
#if UINTPTR_MAX == UINT32_MAX
// On the device (32 bits) a struct tm is itself these eleven words.
static_assert(sizeof(std::tm) == 44, "the device's struct tm is 44 bytes");
static_assert(offsetof(std::tm, tm_year) == offsetof(WIRE_TM, tm_year));
static_assert(offsetof(std::tm, tm_gmtoff) == offsetof(WIRE_TM, tm_gmtoff));
static_assert(offsetof(std::tm, tm_zone) == offsetof(WIRE_TM, tm_zone));
#endif

inline WIRE_TM WireTmFromTm(const std::tm& t) {
  WIRE_TM w{};
  w.tm_sec = t.tm_sec;
  w.tm_min = t.tm_min;
  w.tm_hour = t.tm_hour;
  w.tm_mday = t.tm_mday;
  w.tm_mon = t.tm_mon;
  w.tm_year = t.tm_year;
  w.tm_wday = t.tm_wday;
  w.tm_yday = t.tm_yday;
  w.tm_isdst = t.tm_isdst;
  w.tm_gmtoff = static_cast<int32_t>(t.tm_gmtoff);
  w.tm_zone = 0;
  return w;
}

inline std::tm WireTmToTm(const WIRE_TM& w) {
  std::tm t{};
  t.tm_sec = w.tm_sec;
  t.tm_min = w.tm_min;
  t.tm_hour = w.tm_hour;
  t.tm_mday = w.tm_mday;
  t.tm_mon = w.tm_mon;
  t.tm_year = w.tm_year;
  t.tm_wday = w.tm_wday;
  t.tm_yday = w.tm_yday;
  t.tm_isdst = w.tm_isdst;
  t.tm_gmtoff = w.tm_gmtoff;
  t.tm_zone = nullptr;
  return t;
}

// corvad's compact date and time (month 1-12, full year).
struct BB_TM {
  int32_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t pad[3];
};
static_assert(sizeof(BB_TM) == 12, "BB_TM crosses programs inside CORVAD_INFO");
static_assert(offsetof(BB_TM, year) == 0);
static_assert(offsetof(BB_TM, month) == 4);
static_assert(offsetof(BB_TM, second) == 8);
