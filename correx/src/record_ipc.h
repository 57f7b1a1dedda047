// The recorder's message senders and its command queue (thread "IPCRecord"
// on queue 4000, which also serves the program's timers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "ipc/ipc_message.h"
#include "records/cormira.h"

// Longest path text a file report carries.
constexpr size_t kRecordReportPathMax = 799;

// To corvad (queue 1000) unless a queue is named. Each returns what
// IPCMessageSend returned.
int RecordAppIPCCommand(uint32_t id);                       // own CORREX_INFO
int RecordIPCCommand(uint32_t queue, uint32_t id);          // 772 zero bytes
int RecordAppIPCParamCommand(uint32_t id, int32_t value);
int RecordAppIPC2ParamCommand(uint32_t id, int32_t a, int32_t b);
int RecordAppIPCDataCommand(uint32_t id, const void* data, size_t length);
int RecordIPCDataCommand(uint32_t queue, uint32_t id, size_t length, const void* data);
// The path without its terminating zero, cut to 799 characters; no data for
// a missing path.
int RecordAppIPCRecDoneCommand(uint32_t id, const char* path);
int RecordAppIPCDataParamCommand(uint32_t queue, uint32_t id, const void* data, size_t length);
// A broken-down time as the 44-byte wire record.
int RecordAppIPCRtcCommand(uint32_t id, const struct tm* tm);

// A file-closed report and the update that must follow it, sent as one pair
// (no other file report comes between them).
void RecordReportFileClosed(uint32_t id, const char* path);

// In-process posts.
int RecordCommand(int32_t id);
int RecordSystemCommand(int32_t id);
int RecordSystemParamCommand(int32_t id, int32_t value);
int RecordFileRemoveCommand(int32_t id, const REMOVE_FILE_INFO* record);
// Drains queue 4000 without acting on what it drops.
void RecordClearIPCMsg();

// Sends message 4062 with the timer id to the own queue.
void RecordTimerCallback(int timerId);

// One message of queue 4000, as the thread handles it.
void RecordHandleCommand(const IPC_MESSAGE& msg);
// Thread body of "IPCRecord".
void* IPCRecordInterfaceThread(void* arg);
