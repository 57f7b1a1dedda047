/*
 * Bodies that log one line and do no other work: the option check and the version reload report 0,
 * while the script start reports -1, so its caller sees a refusal.
 */
#include "record_pending.h"

#include "record_log.h"

int RecordStartOptionCheck() {
  RECORD_LOG(1, "RecordStartOptionCheck: option files are not read by this build\n");
  return 0;
}

void RecordPrintInfo() { RECORD_LOG(3, "RecordPrintInfo: the record dump is not part of this build\n"); }

int Record_isp_tuning_ver_reload(int flag) {
  RECORD_LOG(1, "Record_isp_tuning_ver_reload(%d): not part of this build\n", flag);
  return 0;
}

int RecordTestScriptStart(const void*, size_t length) {
  RECORD_LOG(0, "RecordTestScriptStart(%zu bytes): the test thread is not part of this build\n", length);
  return -1;
}
