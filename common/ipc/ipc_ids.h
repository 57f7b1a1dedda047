// Every queue's message ids, and one lookup by queue and id for the
// receivers' log lines.
#pragma once
#include <cstdint>

#include "ipc/ids_cormira.h"
#include "ipc/ids_corlink.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_corvad.h"
#include "ipc/ids_corvis.h"
#include "ipc/ids_http.h"
#include "ipc/ids_streamer.h"
#include "ipc/ids_wifi.h"
#include "ipc/ipc_message.h"

// The name of id on the given queue, or nullptr when that queue has no name
// for it. The queue matters: 4052 arrives on queue 1000 and 4064 on 2000.
constexpr const char* IpcMsgName(uint32_t queue, uint32_t id) {
  switch (queue) {
    case IPC_QUEUE_CORVAD: return IpcCorvadMsgName(id);
    case IPC_QUEUE_CORVIS: return IpcCorvisMsgName(id);
    case IPC_QUEUE_CORMIRA: return IpcCormiraMsgName(id);
    case IPC_QUEUE_CORREX: return IpcCorrexMsgName(id);
    case IPC_QUEUE_WIFI: return IpcWifiMsgName(id);
    case IPC_QUEUE_HTTP: return IpcHttpMsgName(id);
    case IPC_QUEUE_STREAMER: return IpcStreamerMsgName(id);
    case IPC_QUEUE_CORLINK: return IpcCorlinkMsgName(id);
    default: return nullptr;
  }
}
