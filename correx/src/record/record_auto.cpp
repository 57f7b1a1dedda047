// The automatic test steps (timers 2 to 4): start and stop, one event after
// the other, drive and park in turn.
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"

// Toggles the recording by its present status. The record is copied to the inbox, startMs cleared
// and the status read under one lock, which is released before the command is run.
bool RecordUiAutoStartStop(const SYSTEM_MESSAGE&) {
  RecordContext& ctx = RecordCtx();
  bool recording;
  {
    auto lock = RecordContextLock();
    ctx.inbox = ctx.info;
    ctx.startMs = 0;
    recording = ctx.info.recordStatus == 1;
  }
  RECORD_LOG(1, "+++++++++++++++\nAuto Start/Stop\n+++++++++++++++\n");
  RecordCommand(recording ? RECORD_MSG_ID_CORREX_ENCODING_STOP : RECORD_MSG_ID_CORREX_ENCODING_START);
  return true;
}

// Runs one step per call: G-sensor, motion, manual, snapshot, then G-sensor again. The events are
// not forced, so RecordEventStart may refuse one while another runs; the step advances all the
// same.
bool RecordUiAutoEvent(const SYSTEM_MESSAGE&) {
  RecordContext& ctx = RecordCtx();
  RECORD_LOG(1, "++++++++++++++\nAuto Event(%d)\n++++++++++++++\n", ctx.autoStep);
  switch (ctx.autoStep) {
    case 0: RecordEventStart(RECORD_EVENT_GSENSOR, 0); break;
    case 1: RecordEventStart(RECORD_EVENT_MOTION, 0); break;
    case 2: RecordEventStart(RECORD_EVENT_MANUAL, 0); break;
    case 3: RecordSnapshot(); break;
    default: break;
  }
  ctx.autoStep = ctx.autoStep >= 3 ? 0 : ctx.autoStep + 1;
  return true;
}

bool RecordUiAutoDrivePark(const SYSTEM_MESSAGE&) {
  RECORD_LOG(1, "Auto Drive/Park\n");
  // The direction is decided anew at each call, and whatever is not drive is treated as park.
  RecordCommand(RecordIsDrive() ? RECORD_MSG_ID_CORREX_ENCODING_DRIVE_TO_PARK
                                : RECORD_MSG_ID_CORREX_ENCODING_PARK_TO_DRIVE);
  return true;
}
