/*
 * Turns messages from the recorder's queue into posts for RecordThread, and packs the recorder's
 * own reports for other queues. IPCRecordInterfaceThread receives a message, and
 * RecordHandleCommand looks its id up in kCommands, puts the payload where the row's action says
 * and then posts the row's message. Payload data goes into the shared RecordContext under its lock
 * before the post, so RecordThread finds it in place when it wakes. Timer expiries come in through
 * the same queue and are therefore handled in turn with the commands.
 */
#include "record_ipc.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "mem/bb_mem.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_log.h"
#include "record_msg.h"
#include "record_options.h"
#include "records/http_answers.h"

namespace {

// Held across both sends of RecordReportFileClosed. It orders only the reports that go through
// that function, not those sent by a direct call to RecordAppIPCRecDoneCommand.
std::mutex g_fileReportMutex;

int Send(uint32_t queue, uint32_t id, const void* data, size_t length) {
  IPC_MESSAGE m = IpcMakeMessage(queue, id, data, length);
  return IPCMessageSend(m);
}

// Every fixed text of a received stream description ends inside its field.
void TerminateTexts(NETWORK_STREAM_INFO* s) {
  // Only the last byte is overwritten: a shorter text stays as it was, and one that fills the
  // field loses its final character. The %s logging of these fields depends on it.
  s->ipaddress[sizeof s->ipaddress - 1] = '\0';
  s->interface[sizeof s->interface - 1] = '\0';
  s->mount[sizeof s->mount - 1] = '\0';
  s->path[sizeof s->path - 1] = '\0';
  s->name[sizeof s->name - 1] = '\0';
  s->encoder[sizeof s->encoder - 1] = '\0';
  s->ssid[sizeof s->ssid - 1] = '\0';
  s->wpapsk[sizeof s->wpapsk - 1] = '\0';
}

// The payload as a whole record: bytes the message does not carry are 0.
template <typename T>
T PayloadAs(const IPC_MESSAGE& m) {
  T rec;
  std::memset(&rec, 0, sizeof rec);
  IpcCopyPayload(m, &rec, sizeof rec);
  return rec;
}

// An audio-dump name: a plain file name, or a file on a card, never a path
// that leaves it.
bool AudioDumpNameAllowed(const char* name) {
  // The test for two dots looks at the whole name, so "/mnt/mmc/../x" is refused although its
  // prefix is right, and so is a plain "a..b".
  if (name[0] == '\0' || std::strstr(name, "..") != nullptr) return false;
  if (std::strchr(name, '/') == nullptr) return true;
  // The compared lengths 9 and 10 include the closing slash, so "/mnt/mmc/a" matches while
  // "/mnt/mmc2/a" and "/mnt/mmcx" do not.
  return std::strncmp(name, "/mnt/mmc/", 9) == 0 || std::strncmp(name, "/mnt/mmc1/", 10) == 0;
}

// What the thread does with a command.
enum class Action {
  kStart,        // payload into the inbox, version text over it, post
  kCopy,         // payload into the inbox, post
  // Nothing is stored: the id alone tells RecordThread what to do.
  kPost,
  kPip,
  kAudio,
  kUserData,
  kOffReason,
  kIspUpdated,
  // The one action whose post carries a payload, so it sends the post itself.
  kFileRemove,
  kStreamChange,
  kStreamInfo,
  kVodStart,
  kVodTrack,
  kBookmark,
  kTimer,
  kTestScript,
  kAudioDump,
  kAdasRegion,
};

struct Command {
  uint32_t id;
  Action action;
  int32_t post;  // RecordThread message, 0 for none
};

// The post id has to be listed because it does not follow from the command id by a fixed offset:
// 4031 gives 231, but 4032 gives 233 and 4068 gives 256.
constexpr Command kCommands[] = {
    {4001, Action::kStart, 201},  {4002, Action::kPost, 202},   {4003, Action::kPost, 203},
    {4004, Action::kStart, 204},  {4005, Action::kStart, 205},  {4006, Action::kPost, 206},
    {4007, Action::kPost, 207},   {4008, Action::kStart, 208},  {4009, Action::kPost, 209},
    {4010, Action::kPost, 210},   {4011, Action::kPost, 211},   {4012, Action::kPost, 212},
    {4013, Action::kCopy, 213},   {4014, Action::kCopy, 214},   {4015, Action::kPost, 215},
    {4016, Action::kPost, 216},   {4017, Action::kPost, 217},   {4018, Action::kPost, 218},
    {4019, Action::kPost, 219},   {4020, Action::kPost, 220},   {4021, Action::kPost, 221},
    {4022, Action::kPost, 222},   {4023, Action::kPost, 223},   {4024, Action::kCopy, 224},
    {4025, Action::kPost, 225},   {4026, Action::kPost, 226},   {4027, Action::kPost, 227},
    {4028, Action::kPost, 228},   {4029, Action::kPost, 229},   {4030, Action::kPost, 230},
    {4031, Action::kPost, 231},   {4032, Action::kPost, 233},   {4033, Action::kPost, 234},
    {4034, Action::kPip, 235},    {4035, Action::kPip, 236},    {4036, Action::kPost, 238},
    {4037, Action::kPost, 239},   {4038, Action::kAudio, 240},  {4039, Action::kPost, 241},
    {4040, Action::kPost, 242},   {4043, Action::kUserData, 0}, {4044, Action::kOffReason, 0},
    {4045, Action::kPost, 246},   {4046, Action::kPost, 247},   {4047, Action::kPost, 248},
    {4048, Action::kPost, 249},   {4049, Action::kPost, 250},   {4050, Action::kPost, 251},
    {4051, Action::kPost, 252},   {4053, Action::kIspUpdated, 0}, {4054, Action::kFileRemove, 253},
    {4055, Action::kStreamChange, 258}, {4056, Action::kStreamInfo, 0}, {4057, Action::kVodStart, 0},
    {4058, Action::kVodTrack, 0}, {4059, Action::kBookmark, 0}, {4060, Action::kPost, 259},
    {4062, Action::kTimer, 0},    {4063, Action::kTestScript, 0}, {4065, Action::kAudioDump, 0},
    {4066, Action::kAdasRegion, 260}, {4067, Action::kAdasRegion, 261}, {4068, Action::kPost, 256},
    {4069, Action::kPost, 257},
};

// Returns null for an id without a row, such as 4041 or 4042, which the caller then logs as
// unknown.
const Command* FindCommand(uint32_t id) {
  for (const auto& c : kCommands) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void LogCommand(uint32_t id) {
  // 4048 is logged under the name of 4047.
  const char* name = IpcCorrexMsgName(id == 4048 ? 4047 : id);
  bool record = (id >= 4053 && id <= 4060) || id == 4063 || id == 4065 || id == 4068 || id == 4069;
  if (id == 4054 || id == 4065) return;  // logged with their payload
  // The timer and the sensor samples come many times a second.
  const int level = id == 4062 || id == 4043 ? 4 : 1;
  RECORD_LOG(level, "%sipc msg : %s\n", record ? "Record " : "", name ? name : "(no name)");
}

// Stores the sample as the current one and passes it to the media layer. While userDataEnable is 0
// the sample is dropped and the stored one stays unchanged.
void PushUserData(const USERDATA_RECORD& sample) {
  USERDATA_RECORD copy;
  {
    auto lock = RecordContextLock();
    RecordContext& ctx = RecordCtx();
    if (!ctx.info.userDataEnable) {
      RECORD_LOG(1, "User Data received. but it's disable.\n");
      return;
    }
    ctx.userData = sample;
    copy = ctx.userData;
  }
  // Called after the lock is released, with a private copy, so the media layer neither runs under
  // the context lock nor sees a sample that changes meanwhile.
  RECORD_VVR_PutUserData(&copy);
}

void HandleTimer(const IPC_MESSAGE& m) {
  // -1 matches no timer, so a message without a payload ends in the default branch instead of
  // passing for timer 0.
  int32_t timer = -1;
  IpcCopyPayload(m, &timer, sizeof timer);
  switch (timer) {
    // Feeds an all-zero sample along the same path as command 4043, so the enable test applies
    // here too.
    case RECORD_TIMER_USERDATA: {
      USERDATA_RECORD zero;
      std::memset(&zero, 0, sizeof zero);
      PushUserData(zero);
      break;
    }
    case RECORD_TIMER_ALIVE: {
      // Copied under the lock and sent after it, so a slow send does not hold up the threads that
      // need the context.
      RECORD_STATUS_VAR status;
      {
        auto lock = RecordContextLock();
        status = RecordCtx().status;
      }
      RecordAppIPCDataCommand(IPC_MSG_ID_CORVAD_ENCODING_ALIVE, &status, sizeof status);
      break;
    }
    case RECORD_TIMER_TEST1:
    case RECORD_TIMER_TEST2:
    case RECORD_TIMER_TEST3:
      // The three test timers map to three consecutive message ids: timer 2 adds 0, timer 3 adds 1
      // and timer 4 adds 2.
      RecordCommand(RECORD_MSG_ID_CORREX_AUTO_START_STOP + (timer - RECORD_TIMER_TEST1));
      break;
    case RECORD_TIMER_RUN_NOTICE:
      RECORD_LOG(1, "Record run. it's not dead\n");
      RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_RUN);
      break;
    default:
      RECORD_LOG(1, "Record ipc TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer));
      break;
  }
}

}  // namespace

int RecordAppIPCCommand(uint32_t id) {
  // The snapshot releases the context lock before the send starts, so other threads can go on
  // while the message is queued.
  CORREX_INFO info = RecordInfoSnapshot();
  return Send(IPC_QUEUE_CORVAD, id, &info, sizeof info);
}

int RecordIPCCommand(uint32_t queue, uint32_t id) {
  IPC_MESSAGE m = IpcMakeMessage(queue, id, nullptr, 0);
  // The message is built without data and its length raised afterwards, so the receiver gets the
  // size of a full record although nothing is read from the context.
  m.length = sizeof(CORREX_INFO);
  return IPCMessageSend(m);
}

int RecordAppIPCParamCommand(uint32_t id, int32_t value) {
  return Send(IPC_QUEUE_CORVAD, id, &value, sizeof value);
}

int RecordAppIPC2ParamCommand(uint32_t id, int32_t a, int32_t b) {
  int32_t v[2] = {a, b};
  return Send(IPC_QUEUE_CORVAD, id, v, sizeof v);
}

int RecordAppIPCDataCommand(uint32_t id, const void* data, size_t length) {
  // A null pointer forces the length to 0, whatever the caller passed, so nothing is read through
  // it.
  return Send(IPC_QUEUE_CORVAD, id, data, data ? length : 0);
}

int RecordIPCDataCommand(uint32_t queue, uint32_t id, size_t length, const void* data) {
  return Send(queue, id, data, data ? length : 0);
}

int RecordAppIPCRecDoneCommand(uint32_t id, const char* path) {
  // strnlen stops at the limit, so a path of 850 characters is cut to its first 799. The same
  // count bounds the log line, and a null path gives 0.
  size_t n = path ? strnlen(path, kRecordReportPathMax) : 0;
  RECORD_LOG(-1, "IPC_MSG_TYPE_CORVAD : RecDone:%u, filename:%.*s\n", id, static_cast<int>(n),
             path ? path : "");
  return Send(IPC_QUEUE_CORVAD, id, path, n);
}

int RecordAppIPCDataParamCommand(uint32_t queue, uint32_t id, const void* data, size_t length) {
  // Longer data is cut without an error: 1000 bytes go out as 799, and the return value does not
  // show it.
  if (length > kRecordReportPathMax) length = kRecordReportPathMax;
  return Send(queue, id, data, data ? length : 0);
}

int RecordAppIPCRtcCommand(uint32_t id, const struct tm* tm) {
  // A null time sends the zeroed record, which the log line shows as 1900/01/00-00:00:00.
  WIRE_TM w{};
  if (tm != nullptr) w = WireTmFromTm(*tm);
  RECORD_LOG(1, "IPC_MSG_TYPE_CORVAD : IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE(%04d/%02d/%02d-%02d:%02d:%02d)\n",
             w.tm_year + 1900, w.tm_mon + 1, w.tm_mday, w.tm_hour, w.tm_min, w.tm_sec);
  return Send(IPC_QUEUE_CORVAD, id, &w, sizeof w);
}

void RecordReportFileClosed(uint32_t id, const char* path) {
  // Both sends happen under this lock. Released between them, it would let another thread's file
  // report slip in before the update.
  std::lock_guard<std::mutex> lock(g_fileReportMutex);
  RecordAppIPCRecDoneCommand(id, path);
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_UPDATE);
}

// Posts an id with no payload: RecordThread learns what to do from the id and takes the data from
// the context.
int RecordCommand(int32_t id) {
  SYSTEM_MESSAGE m{RECORD_MSG_TYPE_RECORD, id, 0, 0, nullptr};
  return SystemMessageSend(m);
}

int RecordSystemCommand(int32_t id) {
  SYSTEM_MESSAGE m{RECORD_MSG_TYPE_SYSTEM, id, 0, 0, nullptr};
  return SystemMessageSend(m);
}

int RecordSystemParamCommand(int32_t id, int32_t value) {
  SYSTEM_MESSAGE m{RECORD_MSG_TYPE_SYSTEM, id, value, 0, nullptr};
  return SystemMessageSend(m);
}

// The message outlives this call, so the record is copied into a block of its own, which
// RecordThread frees after handling it. If no block can be had, nothing is posted and 0 is
// returned.
int RecordFileRemoveCommand(int32_t id, const REMOVE_FILE_INFO* record) {
  void* block = bbMemAlloc(sizeof(REMOVE_FILE_INFO));
  if (block == nullptr) return 0;
  std::memcpy(block, record, sizeof(REMOVE_FILE_INFO));
  SYSTEM_MESSAGE m{RECORD_MSG_TYPE_RECORD, id, 0, static_cast<int32_t>(sizeof(REMOVE_FILE_INFO)), block};
  return SystemMessageSend(m);
}

void RecordClearIPCMsg() {
  IPC_MESSAGE m;
  // Any result other than 1 ends the draining. Each dropped message leaves a log line but no other
  // trace.
  while (IPCMessageReceive(&m, IPC_QUEUE_CORREX) == 1) {
    RECORD_LOG(1, "[IPC MSG Clear] type:%u, id:%u, size:%u\n", m.queue, m.id, m.length);
  }
}

// Expiries go through the queue so that the work runs on the IPCRecord thread and not in the
// timer's context. The payload is the 4-byte id that HandleTimer reads back.
void RecordTimerCallback(int timerId) {
  int32_t id = timerId;
  Send(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_TIMER, &id, sizeof id);
}

// Handles one message completely: exit first, then the table lookup, the log line, the row's
// action and last the row's post. A return inside the switch skips that post.
void RecordHandleCommand(const IPC_MESSAGE& m) {
  RecordContext& ctx = RecordCtx();
  if (m.id == static_cast<uint32_t>(RECORD_MSG_ID_EXIT)) {
    // The exit is passed on before this thread's own flag is cleared, so one message ends both
    // loops.
    RecordCommand(RECORD_MSG_ID_EXIT);
    ctx.ipcThreadRun = false;
    RECORD_LOG(1, "stop IPC Record Thread\n");
    return;
  }
  const Command* c = FindCommand(m.id);
  if (c == nullptr) {
    RECORD_LOG(-1, "Record ipc msg : Unknown msg : %ld\n", static_cast<long>(m.id));
    return;
  }
  LogCommand(m.id);
  switch (c->action) {
    case Action::kStart:
    case Action::kCopy: {
      // The lock ends with this case block, before the post below, so the inbox is complete by the
      // time RecordThread can react.
      auto lock = RecordContextLock();
      IpcCopyPayload(m, &ctx.inbox, sizeof ctx.inbox);
      // Has to follow the copy, which would otherwise put the sender's version text back.
      if (c->action == Action::kStart) RecordSetVersionText(&ctx.inbox);
      break;
    }
    case Action::kPost:
      break;
    case Action::kPip: {
      CORREX_INFO rec = PayloadAs<CORREX_INFO>(m);
      auto lock = RecordContextLock();
      // Just the picture-in-picture part is taken over; the other inbox fields keep the values of
      // earlier commands.
      ctx.inbox.pip = rec.pip;
      RECORD_LOG(1, "(pipType:%d,pipPosition:%d)\n", rec.pip.pipType, rec.pip.pipPosition);
      break;
    }
    case Action::kAudio: {
      CORREX_INFO rec = PayloadAs<CORREX_INFO>(m);
      auto lock = RecordContextLock();
      ctx.inbox.micVolume = rec.micVolume;
      ctx.inbox.micMute = rec.micMute;
      RECORD_LOG(1, "(volume:%d,mute:%d)\n", rec.micVolume, rec.micMute);
      break;
    }
    case Action::kUserData:
      PushUserData(PayloadAs<USERDATA_RECORD>(m));
      break;
    case Action::kOffReason: {
      CORREX_INFO rec = PayloadAs<CORREX_INFO>(m);
      auto lock = RecordContextLock();
      // Written to both records: RecordGetOffReason and the outgoing reports read info, so they
      // show the new reason at once, without waiting for RecordThread.
      ctx.info.offReason = rec.offReason;
      ctx.inbox.offReason = rec.offReason;
      RECORD_LOG(1, "(reason:%d)\n", rec.offReason);
      break;
    }
    case Action::kIspUpdated:
      Record_isp_tuning_ver_reload(0);
      break;
    case Action::kFileRemove: {
      REMOVE_FILE_INFO rec = PayloadAs<REMOVE_FILE_INFO>(m);
      // Done before the path is logged as text and before the record is copied into the post.
      rec.path[sizeof rec.path - 1] = '\0';
      RECORD_LOG(1, "Record ipc msg : IPC_MSG_ID_CORREX_ENCODING_FILE_REMOVE:%s\n", rec.path);
      RecordFileRemoveCommand(c->post, &rec);
      // The post has already gone out with its payload. Falling through to the common post would
      // send 253 a second time with none.
      return;
    }
    case Action::kStreamChange:
    case Action::kStreamInfo:
    case Action::kVodStart: {
      NETWORK_STREAM_INFO s = PayloadAs<NETWORK_STREAM_INFO>(m);
      TerminateTexts(&s);
      {
        auto lock = RecordContextLock();
        // Stored only after its texts are terminated, so readers of the context never meet an
        // open-ended field. The local copy serves the logging and the forwarding without the lock.
        ctx.stream = s;
      }
      if (c->action == Action::kStreamInfo) {
        RECORD_LOG(1, "ip:%s, port:%d, mount:%s, video:%d\n", s.ipaddress, s.port, s.mount, s.video);
      } else if (c->action == Action::kVodStart) {
        RecordIPCDataCommand(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STARTVOD, sizeof s, &s);
      }
      break;
    }
    case Action::kVodTrack: {
      // Stays 0 when the message carries no payload, and 0 is then what the streamer receives.
      int32_t track = 0;
      IpcCopyPayload(m, &track, sizeof track);
      RecordIPCDataCommand(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_CHANGEVODTRACK, sizeof track, &track);
      break;
    }
    case Action::kBookmark: {
      NET_BOOKMARK bookmark = PayloadAs<NET_BOOKMARK>(m);
      (void)bookmark;
      break;
    }
    case Action::kTimer:
      HandleTimer(m);
      break;
    case Action::kTestScript:
      // The length field is limited to the size of the data buffer, so a larger value cannot make
      // the script reader run past its end.
      RecordTestScriptStart(m.data, m.length < IPC_MESSAGE_DATA_SIZE ? m.length : IPC_MESSAGE_DATA_SIZE);
      break;
    case Action::kAudioDump: {
      // Up to 32 characters are accepted, and the 33rd byte of name leaves room for the
      // terminating zero.
      if (m.length > 32) {
        RECORD_LOG(0, "IPC_MSG_ID_CORREX_TEST_AUDIO_DUMP: %u is wrong???\n", m.length);
        return;
      }
      char name[33];
      IpcCopyText(m, name, sizeof name);
      RECORD_LOG(1, "Record ipc msg : IPC_MSG_ID_CORREX_TEST_AUDIO_DUMP [%s]\n", name);
      if (!AudioDumpNameAllowed(name)) {
        RECORD_LOG(0, "audio dump refused: %s is not a file on the card\n", name);
        return;
      }
      RecordDumpAudioData(name);
      break;
    }
    case Action::kAdasRegion: {
      // The driver-assistance part of corvad's record; the status fields
      // stay RecordThread's.
      CORREX_INFO rec = PayloadAs<CORREX_INFO>(m);
      // These two parts go straight into info, not the inbox, and the lock is released before 260
      // or 261 is posted.
      auto lock = RecordContextLock();
      ctx.info.adas = rec.adas;
      ctx.info.adasParam = rec.adasParam;
      break;
    }
  }
  // Reached by the actions that did not return early; a row with post 0 is finished without
  // involving RecordThread.
  if (c->post != 0) RecordCommand(c->post);
}

// Runs until ipcThreadRun is cleared, which the exit message does from inside RecordHandleCommand.
// The flag is tested between messages, so a command in progress is always completed.
void* IPCRecordInterfaceThread(void*) {
  RecordContext& ctx = RecordCtx();
  RECORD_LOG(1, "run IPC Record Thread\n");
  while (ctx.ipcThreadRun) {
    IPC_MESSAGE m;
    int rc = IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX);
    if (rc < 0) {
      // A failed receive waits 10 ms to avoid a busy loop; a result of 0 means no message to
      // handle and goes straight back to the flag test.
      usleep(10 * 1000);
      continue;
    }
    if (rc == 0) continue;
    RecordHandleCommand(m);
  }
  return nullptr;
}
