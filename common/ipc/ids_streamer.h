// Message ids of queue 8000, received by correx's streaming thread.
#pragma once
#include <cstdint>

#include "ipc/ipc_msg_name.h"

// Expanding this list into enumerators and again into id and name pairs keeps the two in step. The
// lookup halves the table by id, so 8002 is found at the first probe and 8005 ends in nullptr.
#define BB_IPC_STREAMER_IDS(X) \
  X(IPC_MSG_ID_STREAMER_STARTLIVE, 8000) \
  X(IPC_MSG_ID_STREAMER_STOPLIVE, 8001) \
  X(IPC_MSG_ID_STREAMER_STARTVOD, 8002) \
  X(IPC_MSG_ID_STREAMER_STOPVOD, 8003) \
  X(IPC_MSG_ID_STREAMER_CHANGEVODTRACK, 8004)

enum IPC_MSG_ID_STREAMER : uint32_t { BB_IPC_STREAMER_IDS(BB_IPC_ENUM_ENTRY) };

inline constexpr IPC_MSG_NAME kIpcStreamerMsgNames[] = {BB_IPC_STREAMER_IDS(BB_IPC_NAME_ENTRY)};
static_assert(IpcMsgNamesSorted(kIpcStreamerMsgNames), "queue 8000 ids sorted and unique");

constexpr const char* IpcStreamerMsgName(uint32_t id) { return IpcMsgNameIn(kIpcStreamerMsgNames, id); }
