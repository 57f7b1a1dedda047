// The encoder's life: the media layer and the cards made ready before a
// start, and everything ended at shutdown.
#include <ctime>

#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_log.h"
#include "records/wire_time.h"
#include "storage/record_storage.h"

// Makes pipeline and card ready and returns the card's result: 0 is ready, above 0 needs a format,
// below 0 means no disk. When encoderInit is already set, the existing pipeline is adjusted to the
// record instead of being created again.
int RecordEncoderInit(int recordMode, int fileCount[1]) {
  RecordContext& ctx = RecordCtx();
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_LOG(1, "Init Start(%d). ch:%d, record:%d, temp:%d\n", ctx.encoderInit ? 1 : 0, i.rearTotal,
             i.recordMode, i.tempOn);
  for (int r = 0; r < 3; ++r) {
    RECORD_LOG(1, "Init Start. rearIndex[%d]:%d,rearResolution[%d]:%d\n", r, i.rearIndex[r], r,
               i.rearResolution[r]);
  }
  if (ctx.encoderInit) {
    RECORD_VVR_StorageInit(&i);
    RECORD_VVR_ChReconfig(&i);
    RECORD_VVR_SetDisplay(0, &i);
    fileCount[0] = 8888;
  } else {
    RECORD_VVR_Init(&i);
  }
  struct tm clock = WireTmToTm(i.rtcTm);
  // The caller's recordMode decides here, not the one in the record: 1 passes 4, other modes pass
  // 1.
  int ret = RECORD_VVR_SDInit(recordMode == 1 ? 4 : 1, &clock, fileCount);
  if (ret > 0) {
    RECORD_LOG(0, "Init Error. Need Format(%d)\n", ret);
  } else if (ret < 0) {
    RECORD_LOG(0, "Init Error. No disk(%d)\n", ret);
  } else {
    RECORD_LOG(1, "Init End(fileCount:%d)\n", fileCount[0]);
    // Set only once the card is ready, so after a card error at a first start the next call goes
    // through RECORD_VVR_Init again.
    ctx.encoderInit = true;
  }
  return ret;
}

// Ends a running recording (status 1) or live view (status 2) before RECORD_VVR_DeInit. A second
// call finds encoderInit cleared and skips these steps.
int RecordEncoderDeinit() {
  RecordContext& ctx = RecordCtx();
  const int status = WithInfo([](CORREX_INFO& i) { return i.recordStatus; });
  RECORD_LOG(1, "DeInit Start(%d).record status:%d\n", ctx.encoderInit ? 1 : 0, status);
  if (ctx.encoderInit) {
    if (status == 1) {
      RecordStop(1);
    } else if (status == 2) {
      RecordLiveOff();
    }
    RECORD_VVR_DeInit();
  } else {
    RECORD_LOG(1, "Record already de-initialized. DeInit skip.\n");
  }
  RECORD_LOG(1, "DeInit End\n");
  ctx.encoderInit = false;
  return 0;
}
