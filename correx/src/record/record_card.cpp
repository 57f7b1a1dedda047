// The card while recording: a recording removed at a user's request, and
// the file index reported full.
#include <cstring>

#include "ipc/ipc_ids.h"
#include "record/record_thread_handlers.h"
#include "record_ipc.h"
#include "record_log.h"
#include "records/cormira.h"
#include "storage/record_storage.h"

bool RecordUiFileRemove(const SYSTEM_MESSAGE& msg) {
  if (msg.payload != nullptr && msg.param2 >= static_cast<int32_t>(sizeof(REMOVE_FILE_INFO))) {
    REMOVE_FILE_INFO rec;
    std::memcpy(&rec, msg.payload, sizeof rec);
    rec.path[sizeof rec.path - 1] = '\0';
    RECORD_LOG(1, "path:%s\n", rec.path);
    RECORD_VVR_RecRemove(&rec);
  }
  return true;
}

bool RecordUiSdIndexFull(const SYSTEM_MESSAGE&) {
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_SD_FILE_INDEX_FULL);
  return true;
}
