// Message ids of queue 9000, received by corlink's main loop.
#pragma once
#include <cstdint>

#include "ipc/ipc_msg_name.h"

// One list feeds both the enum and the name table, so an id added here reaches both. Ids must stay
// ascending, because the assertion below demands it and the lookup is a binary search.
#define BB_IPC_CORLINK_IDS(X) \
  X(IPC_MSG_ID_CORLINK_CONNECT_START, 9001) \
  X(IPC_MSG_ID_CORLINK_CONNECT_STOP, 9002) \
  X(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, 9003) \
  X(IPC_MSG_ID_CORLINK_EXIT, 9004)

enum IPC_MSG_ID_CORLINK : uint32_t { BB_IPC_CORLINK_IDS(BB_IPC_ENUM_ENTRY) };

inline constexpr IPC_MSG_NAME kIpcCorlinkMsgNames[] = {BB_IPC_CORLINK_IDS(BB_IPC_NAME_ENTRY)};
static_assert(IpcMsgNamesSorted(kIpcCorlinkMsgNames), "queue 9000 ids sorted and unique");

constexpr const char* IpcCorlinkMsgName(uint32_t id) { return IpcMsgNameIn(kIpcCorlinkMsgNames, id); }
