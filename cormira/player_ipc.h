// cormira's process layer: the player status, the receive thread of queue
// 3000, the three timers, the play control and the reports to corvis on
// queue 2000. Every play control and status change runs on the receive
// thread (or, before it starts, on the main thread for the command line's
// request), so the status record needs no lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ipc/ipc.h"
#include "records/cormira.h"

// The in-process queue of the main loop and its exit message, whose first
// parameter is the report to send on the way out (0: none).
constexpr int PLAYER_SYSTEM_KEY = 54325432;
constexpr int PLAYER_MSG_TYPE_SYSTEM = 100;
constexpr int PLAYER_MSG_ID_SYSTEM_EXIT = 101;

// The timer set "Player".
enum PLAYER_TIMER_ID { PLAYER_TIMER_ID_PLAY = 0, PLAYER_TIMER_ID_FF = 1, PLAYER_TIMER_ID_REW = 2 };
constexpr int PLAYER_TIMER_COUNT = 3;

// The status record cleared with its version, the player wrapper started.
// exitMode 1: reports go to corvis and the process stays resident. Returns
// the wrapper's result (1 started).
int PlayerInit(int exitMode);
// Starts the receive thread. Returns 1, or 0 when it could not be made.
int PlayerCreateThread();
// Ends the receive thread, stops the play and shuts the wrapper down.
void PlayerDestroy();

// Plays a request (the command line's or a 3005). Returns 1 when it counts
// as started (report 2096), 0 when it failed (report 2102).
int PlayerPlay(const CORMIRA_INFO& request);
// Sends id to corvis with the whole status record.
void PlayerReport(uint32_t id);
// Sends id (with an optional payload) to the process's own queue 3000.
int PlayerVRCommand(uint32_t id, const void* data = nullptr, size_t length = 0);
// The timer service's callback: the timer id goes to queue 3000 as 3004.
void PlayerTimerCallback(int timerId);
// Handles one message of queue 3000.
void PlayerHandleMessage(const IPC_MESSAGE& msg);
// The exit message to the main loop.
int PlaySystemCommand(int id, int param);

// Present and not called in this edition.
int PlayerAppIPCCommand(uint32_t id, const void* data);
int PlayerVRParamCommand(uint32_t id, int32_t value);
const CORMIRA_INFO& GetPlayerInfo();
int PlayerKmsg(const char* text);
int WaitStartPlay(int timeMs);
void DeInit();
