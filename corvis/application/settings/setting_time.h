// The rules of the settings screen's date and time page, on a broken-down
// time in UTC (the board's wall clock): where the page starts, and what
// each of its ten buttons does to the time.
#pragma once
#include <ctime>

// The page's buttons: year, month, day, hour and minute, down then up.
constexpr int kTimeYearDown = 1126, kTimeMinuteUp = 1135;
// The value fields the page redraws.
constexpr int kTimeYearField = 1117, kTimeMonthField = 1118, kTimeDayField = 1119, kTimeHourField = 1120,
              kTimeMinuteField = 1121;

// Days of the month (0-11) in the year (the full year, 2024).
int SettingDaysInMonth(int year, int month);
// The time the page opens with: the clock's time with the seconds at 0,
// 2015-01-01 12:00 for a clock before 2010.
struct tm SettingTimeFromClock(time_t now);
// Applies one button; returns the fields to redraw as bits (1 << (field -
// kTimeYearField)), 0 for an id that is no button of the page. A year or
// month change lowers the day to the month's last day when it lay beyond.
int SettingTimeStep(struct tm* t, int button);
