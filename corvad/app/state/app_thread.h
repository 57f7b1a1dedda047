// The state machine AppThread: one loop on the daemon's main thread that
// takes the in-process messages (type 100) one at a time, in the order they
// were posted, and hands each to the handler of its id; timer expiries
// arrive as APP_MSG_ID_UI_TIMER and go to the handler of their timer.
//
// A handler returns 0 to go back to the loop, or 1 after it has filled the
// POWER_OFF request with which AppThread then ends. Handlers never free a
// payload: the loop frees every block after the handler returns (and for
// dropped and unknown ids). A handler that needs the payload copies it out
// with AppUiTakeRecord or AppUiTakeText.
#pragma once
#include <cstddef>

#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "records/power_off.h"

using APP_UI_HANDLER = int (*)(const SYSTEM_MESSAGE& msg, POWER_OFF* request);
using APP_TIMER_HANDLER = int (*)(int timerId, POWER_OFF* request);

// Runs the state machine until a handler leaves; returns its request.
POWER_OFF AppThread();

// The pieces of AppThread, for the tests and for the shell:
// the thread's start (history, the three timers of every run).
void AppThreadBegin();
// Handles one message as the loop does (the payload is freed here unless
// the message was held). Returns 1 when *request was filled and the
// thread must end.
int AppThreadDispatch(const SYSTEM_MESSAGE& msg, POWER_OFF* request);
// Handles everything that is queued now, without waiting, and re-posts the
// held messages that are due. Returns 1 as soon as a handler leaves.
int AppThreadRunPending(POWER_OFF* request);

// Names as the log prints them; nullptr for an id without a name.
const char* AppUiMsgName(int id);
const char* AppTimerName(int timerId);
// Whether the loop has a handler for id (dropped and unknown ids: false).
bool AppUiHasHandler(int id);

// A message that cannot be handled yet (a start report that comes before
// the settings are applied): the loop keeps it, payload and all, and posts
// it again after APP_REPOST_DELAY_MS, so the loop waits on other messages in
// between instead of spinning on it. Only the handler of msg may hold it.
constexpr int APP_REPOST_DELAY_MS = 100;
void AppUiHoldMessage(const SYSTEM_MESSAGE& msg);
// Messages held and not yet posted again.
int AppUiHeldCount();
// Drops the held messages (their payloads freed), for a new run.
void AppUiHeldClear();

// Payload copies. Both are bounded by the target's size and by the
// message's own length (parameter 2), and never read more than the 800
// bytes a message payload may have.
// Copies a fixed record: true only when the block is there and carries at
// least size bytes; the target is left untouched otherwise.
bool AppUiTakeRecord(const SYSTEM_MESSAGE& msg, void* target, size_t size);
// Copies a text (a path) into buf of size bytes (size > 0): at most
// size - 1 characters, ending at the first NUL, always terminated. A
// missing block or a length of 0 or less gives the empty text. Returns the
// text's length.
size_t AppUiTakeText(const SYSTEM_MESSAGE& msg, char* buf, size_t size);

// The handler of a later part of the application that is not there yet:
// logs the message by name and does nothing else. A timer's expiry is
// logged at the default level only the first time (it repeats every
// period), later at the periodic level 4.
int AppUiNotThere(const SYSTEM_MESSAGE& msg);
int AppTimerNotThere(int timerId);

// Test time scale of the simulated board: with BB_SIM_TIME_SCALE=n (n from
// 2 to 1000) in the environment of a program on a simulated board, its
// timers and its elapsed-time clock run n times faster than real time. The
// device never reads it. Returns the scale in force (1 without one).
int AppSimTimeScaleStart();
