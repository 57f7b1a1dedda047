/*
 * Steps a broken-down time one field at a time, each field wrapping within its own range without
 * carrying into the next. Every step reports the fields it touched as a bit mask, and year and
 * month steps also pull the day back into the month. Nothing is kept between calls: the caller
 * owns the time.
 */
#include "settings/setting_time.h"

namespace {

constexpr int kFirstYear = 2020, kLastYear = 2030;

int Bit(int field) { return 1 << (field - kTimeYearField); }

// Meant for steps of 1: an overshoot lands on the opposite end, whatever its size. Minute 59 up
// gives 0 and the hour stays.
int Wrap(int value, int step, int first, int last) {
  value += step;
  if (value > last) return first;
  if (value < first) return last;
  return value;
}

bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A year or month change keeps the date in its month.
int ClampDay(struct tm* t) {
  const int last = SettingDaysInMonth(t->tm_year + 1900, t->tm_mon);
  if (t->tm_mday <= last) return 0;
  t->tm_mday = last;
  return Bit(kTimeDayField);
}

}  // namespace

int SettingDaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; a month outside 0-11 counts as 31 days.
  if (month < 0 || month > 11) return 31;
  return month == 1 && Leap(year) ? 29 : kDays[month];
}

struct tm SettingTimeFromClock(time_t now) {
  struct tm t = {};
  gmtime_r(&now, &t);
  if (t.tm_year + 1900 < 2010) {
    t = {};
    t.tm_year = 2015 - 1900, t.tm_mon = 0, t.tm_mday = 1, t.tm_hour = 12;
  }
  t.tm_sec = 0;
  return t;
}

int SettingTimeStep(struct tm* t, int button) {
  int year = t->tm_year + 1900;
  switch (button) {
    case 1126:  // year down; a year before 2021 goes round to 2030
      year = year > kFirstYear ? year - 1 : kLastYear;
      t->tm_year = year - 1900;
      return Bit(kTimeYearField) | ClampDay(t);
    case 1127:  // year up; 2030 and later go round to 2020
      year = year < kLastYear ? year + 1 : kFirstYear;
      t->tm_year = year - 1900;
      return Bit(kTimeYearField) | ClampDay(t);
    case 1128:
    case 1129:
      t->tm_mon = Wrap(t->tm_mon, button == 1129 ? 1 : -1, 0, 11);
      return Bit(kTimeMonthField) | ClampDay(t);
    case 1130:
    case 1131:
      // The upper end follows the edited month, so day down from 1 February 2024 gives 29.
      t->tm_mday = Wrap(t->tm_mday, button == 1131 ? 1 : -1, 1, SettingDaysInMonth(year, t->tm_mon));
      return Bit(kTimeDayField);
    case 1132:
    case 1133:
      t->tm_hour = Wrap(t->tm_hour, button == 1133 ? 1 : -1, 0, 23);
      return Bit(kTimeHourField);
    case 1134:
    case 1135:
      t->tm_min = Wrap(t->tm_min, button == 1135 ? 1 : -1, 0, 59);
      return Bit(kTimeMinuteField);
    default:
      return 0;
  }
}
