// corvis's in-process messages: the two types of the in-process queue, the
// main thread's control ids, the ids of the requests and events
// (gui_request_ids.def), the timers (gui_timer_ids.def), and the event
// records the screens' handlers receive.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ipc/ipc_msg_name.h"

// SYSTEM_MESSAGE types: the main thread's control messages and the
// requests of the request thread.
constexpr int32_t GUI_MSG_TYPE_SYSTEM = 100;
constexpr int32_t GUI_MSG_TYPE_UI = 200;

enum GUI_MSG_ID_SYSTEM : int32_t {
  GUI_MSG_ID_SYSTEM_EXIT = 101,
  GUI_MSG_ID_SYSTEM_RESET = 102,
  GUI_MSG_ID_SYSTEM_POWER_OFF = 103,
};

#define GUI_REQ(id, NAME, queue, message, payload, level, suffix) NAME = id,
#define GUI_REQ_SETTING(id, NAME, message, getter) NAME = id,
#define GUI_REQ_IGNORED(id)
#define GUI_EVENT(id, NAME) NAME = id,
enum GUI_MSG_ID_UI : int32_t {
#include "ipc/gui_request_ids.def"
};
#undef GUI_REQ
#undef GUI_REQ_SETTING
#undef GUI_REQ_IGNORED
#undef GUI_EVENT

#define GUI_TIMER(id, NAME) NAME = id,
#define GUI_TIMER_UNNAMED(id)
enum GUI_TIMER_ID : int32_t {
#include "ipc/gui_timer_ids.def"
};
#undef GUI_TIMER
#undef GUI_TIMER_UNNAMED

// Timers the program registers with the timer service.
constexpr int kGuiTimerCount = 54;

// The log name of a request or event id, or nullptr when it has none.
const char* GuiMsgName(int32_t id);
// The name of a timer, or nullptr for one without a name.
const char* GuiTimerName(int32_t id);

// A user event: an id and four parameter words (onUserEvent).
struct USER_MESSAGE {
  int32_t eventId;
  int32_t param[4];
};
static_assert(sizeof(USER_MESSAGE) == 20);

// A pointer event (onMouseEvent, CWindowBase::onMouseEvent): 211 down,
// 212 up, 214 and 215 gestures; the last six words are 0 for touches and
// carry a gesture's data.
struct MOUSE_MESSAGE {
  int32_t eventId;
  int32_t x;
  int32_t y;
  int32_t pressTimeMs;
  int32_t words[6];
};
static_assert(sizeof(MOUSE_MESSAGE) == 40);
static_assert(offsetof(MOUSE_MESSAGE, words) == 16);

// A key event (onKeyEvent): 223 down, 224 up, and the key's bits.
struct KEY_MESSAGE {
  int32_t eventId;
  int32_t key;
};
static_assert(sizeof(KEY_MESSAGE) == 8);

// A timer expiry (onTimerEvent).
struct TIMER_MESSAGE {
  int32_t timerId;
};
