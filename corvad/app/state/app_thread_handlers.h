// Every handler of the state machine, declared from the two id lists: one
// function per message handler (ids that share a handler share the
// function) and one per timer. Each is defined once, by the part of the
// application it belongs to.
#pragma once
#include "ipc/ipc.h"
#include "records/power_off.h"

#define APP_UI(id, NAME, Handler, payload) int Handler(const SYSTEM_MESSAGE& msg, POWER_OFF* request);
#define APP_UI_DROP(id)
#define APP_UI_DROP_NAMED(id, NAME)
#include "app/state/app_thread_ids.def"
#undef APP_UI
#undef APP_UI_DROP
#undef APP_UI_DROP_NAMED

#define APP_TIMER(id, NAME, Handler) int Handler(int timerId, POWER_OFF* request);
#define APP_TIMER_DROP(id)
#define APP_TIMER_DROP_NAMED(id, NAME)
#define APP_TIMER_UNUSED(id)
#include "app/state/app_timer_ids.def"
#undef APP_TIMER
#undef APP_TIMER_DROP
#undef APP_TIMER_DROP_NAMED
#undef APP_TIMER_UNUSED
