// Message ids of queue 5000. corvad sends the Wi-Fi file messages there and
// no program receives them. 5001 carries an i32 file kind followed by the
// path's characters, length 4 + path length (no terminator counted).
#pragma once
#include <cstdint>

#include "ipc/ipc_msg_name.h"

#define BB_IPC_WIFI_IDS(X) X(IPC_MSG_ID_WIFI_FILE_SEND, 5001)

enum IPC_MSG_ID_WIFI : uint32_t { BB_IPC_WIFI_IDS(BB_IPC_ENUM_ENTRY) };

inline constexpr IPC_MSG_NAME kIpcWifiMsgNames[] = {BB_IPC_WIFI_IDS(BB_IPC_NAME_ENTRY)};

constexpr const char* IpcWifiMsgName(uint32_t id) { return IpcMsgNameIn(kIpcWifiMsgNames, id); }
