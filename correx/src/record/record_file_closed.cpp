// The end of a recorded file: each closed file of a recording kind ends
// the event or snapshot it belongs to and is reported to corvad, followed
// by the updated record.
#include "ipc/ipc_ids.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"

namespace {

// What a closed file of a kind ends.
enum class Ends { NOTHING, EVENT, SNAPSHOT };
// The park kind is read by the park recording it belongs to.
enum class Park { ANY, MOTION, TIMELAPSE };

struct ClosedKind {
  int kind;
  Park park;
  Ends ends;
  int event;              // the event the file ends (Ends::EVENT)
  int level;              // of the close line
  const char* closeLine;  // NOTHING: (kind); EVENT: (kind, status); SNAPSHOT: (kind, channel, status, snap)
  const char* strayLine;  // the file ends nothing that runs: (status, or snap)
  uint32_t report;
};

constexpr ClosedKind kClosedKinds[] = {
    {RECORD_CLOSED_DRIVE, Park::ANY, Ends::NOTHING, RECORD_EVENT_NONE, 3, "Infinite File Close(%d)\n", nullptr,
     IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE},
    {RECORD_CLOSED_EVENT, Park::ANY, Ends::EVENT, RECORD_EVENT_GSENSOR, 1, "GSensor Event File Close(%d, status:%d)\n",
     ">>>>> GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
     IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED},
    {RECORD_CLOSED_PARK, Park::TIMELAPSE, Ends::NOTHING, RECORD_EVENT_NONE, 1, "TimeLapse File Close(%d)\n", nullptr,
     IPC_MSG_ID_CORVAD_ENCODING_PARK_TIMELAPSE_STOPPED},
    {RECORD_CLOSED_PARK, Park::MOTION, Ends::EVENT, RECORD_EVENT_MOTION, 1, "Motion Event File Close(%d, status:%d)\n",
     ">>>>> Motion Event is finished. but event status is not motion. What?(status:%d) <<<<<\n",
     IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED},
    {RECORD_CLOSED_MANUAL, Park::ANY, Ends::EVENT, RECORD_EVENT_MANUAL, 1, "User Event File Close(%d, status:%d)\n",
     ">>>>> User Event is finished. but event status is not user. What?(status:%d) <<<<<\n",
     IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED},
    {RECORD_CLOSED_USER_JPEG, Park::ANY, Ends::SNAPSHOT, RECORD_EVENT_NONE, 1,
     "User Jpeg File Close(%d, channel:%d, status:%d, snap:%d)\n",
     ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:%d). Check 2Ch. <<<<<\n",
     IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED},
    {RECORD_CLOSED_PARK_GSENSOR, Park::ANY, Ends::EVENT, RECORD_EVENT_GSENSOR, 1,
     "Park GSensor Event File Close(%d, status:%d)\n",
     ">>>>> Park GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
     IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED},
};

const ClosedKind* FindClosedKind(int kind, bool timelapsePark) {
  const Park park = timelapsePark ? Park::TIMELAPSE : Park::MOTION;
  for (const ClosedKind& k : kClosedKinds) {
    if (k.kind == kind && (k.park == Park::ANY || k.park == park)) return &k;
  }
  return nullptr;
}

// Ends what the file belongs to; false when that is not running (the file
// is then not reported).
bool EndWhatRuns(const ClosedKind& k, int channel, CORREX_INFO& i) {
  switch (k.ends) {
    case Ends::NOTHING:
      RECORD_LOG(k.level, k.closeLine, k.kind);
      return true;
    case Ends::EVENT:
      RECORD_LOG(k.level, k.closeLine, k.kind, i.eventStatus);
      if (i.eventStatus != k.event) {
        RECORD_LOG(-1, k.strayLine, i.eventStatus);
        return false;
      }
      i.eventStatus = RECORD_EVENT_NONE;
      return true;
    case Ends::SNAPSHOT:
      RECORD_LOG(k.level, k.closeLine, k.kind, channel, i.eventStatus, i.snapshotStatus);
      if (i.snapshotStatus != RECORD_SNAPSHOT_RUNNING) {
        RECORD_LOG(-1, k.strayLine, i.snapshotStatus);
        return false;
      }
      // The snapshot ends with the front camera's picture.
      if (channel != 1) {
        RECORD_LOG(-1, ">>>>> Rear Cam[%d] User Jpeg is finished\n", channel);
        return false;
      }
      i.snapshotStatus = 0;
      return true;
  }
  return false;
}

}  // namespace

int RecordEventStop(int kind, int channel, const char* path) {
  if (kind == 0) {
    RECORD_LOG(0, "Invalid File Close(%d)\n", kind);
    return 0;
  }
  uint32_t report;
  {
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    const ClosedKind* k = FindClosedKind(kind, i.timelapse.timelapsePark != 0);
    if (k == nullptr || !EndWhatRuns(*k, channel, i)) return 0;
    report = k->report;
  }
  RecordReportFileClosed(report, path);
  return 1;
}

int RecordFileOpen(const char* path) {
  return RecordAppIPCRecDoneCommand(IPC_MSG_ID_CORVAD_ENCODING_FILE_OPEN, path);
}
