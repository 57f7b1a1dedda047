// The clock restore from the newest recording's time: when the real-time
// clock lost its time, the recorder's report of the newest file on the card
// (message 1114) sets the clock to that time plus a minute.
#pragma once
// The accepted years are those of every clock source (clock_window.h).
#include "ipc/ipc_message.h"

// Handles one 1114 message (its data is the time as WIRE_TM).
void AppIpcClockRestore(const IPC_MESSAGE& msg);
