#include "record/record_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "board/board.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "mem/bb_mem.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"
#include "record_net.h"
#include "record_pending.h"
#include "storage/record_storage.h"
#include "timer/timer.h"

namespace {

void DefaultSleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }
RecordSleepFn g_sleep = DefaultSleep;

const char* kMsgNames[] = {
#define RECORD_MSG_NAME_ENTRY(name, value) #name,
    RECORD_MSG_IDS(RECORD_MSG_NAME_ENTRY)
#undef RECORD_MSG_NAME_ENTRY
};
const int32_t kMsgIds[] = {
#define RECORD_MSG_VALUE_ENTRY(name, value) value,
    RECORD_MSG_IDS(RECORD_MSG_VALUE_ENTRY)
#undef RECORD_MSG_VALUE_ENTRY
};

// Writes what the card holds to the card before a stop is reported.
void SyncCard() {
  int fd = ::open(bb::board::Path("/mnt/mmc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

time_t WallSeconds() { return static_cast<time_t>(bb::board::WallClockUs() / 1000000); }

// The own record's fields under the lock.
template <typename F>
auto WithInfo(F f) -> decltype(f(RecordCtx().info)) {
  auto lock = RecordContextLock();
  return f(RecordCtx().info);
}

void CopyInboxToInfo() {
  auto lock = RecordContextLock();
  RecordContext& ctx = RecordCtx();
  ctx.info = ctx.inbox;
}

int ParkTimelapse(const CORREX_INFO& i) { return i.timelapse.timelapsePark != 0; }

// The start report: drive, park or plain start, or the error restart.
void StartReports(int32_t id) {
  int fileCount = 0;
  const int mode = WithInfo([](CORREX_INFO& i) { return i.recordMode; });
  const int ret = RecordEncoderInit(mode, &fileCount);
  if (ret > 0) {
    RecordStop(1);
    RECORD_LOG(0, "Record Start Encoder Error. SD%d need format.\n", ret);
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SIGNAL_ERROR + ret);
    return;
  }
  RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT, fileCount);
  RecordStart(mode == 0 ? 0 : 1);
  const bool errorRestart = WithInfo([](CORREX_INFO& i) {
    if (i.returnMute != RECORD_RETURN_MUTE_ERROR_RESTART) return false;
    i.returnMute = 0;
    return true;
  });
  if (errorRestart) {
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_ERROR_RESTARTED);
    return;
  }
  uint32_t report = id == RECORD_MSG_ID_CORREX_ENCODING_DRIVE_START   ? IPC_MSG_ID_CORVAD_ENCODING_DRIVE_STARTED
                    : id == RECORD_MSG_ID_CORREX_ENCODING_PARK_START ? IPC_MSG_ID_CORVAD_ENCODING_PARK_STARTED
                                                                     : IPC_MSG_ID_CORVAD_ENCODING_STARTED;
  RecordAppIPCCommand(report);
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

// 213 and 214: stop, settle, take the new configuration, start.
void Restart(const char* name) {
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_LOG(1, "record msg : RECORD_MSG_ID_CORREX_%s stop(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n",
             name, i.recordMode, i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
  RecordStop(0);
  RecordSleepMs(1000);
  CopyInboxToInfo();
  RecordPrintRearCamInfo(1);
  i = RecordInfoSnapshot();
  RECORD_LOG(1, "record msg : RECORD_MSG_ID_CORREX_%s start(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n",
             name, i.recordMode, i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
  RECORD_VVR_ChReconfig(&i);
  RecordStart(i.recordMode == 0 ? 0 : 1);
}

void EndTimelapseEventIfParked() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordMode == 1 && ParkTimelapse(i)) RECORD_VVR_EventStop();
}

void HighPriority(int kind) {
  const int status = WithInfo([](CORREX_INFO& i) { return i.eventStatus; });
  RECORD_LOG(1, "eventStatus:%d\n", status);
  if (status == kind) {
    RECORD_LOG(1, kind == RECORD_EVENT_GSENSOR ? "Gsensor Event Skip. Event status is Gsensor.\n"
                                               : "Manual Event Skip. Event status is Manual.\n");
    return;
  }
  EndTimelapseEventIfParked();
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
  RecordEventStart(kind, 1);
}

void AutoEvent() {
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
}

void CopyPip() {
  auto lock = RecordContextLock();
  RecordContext& ctx = RecordCtx();
  ctx.info.pip = ctx.inbox.pip;
}

}  // namespace

const char* RecordMsgName(int32_t id) {
  for (size_t i = 0; i < sizeof kMsgIds / sizeof kMsgIds[0]; ++i) {
    if (kMsgIds[i] == id) return kMsgNames[i];
  }
  return nullptr;
}

void RecordSetSleep(RecordSleepFn fn) { g_sleep = fn ? fn : DefaultSleep; }
void RecordSleepMs(int ms) { g_sleep(ms); }

bool RecordHandleMessage(int32_t id, void* payload, int32_t length) {
  RecordContext& ctx = RecordCtx();
  if (id == RECORD_MSG_ID_EXIT) {
    RECORD_LOG(1, "stop Record Ui Thread\n");
    return false;
  }
  const char* name = RecordMsgName(id);
  if (name != nullptr && id != RECORD_MSG_ID_CORREX_NO_ENCODING_LIVE_START &&
      id != RECORD_MSG_ID_CORREX_NO_ENCODING_LIVE_STOP) {
    RECORD_LOG(1, "record msg : RECORD_MSG_ID_CORREX_%s\n", name);
  }
  switch (id) {
    case RECORD_MSG_ID_CORREX_ENCODING_START:
    case RECORD_MSG_ID_CORREX_ENCODING_DRIVE_START:
    case RECORD_MSG_ID_CORREX_ENCODING_PARK_START: {
      CopyInboxToInfo();
      CORREX_INFO i = RecordInfoSnapshot();
      RECORD_LOG(1, "(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d,returnMute:%d)\n",
                 i.recordMode, i.realParkMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark,
                 i.returnMute);
      RecordPrintRearCamInfo(1);
      if (RecordLog().Level() > 2) RecordPrintInfo();
      StartReports(id);
      break;
    }
    case RECORD_MSG_ID_CORREX_ENCODING_STOP:
      RecordStop(1);
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_SLEEP_STOP:
      RecordStop(2);
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_POWEROFF_STOP:
      RECORD_LOG(-1, "record recv : RECORD_MSG_ID_CORREX_ENCODING_POWEROFF_STOP\n");
      RecordPowerOffStop();
      RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
      return false;
    case RECORD_MSG_ID_CORREX_ENCODING_RESTART: {
      RecordStop(0);
      const int mode = WithInfo([](CORREX_INFO& i) { return i.recordMode; });
      RecordStart(mode == 0 ? 0 : 1);
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_RESTARTED);
      break;
    }
    case RECORD_MSG_ID_CORREX_ENCODING_LIVE_START: {
      CopyInboxToInfo();
      if (RecordLog().Level() > 2) RecordPrintInfo();
      RecordPrintRearCamInfo(1);
      int fileCount = 0;
      int ret = RecordEncoderInit(0, &fileCount);
      if (ret > 0) RECORD_LOG(0, "Live Start Encoder Error. SD%d need format.\n", ret);
      RecordLiveOn();
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STARTED);
      break;
    }
    case RECORD_MSG_ID_CORREX_ENCODING_LIVE_STOP:
      RecordLiveOff();
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STOPPED);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PARK_TO_DRIVE:
      if (ParkTimelapse(RecordInfoSnapshot())) {
        RecordChangeTimelapseToDrive();
      } else {
        RecordChangeMotionToDrive();
      }
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_PARK_TO_DRIVE_DONE);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_DRIVE_TO_PARK:
      RECORD_NET_HttpSessionKeep(0);
      if (ParkTimelapse(RecordInfoSnapshot())) {
        RecordChangeDriveToTimelapse();
      } else {
        RecordChangeDriveToMotion();
      }
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_DRIVE_TO_PARK_DONE);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PARK_SAVE_START:
      if (ParkTimelapse(RecordInfoSnapshot())) RECORD_VVR_TimelapseSaveStart();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_DRIVE_RESTART:
      Restart("ENCODING_DRIVE_RESTART");
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_DRIVE_RESTARTED);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PARK_RESTART:
      Restart("ENCODING_PARK_RESTART");
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_PARK_RESTARTED);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_CLOCK_UP:
    case RECORD_MSG_ID_CORREX_ENCODING_CLOCK_DOWN:
      RECORD_VVR_ClockChange();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP:
    case RECORD_MSG_ID_CORREX_ENCODING_MOTION_RECORD_TO_READY:
    case RECORD_MSG_ID_CORREX_ENCODING_MOTION_READY_TO_RECORD:
    case RECORD_MSG_ID_CORREX_ENCODING_TIMELAPSE_RECORD_TO_READY:
    case RECORD_MSG_ID_CORREX_ENCODING_TIMELAPSE_READY_TO_RECORD:
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_DRIVE_RECORD_TO_READY:
      RECORD_VVR_Drive_Stop();
      WithInfo([](CORREX_INFO& i) {
        i.recordMode = 0;
        i.snapshotStatus = 0;
        i.recordStatus = 1;
      });
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_DRIVE_READY_TO_RECORD:
      RECORD_VVR_Drive_Start();
      WithInfo([](CORREX_INFO& i) {
        i.recordMode = 0;
        i.eventStatus = 0;
        i.snapshotStatus = 0;
        i.recordStatus = 1;
      });
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_GSENSOR:
      EndTimelapseEventIfParked();
      RECORD_VVR_EventFlush();
      RecordEventStart(RECORD_EVENT_GSENSOR, 0);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_MANUAL:
      EndTimelapseEventIfParked();
      RECORD_VVR_EventFlush();
      RecordEventStart(RECORD_EVENT_MANUAL, 0);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_MOTION:
      RECORD_VVR_EventFlush();
      RecordEventStart(RECORD_EVENT_MOTION, 0);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_SNAPSHOT:
      RecordSnapshot();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR:
      HighPriority(RECORD_EVENT_GSENSOR);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL:
      HighPriority(RECORD_EVENT_MANUAL);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_TIMELAPSE_NEXT_FILE:
      RecordTimelapseNextFile();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_EVENT_STOP:
      if (WithInfo([](CORREX_INFO& i) { return i.eventStatus; }) != RECORD_EVENT_NONE) {
        RECORD_VVR_EventStop();
        WithInfo([](CORREX_INFO& i) { i.eventStatus = RECORD_EVENT_NONE; });
      }
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PARKEVTAI:
      if (WithInfo([](CORREX_INFO& i) { return i.recordMode; }) == 1) RECORD_VVR_RecParkEvtTypeIsAI();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_PIP_TYPE_CHANGE:
    case RECORD_MSG_ID_CORREX_ENCODING_PIP_POSITION_CHANGE:
      CopyPip();
      RecordSetDisplay();
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP:
      RecordLiveDisplayStop(1);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START:
      RecordLiveDisplayStop(0);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_AUDIO_ENCODER_SET: {
      uint16_t word = WithInfo([&ctx](CORREX_INFO& i) {
        i.micVolume = ctx.inbox.micVolume;
        i.micMute = ctx.inbox.micMute;
        return RecordAudioWord(i);
      });
      RecordSetAudioEncoder(word);
      break;
    }
    case RECORD_MSG_ID_CORREX_ENCODING_PREVIEW_ON:
    case RECORD_MSG_ID_CORREX_ENCODING_PREVIEW_OFF:
      break;
    case RECORD_MSG_ID_CORREX_AUTO_START_STOP: {
      bool recording;
      {
        auto lock = RecordContextLock();
        ctx.inbox = ctx.info;
        ctx.startMs = 0;
        recording = ctx.info.recordStatus == 1;
      }
      RECORD_LOG(1, "+++++++++++++++\nAuto Start/Stop\n+++++++++++++++\n");
      RecordCommand(recording ? RECORD_MSG_ID_CORREX_ENCODING_STOP : RECORD_MSG_ID_CORREX_ENCODING_START);
      break;
    }
    case RECORD_MSG_ID_CORREX_AUTO_EVENT:
      AutoEvent();
      break;
    case RECORD_MSG_ID_CORREX_AUTO_DRIVE_PARK:
      RECORD_LOG(1, "Auto Drive/Park\n");
      RecordCommand(RecordIsDrive() ? RECORD_MSG_ID_CORREX_ENCODING_DRIVE_TO_PARK
                                    : RECORD_MSG_ID_CORREX_ENCODING_PARK_TO_DRIVE);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_SCALE:
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_SCALE:
      RecordSetAdasScale(id);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_START:
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_STOP:
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_START:
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_STOP:
    case RECORD_MSG_ID_CORREX_ENCODING_ADAS_STOP:
      RecordSetAdasStartStop(id);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_FILE_REMOVE:
      if (payload != nullptr && length >= static_cast<int32_t>(sizeof(REMOVE_FILE_INFO))) {
        REMOVE_FILE_INFO rec;
        std::memcpy(&rec, payload, sizeof rec);
        rec.path[sizeof rec.path - 1] = '\0';
        RECORD_LOG(1, "path:%s\n", rec.path);
        RECORD_VVR_RecRemove(&rec);
      }
      break;
    case RECORD_MSG_ID_CORREX_SD_INDEX_FULL:
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_SD_FILE_INDEX_FULL);
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_JPEG_CAPTURE:
      break;
    case RECORD_MSG_ID_CORREX_ENTER_SLEEP:
    case RECORD_MSG_ID_CORREX_EXIT_SLEEP:
      RECORD_LOG(-1, "record msg : RECORD_MSG_ID_CORREX_%s\n", name);
      break;
    case RECORD_MSG_ID_CORREX_WIFI_LIVE_CHANGE: {
      int video;
      {
        auto lock = RecordContextLock();
        video = ctx.stream.video;
      }
      RECORD_LOG(1, "ch(%d)\n", video);
      RECORD_VVR_SetLiveChannel(video);
      break;
    }
    case RECORD_MSG_ID_CORREX_NETWORK_SESSION_RESET:
      RECORD_NET_StreamReset();
      break;
    case RECORD_MSG_ID_CORREX_ADAS_FRONT_REGION: {
      CORREX_INFO i = RecordInfoSnapshot();
      RECORD_VVR_ExtAdasConfig(&i);
      RecordAdasMove(0);
      break;
    }
    case RECORD_MSG_ID_CORREX_ADAS_REAR_REGION:
      RecordAdasMove(1);
      break;
    default:
      RECORD_LOG(-1, "Ui msg : Unknown msg : %ld\n", static_cast<long>(id));
      break;
  }
  return true;
}

void* RecordThread(void*) {
  RecordContext& ctx = RecordCtx();
  RECORD_LOG(1, "run Record Ui Thread\n");
  while (ctx.recordThreadRun) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, RECORD_MSG_TYPE_RECORD) != 1) {
      usleep(10 * 1000);
      continue;
    }
    bool go = RecordHandleMessage(m.id, m.payload, m.param2);
    bbMemFree(m.payload);
    if (!go) ctx.recordThreadRun = false;
  }
  return nullptr;
}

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
  int ret = RECORD_VVR_SDInit(recordMode == 1 ? 4 : 1, &clock, fileCount);
  if (ret > 0) {
    RECORD_LOG(0, "Init Error. Need Format(%d)\n", ret);
  } else if (ret < 0) {
    RECORD_LOG(0, "Init Error. No disk(%d)\n", ret);
  } else {
    RECORD_LOG(1, "Init End(fileCount:%d)\n", fileCount[0]);
    ctx.encoderInit = true;
  }
  return ret;
}

int RecordStart(int type) {
  RecordContext& ctx = RecordCtx();
  const uint64_t t0 = Clock_GetSystemElapseMSEC();
  RECORD_VVR_START_PARAM p;
  std::memset(&p, 0, sizeof p);
  CORREX_INFO i;
  {
    auto lock = RecordContextLock();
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
    ctx.info.recordStatus = 1;
    ctx.startMs = t1;
    ctx.startWall = WallSeconds();
  }
  const uint64_t took = t1 - t0;
  RECORD_LOG(-1, "Start End(%d.%03dsec)\n", static_cast<int>(took / 1000), static_cast<int>(took % 1000));
  RECORD_LOG(-1, "[Elapse Record Start End] time: %d.%03dsec\n", static_cast<int>(t1 / 1000),
             static_cast<int>(t1 % 1000));
  return 1;
}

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
    const uint64_t ran = startMs != 0 && t0 >= startMs ? t0 - startMs : 0;
    RECORD_LOG(1, "Stop Start(%d.%03dsec. Rec Time:%d.%03dsec). Type:%d, Timelapse:%d,%d\n",
               static_cast<int>(t0 / 1000), static_cast<int>(t0 % 1000), static_cast<int>(ran / 1000),
               static_cast<int>(ran % 1000), i.recordMode, i.timelapse.timelapseDrive, i.timelapse.timelapsePark);
    // A pipeline stopped within 5 s of its start is not settled yet.
    const int seconds = static_cast<int>(ran / 1000);
    if (startMs != 0 && seconds < 5) {
      RECORD_LOG(-1, "Recording is not stable yet. Need more time. wait %d secs...\n", 5 - seconds);
      RecordSleepMs((5 - seconds) * 1000);
    }
  }
  WithInfo([](CORREX_INFO& info) { info.userDataEnable = 0; });
  KillTimer(RECORD_TIMER_USERDATA);
  RECORD_VVR_Stop();
  SyncCard();
  RecordIPCCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_RECORD_STOPPED);
  RECORD_LOG(1, "Stop End\n");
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

int RecordPowerOffStop() {
  RECORD_VVR_FastStop(1);
  SyncCard();
  RECORD_LOG(-1, "RecordPowerOffStop (%d) DONE\n", 1);
  WithInfo([](CORREX_INFO& i) { i.userDataEnable = 0; });
  KillTimer(RECORD_TIMER_USERDATA);
  WithInfo([](CORREX_INFO& i) {
    i.recordStatus = 0;
    i.eventStatus = 0;
  });
  return 0;
}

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
  p.audioWord = static_cast<uint16_t>(100 | (i.micMute << 8));
  RECORD_VVR_Start(&p, &i);
  if (i.motion.frontMotionSense || i.motion.rearMotionSense[0] || i.motion.rearMotionSense[1] ||
      i.motion.rearMotionSense[2]) {
    RECORD_LOG(1, "Start - Park. Motion Thresold Ch0:%d/%d, Ch1:%d/%d, Ch2:%d/%d\n", i.motion.frontMotionParam[0],
               i.motion.frontMotionParam[1], i.motion.rearMotionParam[0][0], i.motion.rearMotionParam[0][1],
               i.motion.rearMotionParam[1][0], i.motion.rearMotionParam[1][1]);
    RECORD_VVR_Set_MD_Param(&i.motion);
  }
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

namespace {

using ModeChange = int (*)(int);

int ChangeMode(ModeChange change, bool park) {
  int flags;
  {
    auto lock = RecordContextLock();
    RecordCtx().lastMotion = 0;
    flags = RecordImageFlags(RecordCtx().info);
  }
  change(flags);
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_VVR_SetBitrate(park ? 1 : 0, &i);
  WithInfo([park](CORREX_INFO& info) {
    info.recordMode = park ? 1 : 0;
    info.eventStatus = 0;
    info.snapshotStatus = 0;
    info.recordStatus = 1;
  });
  return 0;
}

}  // namespace

int RecordChangeDriveToMotion() { return ChangeMode(RECORD_VVR_DriveToMotion, true); }
int RecordChangeDriveToTimelapse() { return ChangeMode(RECORD_VVR_DriveToTimelapse, true); }
int RecordChangeDriveToTimelapseNoSave() { return ChangeMode(RECORD_VVR_DriveToTimelapseNoSave, true); }
int RecordChangeMotionToDrive() { return ChangeMode(RECORD_VVR_MotionToDrive, false); }
int RecordChangeTimelapseToDrive() { return ChangeMode(RECORD_VVR_TimelapseToDrive, false); }

int RecordEventStart(int kind, int force) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus != 1) {
    RECORD_LOG(0, "Event %d Start Error. Recording status is not record.(status:%d)\n", kind, i.recordStatus);
    return 0;
  }
  const char* text = nullptr;
  uint32_t startedReport = 0, failedReport = 0;
  switch (kind) {
    case RECORD_EVENT_GSENSOR:
      if (!force && i.eventStatus != RECORD_EVENT_NONE) {
        RECORD_LOG(0, "Event Gsensor Start Error.(status:%d)\n", i.eventStatus);
        return 0;
      }
      text = "GSENSOR";
      startedReport = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STARTED;
      failedReport = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED;
      RECORD_LOG(1, "Event Start - Gsensor\n");
      break;
    case RECORD_EVENT_MOTION:
      if (i.recordMode != 1) {
        RECORD_LOG(0, "Event Motion Start Error. Recording status is not park. (mode:%d)\n", i.recordMode);
        return 0;
      }
      if (i.timelapse.timelapsePark) {
        RECORD_LOG(0, "Event Motion Start Error. Timelapse don't support motion(%d).\n", i.timelapse.timelapsePark);
        return 0;
      }
      if (!force && i.eventStatus != RECORD_EVENT_NONE) {
        RECORD_LOG(0, "Event Motion Start Error.(status:%d)\n", i.eventStatus);
        return 0;
      }
      text = "MOTION";
      startedReport = IPC_MSG_ID_CORVAD_ENCODING_MOTION_STARTED;
      failedReport = IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED;
      RECORD_LOG(1, "Event Start - Motion\n");
      break;
    case RECORD_EVENT_MANUAL:
      if (!force && i.eventStatus != RECORD_EVENT_NONE) {
        RECORD_LOG(0, "Event Manual Start Error.(status:%d)\n", i.eventStatus);
        return 0;
      }
      text = "MANUAL";
      startedReport = IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STARTED;
      failedReport = IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED;
      RECORD_LOG(1, "Event Start - Manual\n");
      break;
    default:
      RECORD_LOG(0, "Event Start Error - %d\n", kind);
      return 0;
  }
  if (RECORD_VVR_EventStart(kind) != 0) {
    RECORD_LOG(-1, "Event End - (%s) Fail\n", text);
    RecordReportFileClosed(failedReport, nullptr);
    return 0;
  }
  WithInfo([kind](CORREX_INFO& info) { info.eventStatus = kind; });
  RecordAppIPCCommand(startedReport);
  RECORD_LOG(1, "Event End\n");
  return 1;
}

int RecordEventStop(int kind, int channel, const char* path) {
  uint32_t report = 0;
  {
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    switch (kind) {
      case 0:
        RECORD_LOG(0, "Invalid File Close(%d)\n", kind);
        return 0;
      case 1:
        RECORD_LOG(3, "Infinite File Close(%d)\n", kind);
        report = IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE;
        break;
      case 2:
        RECORD_LOG(1, "GSensor Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_GSENSOR) {
          RECORD_LOG(-1, ">>>>> GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED;
        break;
      case 4:
        if (i.timelapse.timelapsePark) {
          RECORD_LOG(1, "TimeLapse File Close(%d)\n", kind);
          report = IPC_MSG_ID_CORVAD_ENCODING_PARK_TIMELAPSE_STOPPED;
          break;
        }
        RECORD_LOG(1, "Motion Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_MOTION) {
          RECORD_LOG(-1, ">>>>> Motion Event is finished. but event status is not motion. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED;
        break;
      case 8:
        RECORD_LOG(1, "User Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_MANUAL) {
          RECORD_LOG(-1, ">>>>> User Event is finished. but event status is not user. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED;
        break;
      case 16:
        RECORD_LOG(1, "User Jpeg File Close(%d, channel:%d, status:%d, snap:%d)\n", kind, channel, i.eventStatus,
                   i.snapshotStatus);
        if (i.snapshotStatus != RECORD_SNAPSHOT_RUNNING) {
          RECORD_LOG(-1, ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:%d). Check 2Ch. <<<<<\n",
                     i.snapshotStatus);
          return 0;
        }
        if (channel != 1) {
          RECORD_LOG(-1, ">>>>> Rear Cam[%d] User Jpeg is finished\n", channel);
          return 0;
        }
        i.snapshotStatus = 0;
        report = IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED;
        break;
      case 32:
        RECORD_LOG(1, "Park GSensor Event File Close(%d, status:%d)\n", kind, i.eventStatus);
        if (i.eventStatus != RECORD_EVENT_GSENSOR) {
          RECORD_LOG(-1,
                     ">>>>> Park GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n",
                     i.eventStatus);
          return 0;
        }
        i.eventStatus = RECORD_EVENT_NONE;
        report = IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED;
        break;
      default:
        return 0;
    }
  }
  RecordReportFileClosed(report, path);
  return 1;
}

int RecordFileOpen(const char* path) {
  return RecordAppIPCRecDoneCommand(IPC_MSG_ID_CORVAD_ENCODING_FILE_OPEN, path);
}

int RecordMotionEventCheck(int channel, int detected) {
  if (detected == 0) return 0;
  bool report = false;
  {
    auto lock = RecordContextLock();
    RecordContext& ctx = RecordCtx();
    const CORREX_INFO& i = ctx.info;
    if (i.recordStatus == 1 && i.recordMode == 1 && i.eventStatus == RECORD_EVENT_NONE) {
      const time_t now = WallSeconds();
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

int RecordSnapshot() {
  int eventStatus;
  {
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    if (i.recordStatus != 1) {
      RECORD_LOG(0, "Snapshot Start Error. Recording status is not record.(status:%d)\n", i.recordStatus);
      return 0;
    }
    RECORD_LOG(1, "Snapshot - Start\n");
    i.snapshotStatus = RECORD_SNAPSHOT_RUNNING;
    eventStatus = i.eventStatus;
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STARTED);
  if (RECORD_VVR_Jpeg_Capture(eventStatus) != 0) {
    WithInfo([](CORREX_INFO& i) { i.snapshotStatus = 0; });
    RECORD_LOG(0, "Snapshot - RECORD_VVR_Jpeg_Capture(%d) Error\n", eventStatus);
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED);
  RECORD_LOG(1, "Snapshot - End\n");
  return 1;
}

int RecordTimelapseNextFile() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus != 1) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording status is not record.(status:%d)\n", i.recordStatus);
    return 0;
  }
  if (i.recordMode != 1) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording status is not park. (mode:%d)\n", i.recordMode);
    return 0;
  }
  if (!i.timelapse.timelapsePark) {
    RECORD_LOG(0, "Timelapse Next File Error. Recording mote is not timelapse. (timelapsePark:%d)\n",
               i.timelapse.timelapsePark);
    return 0;
  }
  RECORD_LOG(1, "Timelapse Next File\n");
  RECORD_VVR_EventStart(2);
  return 1;
}

int RecordRequestTimelapseNextFile() { return RecordCommand(RECORD_MSG_ID_CORREX_ENCODING_TIMELAPSE_NEXT_FILE); }

int RecordSetDisplay() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus == 0) {
    RECORD_LOG(0, "SetDisplay Error. Recording status is not record.(status:%d)\n", i.recordStatus);
    return 0;
  }
  return RECORD_VVR_SetDisplay(1, &i);
}

int RecordLiveDisplayStop(int stop) {
  const int status = WithInfo([](CORREX_INFO& i) { return i.recordStatus; });
  if (status == 0) {
    RECORD_LOG(0, "LiveDisplayStop Error. Recording status is not record.(status:%d)\n", status);
    return 0;
  }
  return RECORD_VVR_Live_Display_Stop(stop);
}

int RecordSetAudioEncoder(uint16_t word) {
  RECORD_LOG(1, "SetAudioEncoder. volume:%d, mute:%d\n", word & 0xff, word >> 8);
  return RECORD_VVR_SetAudioEncoder(word);
}

int RecordSetDisplayReverse() { return 0; }

int RecordSetAdasScale(int id) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus == 1 && i.recordMode == 0) {
    RECORD_LOG(4, id == RECORD_MSG_ID_CORREX_ENCODING_LDWS_SCALE ? "RecordSetAdasScale : LDWS\n"
                                                                 : "RecordSetAdasScale : Stop&Go\n");
  } else {
    RECORD_LOG(0, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode.\n");
  }
  return 0;
}

int RecordSetAdasStartStop(int id) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (!(i.recordStatus == 1 && i.recordMode == 0)) {
    RECORD_LOG(0, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:%d\n", id);
    return 0;
  }
  int type;
  switch (id) {
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_START:
      type = 1;
      RECORD_LOG(1, "RecordSetAdasStartStop : LDWS start\n");
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_STOP: type = 2; break;
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_START: type = 3; break;
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_STOP: type = 4; break;
    case RECORD_MSG_ID_CORREX_ENCODING_ADAS_STOP:
      type = 0;
      RECORD_LOG(1, "RecordSetAdasStartStop : adas stop\n");
      break;
    default:
      RECORD_LOG(0, "RecordSetAdasStartStop : type error:%d\n", id);
      return 0;
  }
  return RECORD_VVR_SetAdasStartStop(type);
}

int RecordAdasMove(int channel) {
  int vertical, horizontal, save;
  {
    auto lock = RecordContextLock();
    const CORREX_ADAS_PARAM& a = RecordCtx().info.adasParam;
    vertical = a.ldwsRightAngle;
    horizontal = a.ldwsLeftAngle;
    save = a.regionMove;
  }
  RECORD_LOG(1, "ch(%d) ver(%d), hori (%d) \n", channel, vertical, horizontal);
  int rc = RECORD_VVR_ExtAdasMoveRegion(channel, vertical, horizontal, save, 1);
  if (save) WithInfo([](CORREX_INFO& i) { i.adasParam.regionMove = 0; });
  return rc;
}

int RecordADASCall(int kind, int value) {
  if (kind < 1 || kind > 6) return 0;
  RECORD_LOG(1, "ADAS CALL (%d)(%d)\n", kind, value);
  return RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ADAS_LDWS + kind - 1, value);
}

int RecordAdasReport(int value, int channel) {
  return RecordAppIPC2ParamCommand(IPC_MSG_ID_CORVAD_ENCODING_ADAS_UPDATE, value, channel);
}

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

void RecordPrintRearCamInfo(int level) {
  CORREX_INFO i = RecordInfoSnapshot();
  for (int r = 0; r < 3; ++r) {
    RecordLog().Print(level, "rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", r, i.rearConnect[r], r,
                      i.rearIndex[r], r, i.rearResolution[r]);
  }
}

int RecordClockChange() { return 0; }
