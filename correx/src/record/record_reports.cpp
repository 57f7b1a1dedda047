// What the recording pipeline reports of itself: a fatal error that ends
// the recorder, stop errors, a JPEG folder that may not be overwritten, and
// the rear cameras' state for the logs.
#include "ipc/ipc_ids.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"

int RecordErrorReport(int type) {
  RECORD_LOG(-1, "ErrorReport. type:%d\n", type);
  RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_ERROR_REPORT, type);
  RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
  RecordCtx().recordThreadRun = false;
  return 0;
}

int RecordStopCallBack(int code, const char* text) {
  RECORD_LOG(-1, "=======================================\nStopCallBack errno(%x) str(%s)\n=======================================\n",
             code, text ? text : "");
  const int low = code & 0xff;
  WithInfo([low](CORREX_INFO& i) { i.offReason = low == 105 ? 0 : 11; });
  return RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_CALLBACK_ERROR, low);
}

int RecordStopOverwrite() {
  RECORD_LOG(-1, "RecordStopOverwrite\n");
  return 0;
}

void RecordPrintRearCamInfo(int level) {
  CORREX_INFO i = RecordInfoSnapshot();
  for (int r = 0; r < 3; ++r) {
    RecordLog().Print(level, "rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", r, i.rearConnect[r], r,
                      i.rearIndex[r], r, i.rearResolution[r]);
  }
}
