/*
 * Passes a reported file time through a chain of checks and sets the system clock only when all of
 * them pass. A message of the right length has its time logged first, so the log shows it even
 * when the clock is then kept. The reset reading, the year range and the calendar fields are
 * tested next, and a failure at any of these returns before the clock is set, the reset cleared or
 * the timer started.
 */
#include "app/ipc/app_ipc_clock.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/devices/app_devices.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "drivers/clock_window.h"
#include "records/wire_time.h"
#include "timer/timer.h"

namespace {

const char kAtLine[] = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n";
static_assert(sizeof kAtLine == 76 + 2, "a line of 76 at-signs");

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month counts from 0 and indexes the table unchecked, so ValidFields tests it first. Month 1
// gives 29 for 2024 and 28 for 2023.
int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && LeapYear(year) ? 29 : kDays[month];
}

// The fields of a broken-down time that the recorder may have filled with
// anything: each must name a real moment (a leap second is accepted).
bool ValidFields(const WIRE_TM& w, int64_t year) {
  if (w.tm_mon < 0 || w.tm_mon > 11) return false;
  if (w.tm_mday < 1 || w.tm_mday > DaysInMonth(year, w.tm_mon)) return false;
  if (w.tm_hour < 0 || w.tm_hour > 23) return false;
  if (w.tm_min < 0 || w.tm_min > 59) return false;
  return w.tm_sec >= 0 && w.tm_sec <= 60;
}

void LogSkip(const char* why) {
  AppDebug(0, "%s", kAtLine);
  AppDebug(0, "Encoder detect latest time. but corvad skip it.\n");
  AppDebug(0, "%s", why);
  AppDebug(0, "%s", kAtLine);
}

}  // namespace

void AppIpcClockRestore(const IPC_MESSAGE& msg) {
  APP_DEVICES dev = AppDevices();
  bool rtc = dev.rtcExists();
  // Without a real-time clock the reading stays 0, and a reading of 0 or below ends in logging
  // only.
  int reset = rtc ? dev.rtcCheckReset() : 0;
  AppDebug(0, "app ipc msg : IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE(RTC reset:%d)\n", reset);
  if (msg.length != sizeof(WIRE_TM)) {
    AppDebug(-1, "app ipc msg : IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE: %u bytes, not a %zu-byte time; ignored\n",
             msg.length, sizeof(WIRE_TM));
    return;
  }
  WIRE_TM w;
  std::memcpy(&w, msg.data, sizeof w);
  // 64-bit sums: the words come from another program and may be anything.
  int64_t year = static_cast<int64_t>(w.tm_year) + 1900;
  if (w.tm_year == 0) {
    AppDebug(0, "Last File Time : NONE. Empty SD\n");
  } else {
    AppDebug(0, "Last File Time : %04lld/%02lld/%02d - %02d:%02d:%02d\n", static_cast<long long>(year),
             static_cast<long long>(w.tm_mon) + 1, w.tm_mday, w.tm_hour, w.tm_min, w.tm_sec);
  }
  if (!rtc || reset <= 0) return;

  if (year < kClockYearFirst || year > kClockYearLast) {
    char why[96];
    std::snprintf(why, sizeof why, "Year(%lld) is out of range(%d~%d)\n", static_cast<long long>(year),
                  kClockYearFirst, kClockYearLast);
    LogSkip(why);
    return;
  }
  if (!ValidFields(w, year)) {
    char why[128];
    std::snprintf(why, sizeof why, "Time(%lld/%lld/%d - %d:%d:%d) is not a time\n", static_cast<long long>(year),
                  static_cast<long long>(w.tm_mon) + 1, w.tm_mday, w.tm_hour, w.tm_min, w.tm_sec);
    LogSkip(why);
    return;
  }

  // A minute later, carried through minutes, hours, days, months and years.
  std::tm t{};
  t.tm_year = w.tm_year;
  t.tm_mon = w.tm_mon;
  t.tm_mday = w.tm_mday;
  t.tm_hour = w.tm_hour;
  t.tm_min = w.tm_min;
  t.tm_sec = w.tm_sec;
  // Both conversions work in UTC, so no time zone shifts the fields. 2023/12/31 23:59:30 becomes
  // 2024/01/01 00:00:30, and an accepted second of 60 is normalised: 23:59:60 becomes 00:01:00 the
  // next day.
  time_t later = timegm(&t) + 60;
  std::tm adjusted{};
  gmtime_r(&later, &adjusted);
  AppDebug(0, "New Adjust Time : %04d/%02d/%02d - %02d:%02d:%02d\n", adjusted.tm_year + 1900, adjusted.tm_mon + 1,
           adjusted.tm_mday, adjusted.tm_hour, adjusted.tm_min, adjusted.tm_sec);
  dev.rtcSetSystemTime(&adjusted, 1);
  // Reached only once a time was handed over; a rejected report skips it, so a later one can still
  // set the clock.
  dev.rtcClearReset();
  StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
}
