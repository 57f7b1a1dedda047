// The end of a recorded file: each closed file of a recording kind ends
// the event or snapshot it belongs to and is reported to corvad, followed
// by the updated record.
#include "ipc/ipc_ids.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"

int RecordEventStop(int kind, int channel, const char* path) {
  uint32_t report = 0;
  {
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    switch (kind) {
      case 0:
        RECORD_LOG(0, "Invalid File Close(%d)\n", kind);
        return 0;
      case 1:
        RECORD_LOG(3, "Infinite File Close(%d)\n", kind);
        report = IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE;
        break;
      case 2:
        RECORD_LOG(1, "GSensor Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_GSENSOR) {
          RECORD_LOG(-1, ">>>>> GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED;
        break;
      case 4:
        if (i.timelapse.timelapsePark) {
          RECORD_LOG(1, "TimeLapse File Close(%d)\n", kind);
          report = IPC_MSG_ID_CORVAD_ENCODING_PARK_TIMELAPSE_STOPPED;
          break;
        }
        RECORD_LOG(1, "Motion Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_MOTION) {
          RECORD_LOG(-1, ">>>>> Motion Event is finished. but event status is not motion. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED;
        break;
      case 8:
        RECORD_LOG(1, "User Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_MANUAL) {
          RECORD_LOG(-1, ">>>>> User Event is finished. but event status is not user. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED;
        break;
      case 16:
        RECORD_LOG(1, "User Jpeg File Close(%d, channel:%d, status:%d, snap:%d)\n", kind, channel, i.eventStatus,
                   i.snapshotStatus);
        if (i.snapshotStatus != RECORD_SNAPSHOT_RUNNING) {
          RECORD_LOG(-1, ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:%d). Check 2Ch. <<<<<\n",
                     i.snapshotStatus);
          return 0;
        }
        if (channel != 1) {
          RECORD_LOG(-1, ">>>>> Rear Cam[%d] User Jpeg is finished\n", channel);
          return 0;
        }
        i.snapshotStatus = 0;
        report = IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED;
        break;
      case 32:
        RECORD_LOG(1, "Park GSensor Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_GSENSOR) {
          RECORD_LOG(-1,
                     ">>>>> Park GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED;
        break;
      default:
        return 0;
    }
  }
  RecordReportFileClosed(report, path);
  return 1;
}

int RecordFileOpen(const char* path) {
  return RecordAppIPCRecDoneCommand(IPC_MSG_ID_CORVAD_ENCODING_FILE_OPEN, path);
}
