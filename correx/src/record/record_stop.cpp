// Stopping a recording: the stop commands, the settling wait of a stop
// that a start follows, and the power-off stop that ends the program.
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"
#include "timer/timer.h"

bool RecordUiStop(const SYSTEM_MESSAGE&) {
  RecordStop(1);
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
  return true;
}

bool RecordUiSleepStop(const SYSTEM_MESSAGE&) {
  // RecordStop only distinguishes zero from non-zero, so 2 acts like 1 and differs just in the
  // logged finish value.
  RecordStop(2);
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
  return true;
}

// The main thread reports the stop and waits to be ended.
bool RecordUiPowerOffStop(const SYSTEM_MESSAGE&) {
  RECORD_LOG(-1, "record recv : RECORD_MSG_ID_CORREX_ENCODING_POWEROFF_STOP\n");
  RecordPowerOffStop();
  // The stopped id travels as the parameter of the exit message; this handler does not send it to
  // corvad itself.
  RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
  return false;
}

bool RecordUiSleepNotice(const SYSTEM_MESSAGE& msg) {
  RECORD_LOG(-1, "record msg : %s\n", RecordMsgName(msg.id));
  return true;
}

// A finish of 0 means a start follows: only then is the running time worked out and a young
// pipeline given time to settle. Any other value stops at once.
int RecordStop(int finish) {
  RecordContext& ctx = RecordCtx();
  const uint64_t t0 = Clock_GetSystemElapseMSEC();
  CORREX_INFO i = RecordInfoSnapshot();
  uint64_t startMs;
  {
    auto lock = RecordContextLock();
    startMs = ctx.startMs;
  }
  if (finish != 0) {
    RECORD_LOG(1, "Stop Start. finish:%d, RecType:%d, Timelapse:%d,%d\n", finish, i.recordMode,
               i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
  } else {
    // The times are unsigned, so a start time later than t0 would wrap to a huge value; that case,
    // and a recording never started, count as 0.
    const uint64_t ran = startMs != 0 && t0 >= startMs ? t0 - startMs : 0;
    RECORD_LOG(1, "Stop Start(%d.%03dsec. Rec Time:%d.%03dsec). Type:%d, Timelapse:%d,%d\n",
               static_cast<int>(t0 / 1000), static_cast<int>(t0 % 1000), static_cast<int>(ran / 1000),
               static_cast<int>(ran % 1000), i.recordMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
    // A pipeline stopped within 5 s of its start is not settled yet.
    const int seconds = static_cast<int>(ran / 1000);
    if (startMs != 0 && seconds < 5) {
      RECORD_LOG(-1, "Recording is not stable yet. Need more time. wait %d secs...\n", 5 - seconds);
      // Whole seconds are rounded down, so after 3.4 s of running seconds is 3 and the wait is 2
      // s. This blocks the calling thread.
      RecordSleepMs((5 - seconds) * 1000);
    }
  }
  WithInfo([](CORREX_INFO& info) { info.userDataEnable = 0; });
  KillTimer(RECORD_TIMER_USERDATA);
  RECORD_VVR_Stop();
  // Comes after the pipeline has stopped, so that its last writes are flushed too, and before the
  // stop is announced to the HTTP queue or reported by the callers.
  RecordSyncCard();
  RecordIPCCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_RECORD_STOPPED);
  RECORD_LOG(1, "Stop End\n");
  // The mode and the snapshot status are kept; the restart handlers rely on the mode to choose the
  // next type.
  WithInfo([](CORREX_INFO& info) {
    info.recordStatus = 0;
    info.eventStatus = 0;
  });
  if (RecordLog().Level() > 2) {
    const uint64_t t1 = Clock_GetSystemElapseMSEC();
    const uint64_t took = t1 - t0;
    RECORD_LOG(3, "RecordStop time:%d.%03dsec(start:%d.%03dsec, end:%d.%03dsec)\n", static_cast<int>(took / 1000),
               static_cast<int>(took % 1000), static_cast<int>(t0 / 1000), static_cast<int>(t0 % 1000),
               static_cast<int>(t1 / 1000), static_cast<int>(t1 % 1000));
  }
  return 1;
}

// Stops and syncs the card before any bookkeeping, so the recorded data comes first when power is
// going. Unlike RecordStop it has no settling wait and sends no notice to the HTTP queue.
int RecordPowerOffStop() {
  RECORD_VVR_FastStop(1);
  RecordSyncCard();
  RECORD_LOG(-1, "RecordPowerOffStop (%d) DONE\n", 1);
  WithInfo([](CORREX_INFO& i) { i.userDataEnable = 0; });
  KillTimer(RECORD_TIMER_USERDATA);
  WithInfo([](CORREX_INFO& i) {
    i.recordStatus = 0;
    i.eventStatus = 0;
  });
  return 0;
}
