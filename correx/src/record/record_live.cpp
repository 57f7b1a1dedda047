// The live view: started and stopped like a recording that writes no file.
#include <cstring>

#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_options.h"
#include "timer/timer.h"

// A card that needs formatting is only logged here and the live view still starts, whereas
// StartReports in record_start.cpp gives up on the same result.
bool RecordUiLiveStart(const SYSTEM_MESSAGE&) {
  RecordTakeInbox();
  if (RecordLog().Level() > 2) RecordPrintInfo();
  RecordPrintRearCamInfo(1);
  int fileCount = 0;
  int ret = RecordEncoderInit(0, &fileCount);
  if (ret > 0) RECORD_LOG(0, "Live Start Encoder Error. SD%d need format.\n", ret);
  RecordLiveOn();
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STARTED);
  return true;
}

bool RecordUiLiveStop(const SYSTEM_MESSAGE&) {
  RecordLiveOff();
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STOPPED);
  return true;
}

// The user data flag is set before the record is copied, so the copy handed to RECORD_VVR_Start
// carries it. The media calls then work on that copy with the lock released.
int RecordLiveOn() {
  RECORD_LOG(1, "LiveOn\n");
  RECORD_VVR_START_PARAM p;
  std::memset(&p, 0, sizeof p);
  CORREX_INFO i;
  {
    auto lock = RecordContextLock();
    RecordCtx().info.userDataEnable = 1;
    i = RecordCtx().info;
  }
  RecordTotalChGetBitrate(p.driveBitrate, p.parkBitrate);
  p.kind = 64;
  p.timelapse = i.timelapse;
  p.motion = i.motion;
  p.adas = i.adas;
  p.memoryManage = i.memoryManage;
  // The low byte is a fixed 100 and the mute flag sits above it: micMute 1 gives 100 + 256 = 356,
  // micMute 0 gives 100.
  p.audioWord = static_cast<uint16_t>(100 | (i.micMute << 8));
  RECORD_VVR_Start(&p, &i);
  if (i.motion.frontMotionSense || i.motion.rearMotionSense[0] || i.motion.rearMotionSense[1] ||
      i.motion.rearMotionSense[2]) {
    RECORD_LOG(1, "Start - Park. Motion Thresold Ch0:%d/%d, Ch1:%d/%d, Ch2:%d/%d\n", i.motion.frontMotionParam[0],
               i.motion.frontMotionParam[1], i.motion.rearMotionParam[0][0], i.motion.rearMotionParam[0][1],
               i.motion.rearMotionParam[1][0], i.motion.rearMotionParam[1][1]);
    RECORD_VVR_Set_MD_Param(&i.motion);
  }
  // Status 2 keeps the live view apart from a recording: RecordSnapshot and RecordMotionEventCheck
  // insist on 1 and refuse it, while RecordSetDisplay and RecordLiveDisplayStop refuse only 0 and
  // so work on it.
  WithInfo([](CORREX_INFO& info) { info.recordStatus = 2; });
  return 0;
}

int RecordLiveOff() {
  RECORD_LOG(1, "LiveOff\n");
  WithInfo([](CORREX_INFO& i) { i.userDataEnable = 0; });
  KillTimer(RECORD_TIMER_USERDATA);
  RECORD_VVR_Stop();
  WithInfo([](CORREX_INFO& i) { i.recordStatus = 0; });
  return 0;
}
