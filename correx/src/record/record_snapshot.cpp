// The user's snapshot (a JPEG of the running event's kind) and the next
// file of a time-lapse park recording.
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"

bool RecordUiSnapshot(const SYSTEM_MESSAGE&) {
  RecordSnapshot();
  return true;
}

bool RecordUiTimelapseNextFile(const SYSTEM_MESSAGE&) {
  RecordTimelapseNextFile();
  return true;
}

// Returns 0 only when no recording runs; a failed capture still returns 1, with the failure
// visible in the log and in the cleared status.
int RecordSnapshot() {
  int eventStatus;
  {
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    if (i.recordStatus != 1) {
      RECORD_LOG(0, "Snapshot Start Error. Recording status is not record.(status:%d)\n", i.recordStatus);
      return 0;
    }
    RECORD_LOG(1, "Snapshot - Start\n");
    // This has to be set before the capture begins, because RecordEventStop treats a JPEG that
    // closes while no snapshot is running as stray and does not report it.
    i.snapshotStatus = RECORD_SNAPSHOT_RUNNING;
    eventStatus = i.eventStatus;
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STARTED);
  if (RECORD_VVR_Jpeg_Capture(eventStatus) != 0) {
    // No file will close to end a failed snapshot, so the status is reset here.
    WithInfo([](CORREX_INFO& i) { i.snapshotStatus = 0; });
    RECORD_LOG(0, "Snapshot - RECORD_VVR_Jpeg_Capture(%d) Error\n", eventStatus);
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED);
  RECORD_LOG(1, "Snapshot - End\n");
  return 1;
}

// Needs a running recording, in park mode, with time-lapse set, and tests them in that order on
// one copy, so the log names the first condition that failed.
int RecordTimelapseNextFile() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus != 1) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording status is not record.(status:%d)\n", i.recordStatus);
    return 0;
  }
  if (i.recordMode != 1) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording status is not park. (mode:%d)\n", i.recordMode);
    return 0;
  }
  if (!i.timelapse.timelapsePark) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording mote is not timelapse. (timelapsePark:%d)\n",
               i.timelapse.timelapsePark);
    return 0;
  }
  RECORD_LOG(1, "Timelapse Next File\n");
  RECORD_VVR_EventStart(2);
  return 1;
}

// Sends the command instead of calling RecordTimelapseNextFile, so the caller gets the result of
// the sending and not of the file change.
int RecordRequestTimelapseNextFile() { return RecordCommand(RECORD_MSG_ID_CORREX_ENCODING_TIMELAPSE_NEXT_FILE); }
