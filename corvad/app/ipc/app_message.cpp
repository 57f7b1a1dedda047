/*
 * Packs commands, parameters and records into messages and hands them to one of two carriers:
 * SystemMessageSend for corvad's own queue and IPCMessageSend for the other programs' queues.
 * In-process posts end in Post, and a record is first duplicated on the heap, because the handler
 * reads it after the poster has returned. Inter-process sends put the bytes inside the IPC_MESSAGE
 * itself, so no block changes hands. The shared records are copied into the message under their
 * own lock, and the lock is released before the send.
 */
#include "app/ipc/app_message.h"

#include <cstring>

#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "ipc/ipc_message.h"
#include "mem/bb_mem.h"

namespace {

// Longest path a recording-done post carries (the recorder's paths fit in
// one message).
constexpr size_t kMaxPath = IPC_MESSAGE_DATA_SIZE - 1;

// Stores the payload pointer as it is. It must be null or a bbMemAlloc block, since the handler
// frees it; the address of a local would be dangling by the time it is read.
int Post(int type, int id, int p1, int p2, void* payload) {
  SYSTEM_MESSAGE m;
  m.type = type;
  m.id = id;
  m.param1 = p1;
  m.param2 = p2;
  m.payload = payload;
  return SystemMessageSend(m);
}

// Posts a copy of size bytes as the payload, with parameter 2 = the length.
int PostCopy(int id, const void* data, size_t size, int length) {
  // The source is often a by-value parameter that ends with the poster, so the message needs a
  // block of its own.
  void* block = bbMemAlloc(size);
  if (block == nullptr) {
    AppDebug(-1, "APP_MSG_TYPE_UI - %d: no memory for a %zu-byte payload, not posted\n", id, size);
    // 0 tells the caller that nothing was queued, as 1 means queued.
    return 0;
  }
  std::memcpy(block, data, size);
  return Post(APP_MSG_TYPE_UI, id, 0, length, block);
}

// The sign is tested before the cast, because a negative int turned into size_t would be huge and
// come out as 800. So -5 gives 0, 300 gives 300 and 1000 gives 800.
size_t ClampLength(int length) {
  if (length <= 0) return 0;
  return static_cast<size_t>(length) > IPC_MESSAGE_DATA_SIZE ? IPC_MESSAGE_DATA_SIZE : static_cast<size_t>(length);
}

// Does not clamp: callers pass a length that already fits the data area.
int Send(uint32_t queue, int id, const void* data, size_t length) {
  return IPCMessageSend(IpcMakeMessage(queue, static_cast<uint32_t>(id), data, length));
}

// Length as given (clamped), bytes only when there are some to copy. A
// length without data goes out over zeroed bytes.
int SendLengthRule(uint32_t queue, int id, int length, const void* data) {
  size_t n = ClampLength(length);
  IPC_MESSAGE m = IpcMakeMessage(queue, static_cast<uint32_t>(id), data, data != nullptr ? n : 0);
  // Replaces the length IpcMakeMessage was given, which is 0 for null data. With length 16 and no
  // data the message still says 16.
  m.length = static_cast<uint32_t>(n);
  return IPCMessageSend(m);
}

}  // namespace

int AppUiCommand(int id) {
  AppDebug(3, "APP_MSG_TYPE_UI - %d\n", id);
  return Post(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
}

int AppUiParamCommand(int id, int param) {
  AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d\n", id, param);
  return Post(APP_MSG_TYPE_UI, id, param, 0, nullptr);
}

int AppUi2ParamCommand(int id, int param1, int param2) {
  AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d, %d\n", id, param1, param2);
  return Post(APP_MSG_TYPE_UI, id, param1, param2, nullptr);
}

int AppUiSDStatusCommand(int id, SDCARD_MASSAGE status) {
  AppDebug(3, "APP_MSG_TYPE_UI sd status - %d, sd1:%x, sd2:%x\n", id, status.sd1Status, status.sd2Status);
  return PostCopy(id, &status, sizeof status, static_cast<int>(sizeof status));
}

int AppUiGpsRMCCommand(int id, GPS_GPRMC rmc) {
  AppDebug(3, "APP_MSG_TYPE_UI GPS RMC - %d\n", id);
  return PostCopy(id, &rmc, sizeof rmc, static_cast<int>(sizeof rmc));
}

int AppUiRecDoneCommand(int id, const char* path) {
  // The precision stops the log from reading past kMaxPath characters, the same bound that strnlen
  // keeps below.
  AppDebug(3, "APP_MSG_TYPE_UI RecDone:%d, filename:%.*s\n", id, static_cast<int>(kMaxPath),
           path != nullptr ? path : "(null)");
  if (path == nullptr) return Post(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
  // A longer path is cut, not refused: 900 characters are posted as 799, with parameter 2 = 799
  // and a block of 800 bytes.
  size_t len = strnlen(path, kMaxPath);
  char* block = static_cast<char*>(bbMemAlloc(len + 1));
  if (block == nullptr) {
    AppDebug(-1, "APP_MSG_TYPE_UI RecDone:%d: no memory, not posted\n", id);
    return 0;
  }
  std::memcpy(block, path, len);
  // memcpy brings no terminator, and a cut path has none at this place, so it is written by hand.
  block[len] = '\0';
  return Post(APP_MSG_TYPE_UI, id, 0, static_cast<int>(len), block);
}

int AppUiSpeedCamCommand(int id, SPEEDCAM_INFO info) {
  AppDebug(3, "APP_MSG_TYPE_UI gps - %d\n", id);
  return PostCopy(id, &info, sizeof info, static_cast<int>(sizeof info));
}

int AppUiDebugModeParamCommand(int id, const DEBUG_MODE* mode) {
  AppDebug(3, "APP_MSG_TYPE_UI Debug Mode - %d\n", id);
  // Checked here because PostCopy would read the whole record through the pointer.
  if (mode == nullptr) {
    AppDebug(-1, "APP_MSG_TYPE_UI Debug Mode - %d: no record, not posted\n", id);
    return 0;
  }
  return PostCopy(id, mode, sizeof *mode, static_cast<int>(sizeof *mode));
}

int AppAdasCommand(int id) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d\n", id);
  return Post(APP_MSG_TYPE_ADAS, id, 0, 0, nullptr);
}

int AppAdasParamCommand(int id, int param) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter:%d\n", id, param);
  return Post(APP_MSG_TYPE_ADAS, id, param, 0, nullptr);
}

int AppAdas2ParamCommand(int id, int param1, int param2) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter1:%d, parameter2:%d\n", id, param1, param2);
  return Post(APP_MSG_TYPE_ADAS, id, param1, param2, nullptr);
}

int AppRecordIPCCommand(int id) {
  constexpr int kSize = static_cast<int>(sizeof(CORREX_INFO));
  AppDebug(3, "IPC_MSG_TYPE_CORREX - command:%d, type:%d, id:%d, size:%d\n", id, IPC_QUEUE_CORREX, id, kSize);
  IPC_MESSAGE m;
  {
    // The lock covers just the copy into m. The send runs after it is released, so a slow queue
    // cannot hold up the threads that update the record.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    m = IpcMakeMessage(IPC_QUEUE_CORREX, static_cast<uint32_t>(id), AppGetRecordInfo(), sizeof(CORREX_INFO));
  }
  return IPCMessageSend(m);
}

int AppRecordIPCUserDataCommand(int id, const void* data, int length) {
  AppDebug(3, "IPC_MSG_TYPE_CORREX - user data command:%d, type:%d, id:%d, size:%d\n", id, IPC_QUEUE_CORREX, id,
           length);
  return SendLengthRule(IPC_QUEUE_CORREX, id, length, data);
}

int AppRecordUserDataCallBack(const void* data, int length) {
  // A single field, so it is read without the record's lock. The result of the send is dropped.
  if (AppGetRecordInfo()->recordStatus != -1) {
    AppRecordIPCUserDataCommand(IPC_MSG_ID_CORREX_ENCODING_USERDATA_UPDATE, data, length);
  }
  return 0;
}

int AppRecordIPCStreamInfoCommand() {
  IPC_MESSAGE m;
  {
    std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
    m = IpcMakeMessage(IPC_QUEUE_CORREX, 4056, AppGetStreamInfo(), sizeof(NETWORK_STREAM_INFO));
  }
  return IPCMessageSend(m);
}

int AppRecordIPCStreamingInfoCommand(int queue, int id, int length, const void* data) {
  // Differs from SendLengthRule: without data the length is dropped too, so length 16 with null
  // data goes out as 0.
  bool with = length != 0 && data != nullptr;
  return Send(static_cast<uint32_t>(queue), id, with ? data : nullptr, with ? ClampLength(length) : 0);
}

int AppWifiIPCFileCommand(int id, int fileKind, const char* name) {
  const char* n = name != nullptr ? name : "";
  // The scan stops at 800, so the length logged for a refused name is never above 800.
  size_t len = strnlen(n, IPC_MESSAGE_DATA_SIZE);
  // The kind takes 4 of the 800 bytes. A name of 796 characters fills the payload exactly; one of
  // 797 is refused.
  if (len > IPC_MESSAGE_DATA_SIZE - sizeof(int32_t)) {
    AppDebug(-1, "IPC_MSG_TYPE_WIFI - command:%d, fileType:%d: name too long (%zu), not sent\n", id, fileKind, len);
    return -1;
  }
  // Logged after the length check: by now the name is known to end within 796 characters, so a
  // plain %s reads no further.
  AppDebug(0, "IPC_MSG_TYPE_WIFI - command:%d, fileType:%d, filename:%s\n", id, fileKind, n);
  uint8_t payload[IPC_MESSAGE_DATA_SIZE];
  int32_t kind = fileKind;
  std::memcpy(payload, &kind, sizeof kind);
  std::memcpy(payload + sizeof kind, n, len);
  // payload is not cleared beforehand, so the length must count just the bytes written above: a
  // 10-character name sends 14.
  return Send(IPC_QUEUE_WIFI, id, payload, len + sizeof kind);
}

int AppWifiIPCDataCommand(int id, int length, const void* data) {
  AppDebug(3, "IPC_MSG_TYPE_WIFI - command:%d, size:%d\n", id, length);
  return SendLengthRule(IPC_QUEUE_WIFI, id, length, data);
}

int AppConnectIPCDataCommand(int id, int length, const void* data) {
  AppDebug(3, "IPC_MSG_TYPE_CONNECT - command:%d, size:%d\n", id, length);
  return SendLengthRule(IPC_QUEUE_CORLINK, id, length, data);
}

int AppPlayerIPCCommand(int id) {
  AppDebug(3, "IPC_MSG_TYPE_CORMIRA - %d\n", id);
  return Send(IPC_QUEUE_CORMIRA, id, nullptr, 0);
}

int AppGuiDebugModeParamIPCCommand(int id, const DEBUG_MODE* mode) {
  AppDebug(3, "IPC_MSG_TYPE_CORVIS - command:%d\n", id);
  // Refused with -1, where the in-process poster of the same record returns 0.
  if (mode == nullptr) {
    AppDebug(-1, "IPC_MSG_TYPE_CORVIS - command:%d: no record, not sent\n", id);
    return -1;
  }
  return Send(IPC_QUEUE_CORVIS, id, mode, sizeof *mode);
}

// The parameters are unnamed because nothing reads them. The 0 does not mean that a message went
// out.
int AppGuiIPCNotificationCommand(int) { return 0; }
int AppGuiIPCNotificationParamCommand(int, int) { return 0; }
int AppGuiIPCCommand(int) { return 0; }
int AppGuiIPCParamCommand(int, int) { return 0; }
int AppGuiIPC2ParamsCommand(int, int, int) { return 0; }
int AppGuiIPCGPSSenseParamCommand(int, const GPS_SENSITIVITY*) { return 0; }
int AppGuiSpeedCamIPCCommand(int, SPEEDCAM_INFO) { return 0; }
