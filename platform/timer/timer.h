// Timer and clock service. A program names one set of periodic timers and
// one callback; the callback is called with the timer id from the service's
// own thread. A timer fires every period until killed; starting a running
// timer again restarts it with the new period.
//
// The monotonic clock is real; wall-clock reads and sets go through the
// board (a simulated board keeps its own wall clock). Unit tests install a
// manual clock (timer_testing.h) and drive the timers by advancing it.
#pragma once
#include <cstdint>
#include <ctime>

typedef void (*TIMER_CALLBACK)(int timerId);

// count timers with ids 0..count-1. Returns 1 on success.
int TimerInit(const char* name, int count, TIMER_CALLBACK callback);
int StartTimer(int id, int periodMs);
int KillTimer(int id);
int KillAllTimer();
// 0 when the timer is not running.
int IsTimerStart(int id);
int TimerDestroy();

// Milliseconds since a fixed origin; never goes back.
uint64_t Clock_GetSystemElapseMSEC();
uint64_t Clock_GetSystemElapseSEC();
// The board's wall clock in seconds since the epoch.
time_t Clock_GetSystemTime();
// The board's local date and time. Returns 0 on success.
int Clock_GetSystemTimeTM(struct tm* out);
// Sets the board's wall clock (never the host's). Returns 0 on success.
int Clock_SetSystemTime(time_t seconds);
