// Message ids of queue 7000, received by correx's HTTP thread: corvad's
// answers to the phone app's synchronous requests, the streaming thread's
// result and correx's own record start and stop notices.
#pragma once
#include <cstdint>

#include "ipc/ipc_msg_name.h"

#define BB_IPC_HTTP_IDS(X) \
  X(IPC_MSG_ID_CORREX_NET_INFORMATION, 7001) \
  X(IPC_MSG_ID_CORREX_NET_CONFIGURATION, 7002) \
  X(IPC_MSG_ID_CORREX_NET_STATUS, 7003) \
  X(IPC_MSG_ID_CORREX_NET_LDWS_LINE, 7004) \
  X(IPC_MSG_ID_CORREX_NET_LDWS_LINE_SET_DONE, 7005) \
  X(IPC_MSG_ID_CORREX_NET_ADAS, 7006) \
  X(IPC_MSG_ID_CORREX_NET_SET_DONE, 7007) \
  X(IPC_MSG_ID_CORREX_NET_HTTP_START, 7008) \
  X(IPC_MSG_ID_CORREX_NET_READY, 7009) \
  X(IPC_MSG_ID_CORREX_NET_HTTP_STOP, 7010) \
  X(IPC_MSG_ID_CORREX_NET_RECORD_STARTED, 7011) \
  X(IPC_MSG_ID_CORREX_NET_RECORD_STOPPED, 7012)

enum IPC_MSG_ID_HTTP : uint32_t { BB_IPC_HTTP_IDS(BB_IPC_ENUM_ENTRY) };

inline constexpr IPC_MSG_NAME kIpcHttpMsgNames[] = {BB_IPC_HTTP_IDS(BB_IPC_NAME_ENTRY)};
static_assert(IpcMsgNamesSorted(kIpcHttpMsgNames), "queue 7000 ids sorted and unique");

constexpr const char* IpcHttpMsgName(uint32_t id) { return IpcMsgNameIn(kIpcHttpMsgNames, id); }
