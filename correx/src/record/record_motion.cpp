// The motion request: motion seen in a motion park recording is reported
// to corvad at most once a second; corvad decides whether to start the
// motion event.
#include "ipc/ipc_ids.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"

int RecordMotionEventCheck(int channel, int detected) {
  if (detected == 0) return 0;
  bool report = false;
  {
    auto lock = RecordContextLock();
    RecordContext& ctx = RecordCtx();
    const CORREX_INFO& i = ctx.info;
    if (i.recordStatus == 1 && i.recordMode == 1 && i.eventStatus == RECORD_EVENT_NONE) {
      const time_t now = RecordWallSeconds();
      if (ctx.lastMotion < now) {
        RECORD_LOG(1, "Motion Detected - channel:%d, stat:%d(gen:%ld, curr:%ld)\n", channel, detected,
                   static_cast<long>(ctx.lastMotion), static_cast<long>(now));
        ctx.lastMotion = now;
        report = true;
      } else if (now < ctx.lastMotion) {
        ctx.lastMotion = now;
        RECORD_LOG(1, "Motion detect interval time is reversed. reset detect time.\n");
      } else {
        RECORD_LOG(4, "Motion Detected. Skip.(gen:%ld, curr:%ld)\n", static_cast<long>(ctx.lastMotion),
                   static_cast<long>(now));
      }
    } else {
      RECORD_LOG(4, "Some event is not finished. Motion Event Skip - channel:%d, stat:%d\n", channel, detected);
    }
  }
  if (report) RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_MOTION_REQUEST);
  return report ? 1 : 0;
}
