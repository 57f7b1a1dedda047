/*
 * Gives log lines a printable name for unknown ids, and sends size 0 without a record, whatever
 * size was passed.
 */
#include "app/ipc/app_ipc_internal.h"

#include "app/ipc/app_message.h"
#include "ipc/ipc_ids.h"

const char* AppIpcName(uint32_t id) {
  const char* name = IpcMsgName(IPC_QUEUE_CORVAD, id);
  return name != nullptr ? name : "?";
}

int AppIpcAnswer(int id, const void* record, size_t size) {
  return AppRecordIPCStreamingInfoCommand(IPC_QUEUE_HTTP, id, record != nullptr ? static_cast<int>(size) : 0, record);
}
