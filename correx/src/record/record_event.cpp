// Events inside a recording: G-sensor, motion and manual, their refusal
// rules and the high-priority commands that replace a running event.
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"

namespace {

struct EventKind {
  int kind;
  const char* text;       // in the failure line
  const char* startLine;
  const char* busyLine;   // refused while another event runs
  uint32_t started;       // report of a started event
  uint32_t failed;        // the file-closed report without a file
};

// One row for each kind RecordEventStart accepts. A new kind needs a row here and a case in
// RECORD_VVR_EventStart. busyLine is used as a format string with one int, so it must keep exactly
// one %d.
constexpr EventKind kEventKinds[] = {
    {RECORD_EVENT_GSENSOR, "GSENSOR", "Event Start - Gsensor\n", "Event Gsensor Start Error.(status:%d)\n",
     IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STARTED, IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED},
    {RECORD_EVENT_MOTION, "MOTION", "Event Start - Motion\n", "Event Motion Start Error.(status:%d)\n",
     IPC_MSG_ID_CORVAD_ENCODING_MOTION_STARTED, IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED},
    {RECORD_EVENT_MANUAL, "MANUAL", "Event Start - Manual\n", "Event Manual Start Error.(status:%d)\n",
     IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STARTED, IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED},
};

const EventKind* FindEventKind(int kind) {
  for (const EventKind& k : kEventKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// A motion event needs a motion park recording.
bool MotionAllowed(const CORREX_INFO& i) {
  if (i.recordMode != 1) {
    RECORD_LOG(0, "Event Motion Start Error. Recording status is not park. (mode:%d)\n", i.recordMode);
    return false;
  }
  if (i.timelapse.timelapsePark) {
    RECORD_LOG(0, "Event Motion Start Error. Timelapse don't support motion(%d).\n", i.timelapse.timelapsePark);
    return false;
  }
  return true;
}

// Applies to time-lapse park only. It leaves eventStatus alone, so an unforced RecordEventStart
// afterwards is still refused while an event is marked as running.
void EndTimelapseEventIfParked() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordMode == 1 && RecordParkIsTimelapse(i)) RECORD_VVR_EventStop();
}

}  // namespace

// Returns 1 for a started event and 0 for one refused or failed. The checks run in order:
// recording active, kind known, motion permitted, no other event running. force lifts the last of
// these and no other.
int RecordEventStart(int kind, int force) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus != 1) {
    RECORD_LOG(0, "Event %d Start Error. Recording status is not record.(status:%d)\n", kind, i.recordStatus);
    return 0;
  }
  const EventKind* k = FindEventKind(kind);
  if (k == nullptr) {
    RECORD_LOG(0, "Event Start Error - %d\n", kind);
    return 0;
  }
  if (kind == RECORD_EVENT_MOTION && !MotionAllowed(i)) return 0;
  if (!force && i.eventStatus != RECORD_EVENT_NONE) {
    RECORD_LOG(0, k->busyLine, i.eventStatus);
    return 0;
  }
  RECORD_LOG(1, "%s", k->startLine);
  if (RECORD_VVR_EventStart(kind) != 0) {
    RECORD_LOG(-1, "Event End - (%s) Fail\n", k->text);
    // The failure goes out as the kind's file-closed report with a null file. No started report
    // precedes it, and eventStatus keeps its old value.
    RecordReportFileClosed(k->failed, nullptr);
    return 0;
  }
  // The status is set once the pipeline has accepted the event, and before the started report is
  // sent.
  WithInfo([kind](CORREX_INFO& info) { info.eventStatus = kind; });
  RecordAppIPCCommand(k->started);
  RECORD_LOG(1, "Event End\n");
  return 1;
}

bool RecordUiGsensor(const SYSTEM_MESSAGE&) {
  EndTimelapseEventIfParked();
  RECORD_VVR_EventFlush();
  RecordEventStart(RECORD_EVENT_GSENSOR, 0);
  return true;
}

bool RecordUiManual(const SYSTEM_MESSAGE&) {
  EndTimelapseEventIfParked();
  RECORD_VVR_EventFlush();
  RecordEventStart(RECORD_EVENT_MANUAL, 0);
  return true;
}

// Needs no EndTimelapseEventIfParked, since MotionAllowed refuses a motion event in time-lapse
// park anyway.
bool RecordUiMotion(const SYSTEM_MESSAGE&) {
  RECORD_VVR_EventFlush();
  RecordEventStart(RECORD_EVENT_MOTION, 0);
  return true;
}

// 230 and 231: the event of the command replaces any other running event.
bool RecordUiHighPriority(const SYSTEM_MESSAGE& msg) {
  const int kind =
      msg.id == RECORD_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR ? RECORD_EVENT_GSENSOR : RECORD_EVENT_MANUAL;
  const int status = WithInfo([](CORREX_INFO& i) { return i.eventStatus; });
  RECORD_LOG(1, "eventStatus:%d\n", status);
  // The same kind is already running, so it goes on undisturbed and is not restarted.
  if (status == kind) {
    RECORD_LOG(1, kind == RECORD_EVENT_GSENSOR ? "Gsensor Event Skip. Event status is Gsensor.\n"
                                               : "Manual Event Skip. Event status is Manual.\n");
    return true;
  }
  EndTimelapseEventIfParked();
  // The record is cleared first; the local status still holds the old kind, which the branches
  // below need to pick their log line.
  WithInfo([](CORREX_INFO& i) { i.eventStatus = RECORD_EVENT_NONE; });
  if (status == RECORD_EVENT_MOTION) {
    RECORD_LOG(1, "Stop - Motion Event is not finished. Motion Event is Stopped.\n");
    RECORD_VVR_EventStop();
  } else if (status == RECORD_EVENT_MANUAL) {
    RECORD_LOG(1, "Stop - Manual Event is not finished. Manual Event is Stopped.\n");
    RECORD_VVR_EventStop();
  } else if (status == RECORD_EVENT_GSENSOR) {
    RECORD_LOG(1, "Stop - Gsensor Event is not finished. Gsensor Event is Stopped.\n");
    RECORD_VVR_EventStop();
  }
  RECORD_VVR_EventFlush();
  // Forced, so the busy check is skipped even if eventStatus has been set again in the meantime.
  // The other checks still apply: without an active recording nothing starts, and eventStatus
  // stays at none.
  RecordEventStart(kind, 1);
  return true;
}

bool RecordUiEventStop(const SYSTEM_MESSAGE&) {
  if (WithInfo([](CORREX_INFO& i) { return i.eventStatus; }) != RECORD_EVENT_NONE) {
    RECORD_VVR_EventStop();
    WithInfo([](CORREX_INFO& i) { i.eventStatus = RECORD_EVENT_NONE; });
  }
  return true;
}

bool RecordUiParkEvtAi(const SYSTEM_MESSAGE&) {
  if (WithInfo([](CORREX_INFO& i) { return i.recordMode; }) == 1) RECORD_VVR_RecParkEvtTypeIsAI();
  return true;
}

// Brings eventStatus into line with the pipeline and returns it: 1 and 64 give 0, 2 and 32 give 1,
// 4 gives 2, 8 gives 3. The state is compared as a whole, not bit by bit, so 3 matches no case and
// the stored status is returned unchanged. The lock covers both the update and the read for the
// return value.
int RecordEventGetStatus(int pipelineState) {
  auto lock = RecordContextLock();
  CORREX_INFO& i = RecordCtx().info;
  switch (pipelineState) {
    case 1:
    case 64: i.eventStatus = 0; break;
    case 2:
    case 32: i.eventStatus = 1; break;
    case 4: i.eventStatus = 2; break;
    case 8: i.eventStatus = 3; break;
    default: break;
  }
  return i.eventStatus;
}
