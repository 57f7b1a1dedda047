// The years a clock source may carry and still be believed: the clock chip
// at start, the phone app, the SD time file, GPS and the newest recording's
// time. The chips hold a two-digit year of the 2000s, so the window ends in
// 2099; a narrower end would make the device throw away a good time, and
// reset its clock at every start, once that year had passed.
#pragma once

constexpr int kClockYearFirst = 2020;
constexpr int kClockYearLast = 2099;

inline bool ClockYearBelievable(int year) { return year >= kClockYearFirst && year <= kClockYearLast; }
