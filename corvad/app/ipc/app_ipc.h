// The interface thread of queue 1000: corvad's receiver of the messages
// that corvis, correx and corlink send it. Nearly every message is logged
// by name and posted to the state machine as its in-process message; the
// recorder's reports first overwrite corvad's copy of CORREX_INFO; stream
// descriptions are kept; the phone app's questions that correx's HTTP
// thread waits on are answered in place on queue 7000.
#pragma once
#include <atomic>

#include "ipc/ipc_message.h"

// The thread body: receives queue 1000 while *run (a std::atomic<int>) is
// not 0, and comes back within a receive's wait once it is cleared.
void* IPCAppInterfaceThread(void* run);

// Handles one received message as the thread does (the message's length is
// clamped to its data area and the bytes past it are zeroed first).
void AppIpcHandleMessage(const IPC_MESSAGE& msg);
