// Timer and clock service. A program names one set of periodic timers and
// one callback; the callback is called with the timer id from the service's
// own thread. A timer fires every period until killed; starting a running
// timer again restarts it with the new period.
//
// Guarantees the callers rely on:
// - Expiries are dispatched one at a time, earliest deadline first (equal
//   deadlines: lower id first). A timer that fell behind (a slow callback)
//   fires once and then runs on a period from now; it does not burst.
// - Once KillTimer(id) or KillAllTimer() has returned, the callback is not
//   running for that timer and is not called for it again until it is
//   started again. Called from another thread while that timer's expiry is
//   being dispatched, the kill waits for that callback to return (so never
//   kill while holding a lock the callback takes); called from inside the
//   callback it returns at once. A kill wins over a restart the running
//   callback makes of the same timer.
// - Inside the callback every call of this service may be made (start, kill,
//   destroy).
//
// The monotonic clock is real; wall-clock reads and sets go through the
// board (a simulated board keeps its own wall clock). Unit tests install a
// manual clock (timer_testing.h) and drive the timers by advancing it.
#pragma once
#include <cstdint>
#include <ctime>

typedef void (*TIMER_CALLBACK)(int timerId);

// count timers with ids 0..count-1. Returns 1 on success, 0 when the service
// is already running, count is not positive or callback is null.
int TimerInit(const char* name, int count, TIMER_CALLBACK callback);
// Starts (or restarts) timer id to fire every periodMs > 0 from now.
// Returns 1 on success, 0 for an unknown id, a bad period or no service.
int StartTimer(int id, int periodMs);
// Returns 1 on success (also when the timer was not running), 0 for an
// unknown id or no service.
int KillTimer(int id);
int KillAllTimer();
// 0 when the timer is not running (or the id is unknown), 1 when it is.
int IsTimerStart(int id);
// Stops every timer and ends the service thread. Returns 1, or 0 when no
// service was running. TimerInit may be called again afterwards.
int TimerDestroy();

// Milliseconds since a fixed origin shared by all programs of the machine;
// never goes back.
uint64_t Clock_GetSystemElapseMSEC();
uint64_t Clock_GetSystemElapseSEC();
// The board's wall clock in seconds since the epoch.
time_t Clock_GetSystemTime();
// The board's local date and time. Returns 0 on success.
int Clock_GetSystemTimeTM(struct tm* out);
// Sets the board's wall clock (never the host's). Returns 0 on success.
int Clock_SetSystemTime(time_t seconds);

// Test time scale of the simulated board: with BB_SIM_TIME_SCALE=n (n from
// 2 to 1000) in the environment of a program on a simulated board, its
// timers and its elapsed-time clock run n times faster than real time, on a
// manual clock that a thread of the service moves (so no test may install
// its own). The device never reads it. The first call starts it; returns
// the scale in force (1 without one).
int TimerSimTimeScaleStart();
