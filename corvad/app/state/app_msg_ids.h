// In-process message types, the ids of the state machine's messages and
// the ids of its timers. The lists themselves are app_thread_ids.def and
// app_timer_ids.def.
#pragma once

constexpr int APP_MSG_TYPE_UI = 100;     // handled by AppThread
constexpr int APP_MSG_TYPE_ADAS = 1000;  // driver-assistance posts

// Ids AppThread dispatches by table: 101 to 1013.
constexpr int APP_MSG_ID_FIRST = 101;
constexpr int APP_MSG_ID_LAST = 1013;

#define APP_UI(id, NAME, Handler, payload) NAME = id,
#define APP_UI_DROP(id)
#define APP_UI_DROP_NAMED(id, NAME) NAME = id,
enum APP_MSG_ID : int {
#include "app/state/app_thread_ids.def"
};
#undef APP_UI
#undef APP_UI_DROP
#undef APP_UI_DROP_NAMED

// Posted to the state machine but without a handler there (logged as
// unknown), and the driver-assistance posts of type 1000, which the state
// machine does not receive.
constexpr int APP_MSG_ID_UI_ENCODING_FILEMAN_REINIT_DONE = 408;
constexpr int APP_MSG_ID_ADAS_ENCODING_UPDATE = 1001;
constexpr int APP_MSG_ID_ADAS_DECODING_START = 1003;
constexpr int APP_MSG_ID_ADAS_DECODING_STOP = 1004;

// Timers of the application (ids 0-40); APP_MSG_ID_UI_TIMER carries the id
// as parameter 1.
constexpr int APP_TIMER_COUNT = 41;

#define APP_TIMER(id, NAME, Handler) NAME = id,
#define APP_TIMER_DROP(id)
#define APP_TIMER_DROP_NAMED(id, NAME) NAME = id,
#define APP_TIMER_UNUSED(id)
enum APP_TIMER_ID : int {
#include "app/state/app_timer_ids.def"
};
#undef APP_TIMER
#undef APP_TIMER_DROP
#undef APP_TIMER_DROP_NAMED
#undef APP_TIMER_UNUSED

// The timers of the SD card's test files, which the recorder watchdogs and
// an encoder error stop in encoder test mode.
inline constexpr int kTestTimers[] = {APP_TIMER_ID_AUTO_EVENT,       APP_TIMER_ID_RANDOM_EVENT,
                                      APP_TIMER_ID_AUTO_PARK_CHANGE, APP_TIMER_ID_AUTO_START_STOP,
                                      APP_TIMER_ID_AUTO_RESTART,     APP_TIMER_ID_AUTO_CHANNEL_CHANGE,
                                      APP_TIMER_ID_AUTO_RESET,       APP_TIMER_ID_AUTO_TOUCH};

// The clock's four-hourly adjustment period.
constexpr int APP_TIMER_TIME_ADJUST_MS = 4 * 3600 * 1000;
