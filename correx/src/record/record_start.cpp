// Starting a recording: the start commands with their reports, the
// restarts, and RecordStart itself.
#include <cstring>

#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"
#include "record_options.h"
#include "timer/timer.h"

namespace {

// RecordStart's type for a record mode: drive, else park.
int StartType(int recordMode) { return recordMode == 0 ? 0 : 1; }

// The start report: drive, park or plain start, or the error restart.
void StartReports(int32_t id) {
  int fileCount = 0;
  const int mode = WithInfo([](CORREX_INFO& i) { return i.recordMode; });
  // A positive result is the number of the card that needs formatting; it is logged and also added
  // to the error id below, so card 1 is reported as SIGNAL_ERROR + 1.
  const int ret = RecordEncoderInit(mode, &fileCount);
  if (ret > 0) {
    // A non-zero finish skips the settling wait, as no start follows.
    RecordStop(1);
    RECORD_LOG(0, "Record Start Encoder Error. SD%d need format.\n", ret);
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SIGNAL_ERROR + ret);
    return;
  }
  // Sent before RecordStart, so corvad is given the file count ahead of any started report.
  RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT, fileCount);
  RecordStart(StartType(mode));
  // The flag is tested and cleared under one lock, so one error restart is reported once. The
  // lambda's result carries the answer out, since the flag itself is already gone.
  const bool errorRestart = WithInfo([](CORREX_INFO& i) {
    if (i.returnMute != RECORD_RETURN_MUTE_ERROR_RESTART) return false;
    i.returnMute = 0;
    return true;
  });
  if (errorRestart) {
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_ERROR_RESTARTED);
    // An error restart ends here: neither a started report nor the stream information is sent for
    // it.
    return;
  }
  uint32_t report = id == RECORD_MSG_ID_CORREX_ENCODING_DRIVE_START   ? IPC_MSG_ID_CORVAD_ENCODING_DRIVE_STARTED
                    : id == RECORD_MSG_ID_CORREX_ENCODING_PARK_START ? IPC_MSG_ID_CORVAD_ENCODING_PARK_STARTED
                                                                     : IPC_MSG_ID_CORVAD_ENCODING_STARTED;
  RecordAppIPCCommand(report);
  // The stream record is copied out, filled in and copied back, so the media call runs without
  // holding the context lock.
  NETWORK_STREAM_INFO s;
  {
    auto lock = RecordContextLock();
    s = RecordCtx().stream;
  }
  RECORD_VVR_NetStreamGetInfo(&s);
  {
    auto lock = RecordContextLock();
    RecordCtx().stream = s;
  }
  RECORD_LOG(1, "ip:%s, port:%d, mount:%s, video:%d, width:%d, height:%d\n", s.ipaddress, s.port, s.mount,
             s.video, s.width, s.height);
  RecordAppIPCDataCommand(IPC_MSG_ID_CORVAD_NETWORK_STREAM_INFO, &s, sizeof s);
}

}  // namespace

// 201, 204 and 205.
bool RecordUiStart(const SYSTEM_MESSAGE& msg) {
  // Must come first: StartReports reads the record mode and the error restart flag from the own
  // record, which until now holds the previous command's values.
  RecordTakeInbox();
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_LOG(1, "(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d,returnMute:%d)\n", i.recordMode,
             i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark, i.returnMute);
  RecordPrintRearCamInfo(1);
  if (RecordLog().Level() > 2) RecordPrintInfo();
  StartReports(msg.id);
  return true;
}

// Restarts with the record as it stands, without taking the inbox. The mode can be read after the
// stop because RecordStop leaves recordMode alone.
bool RecordUiRestart(const SYSTEM_MESSAGE&) {
  RecordStop(0);
  RecordStart(StartType(RecordInfoSnapshot().recordMode));
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_RESTARTED);
  return true;
}

// 213 and 214: stop, settle, take the new configuration, start.
bool RecordUiConfigRestart(const SYSTEM_MESSAGE& msg) {
  const char* name = RecordMsgName(msg.id);
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_LOG(1, "record msg : %s stop(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n", name,
             i.recordMode, i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
  RecordStop(0);
  RecordSleepMs(1000);
  // Taken only after the stop, since this replaces the whole own record, status fields included.
  // RecordStop therefore still works and logs with the old configuration, and what follows uses
  // the new one.
  RecordTakeInbox();
  RecordPrintRearCamInfo(1);
  i = RecordInfoSnapshot();
  RECORD_LOG(1, "record msg : %s start(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n", name,
             i.recordMode, i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
  // The channels are set up anew between stop and start, while no recording runs, from the copy
  // that was refreshed after the inbox was taken.
  RECORD_VVR_ChReconfig(&i);
  RecordStart(StartType(i.recordMode));
  RecordAppIPCCommand(msg.id == RECORD_MSG_ID_CORREX_ENCODING_DRIVE_RESTART
                          ? IPC_MSG_ID_CORVAD_ENCODING_DRIVE_RESTARTED
                          : IPC_MSG_ID_CORVAD_ENCODING_PARK_RESTARTED);
  return true;
}

// Type 0 starts a drive recording and 1 a park recording; any other type returns 0 before the
// media layer is started. Callers get their type from StartType, which turns every non-zero mode
// into 1.
int RecordStart(int type) {
  RecordContext& ctx = RecordCtx();
  const uint64_t t0 = Clock_GetSystemElapseMSEC();
  RECORD_VVR_START_PARAM p;
  std::memset(&p, 0, sizeof p);
  CORREX_INFO i;
  {
    auto lock = RecordContextLock();
    // Both fields are set before the copy is made, so the media layer receives the flag. A
    // lastMotion of 0 lets the first motion of the new recording be reported at once.
    ctx.info.userDataEnable = 1;
    ctx.lastMotion = 0;
    i = ctx.info;
  }
  RecordTotalChGetBitrate(p.driveBitrate, p.parkBitrate);
  p.timelapse = i.timelapse;
  p.motion = i.motion;
  p.adas = i.adas;
  p.memoryManage = i.memoryManage;
  p.audioWord = RecordAudioWord(i);
  const bool park = type == 1;
  if (type == 0) {
    RECORD_LOG(1, "Start - Drive\n");
    p.kind = 1;
  } else if (type == 1) {
    RECORD_LOG(1, "Start - Park(%s)\n", i.timelapse.timelapsePark ? "TIMELAPSE" : "MOTION");
    p.kind = 4;
  } else {
    RECORD_LOG(0, "Start Error(Record Type Error). Type:%d, timelapseDrive:%d, timelapsePark:%d\n", type,
               i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
    return 0;
  }
  RECORD_VVR_Start(&p, &i);
  const bool motionOn = i.motion.frontMotionSense || i.motion.rearMotionEnable;
  const char* where = park ? "Park" : "Drive";
  if (motionOn) {
    RECORD_LOG(1, "Start - %s. Motion Thresold Ch0:%d/%d, Ch1:%d/%d, Ch2:%d/%d\n", where,
               i.motion.frontMotionParam[0], i.motion.frontMotionParam[1], i.motion.rearMotionParam[0][0],
               i.motion.rearMotionParam[0][1], i.motion.rearMotionParam[1][0], i.motion.rearMotionParam[1][1]);
    RECORD_VVR_Set_MD_Param(&i.motion);
  } else {
    RECORD_LOG(1, "Start - %s. Motion start skip. Motion is disable.\n", where);
  }
  // Detection is stopped for a drive recording and follows the motion setting in a motion park.
  // For a time-lapse park it is neither started nor stopped here.
  if (!park) {
    RECORD_VVR_MD_Stop();
  } else if (!i.timelapse.timelapsePark) {
    if (motionOn) {
      RECORD_VVR_MD_Start();
    } else {
      RECORD_VVR_MD_Stop();
    }
  }
  RecordIPCCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_RECORD_STARTED);
  const uint64_t t1 = Clock_GetSystemElapseMSEC();
  {
    auto lock = RecordContextLock();
    // Set only after the pipeline has been started; a snapshot or motion request that finds the
    // status still 0 is turned down.
    ctx.info.recordStatus = 1;
    // The time is taken at the end of the start, not at its beginning, and RecordStop counts its 5
    // seconds from it.
    ctx.startMs = t1;
    ctx.startWall = RecordWallSeconds();
  }
  const uint64_t took = t1 - t0;
  // Milliseconds are split for the log: 2345 gives 2 and 345, printed as 2.345sec.
  RECORD_LOG(-1, "Start End(%d.%03dsec)\n", static_cast<int>(took / 1000), static_cast<int>(took % 1000));
  RECORD_LOG(-1, "[Elapse Record Start End] time: %d.%03dsec\n", static_cast<int>(t1 / 1000),
             static_cast<int>(t1 % 1000));
  return 1;
}
