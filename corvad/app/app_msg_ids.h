// In-process message types and the ids the process shell posts itself.
#pragma once

constexpr int APP_MSG_TYPE_UI = 100;     // handled by AppThread
constexpr int APP_MSG_TYPE_ADAS = 1000;  // driver-assistance posts

constexpr int APP_MSG_ID_UI_TIMER = 223;  // parameter 1: the timer id

// Timers of the application (ids 0-40).
constexpr int APP_TIMER_COUNT = 41;
constexpr int APP_TIMER_INFO_UPDATE = 33;  // every second: AppInfoUpdate
constexpr int APP_TIMER_USAGE = 39;        // every 5 s: AppDisplayUsage
