// The clock restore from the newest recording's time: when the real-time
// clock lost its time, the recorder's report of the newest file on the card
// (message 1114) sets the clock to that time plus a minute.
#pragma once
#include "ipc/ipc_message.h"

// Years a time source may set the clock to. Earlier years mean a clock or
// a card that never had a real time; the upper end only keeps out garbage.
constexpr int APP_CLOCK_YEAR_MIN = 2020;
constexpr int APP_CLOCK_YEAR_MAX = 2099;

// Handles one 1114 message (its data is the time as WIRE_TM).
void AppIpcClockRestore(const IPC_MESSAGE& msg);
