/*
 * Wraps a message id and its payload into one inter-process message and sends it at once on the
 * calling thread. Each public function fixes the destination queue and the payload's shape, then
 * goes through Send, directly or by way of SendWords. No state is kept between calls. The request
 * thread's file removal also ends here, in GuiRecordFileRemoveCommand.
 */
#include "ipc/gui_senders.h"

#include <cstring>

#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "shell/gui_log.h"

namespace {

// The length is in bytes; callers without a payload pass null and 0.
int Send(uint32_t queue, int id, const void* data, size_t length) {
  return IPCMessageSend(IpcMakeMessage(queue, static_cast<uint32_t>(id), data, length));
}

// Takes a count of words, not bytes: two words go out as 8 bytes.
int SendWords(uint32_t queue, int id, const int32_t* words, size_t count) {
  return Send(queue, id, words, count * sizeof(int32_t));
}

}  // namespace

int GuiIPCCommand(int id) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVIS - %d\n", id);
  return Send(IPC_QUEUE_CORVIS, id, nullptr, 0);
}

int GuiAppIPCCommand(int id) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVAD - %d\n", id);
  return Send(IPC_QUEUE_CORVAD, id, nullptr, 0);
}

int GuiAppIPCParamCommand(int id, int p) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVAD param - %d, %d\n", id, p);
  const int32_t w[] = {p};
  return SendWords(IPC_QUEUE_CORVAD, id, w, 1);
}

int GuiAppIPC2ParamCommand(int id, int p1, int p2) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVAD param - %d, %d, %d\n", id, p1, p2);
  const int32_t w[] = {p1, p2};
  return SendWords(IPC_QUEUE_CORVAD, id, w, 2);
}

// The size comes from the type, so mode must point to a whole DEBUG_MODE.
int GuiAppIPCDebugModeParamCommand(int id, const DEBUG_MODE* mode) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVAD param - %d\n", id);
  return Send(IPC_QUEUE_CORVAD, id, mode, sizeof *mode);
}

int GuiPlayerIPCCommand(int id) {
  GuiDebug(3, "IPC_MSG_TYPE_CORMIRA - %d\n", id);
  return Send(IPC_QUEUE_CORMIRA, id, nullptr, 0);
}

int GuiPlayerIPCParamCommand(int id, int p) {
  GuiDebug(3, "IPC_MSG_TYPE_CORMIRA param - %d, %d\n", id, p);
  const int32_t w[] = {p};
  return SendWords(IPC_QUEUE_CORMIRA, id, w, 1);
}

int GuiPlayerIPCPlayCommand(int id, const CORMIRA_INFO* info) {
  GuiDebug(3, "IPC_MSG_TYPE_CORMIRA play - %d\n", id);
  return Send(IPC_QUEUE_CORMIRA, id, info, sizeof *info);
}

int GuiPlayerIPCZoomCommand(int id, CORMIRA_ZOOM zoom) {
  GuiDebug(3, "IPC_MSG_TYPE_CORMIRA play - %d\n", id);
  return Send(IPC_QUEUE_CORMIRA, id, &zoom, sizeof zoom);
}

int GuiPlayerIPCCaptureCommand(int id, CORMIRA_CAPTURE capture) {
  GuiDebug(3, "IPC_MSG_TYPE_CORMIRA play - %d\n", id);
  return Send(IPC_QUEUE_CORMIRA, id, &capture, sizeof capture);
}

int GuiRecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* file) {
  // At most the path field's size is printed, so a path that fills it without an ending zero is
  // not overrun.
  GuiDebug(3, "IPC_MSG_TYPE_CORREX : %.*s\n", static_cast<int>(sizeof file->path), file->path);
  return Send(IPC_QUEUE_CORREX, id, file, sizeof *file);
}

// Only queues the id; whatever the expiry triggers runs later, where queue 2000 is read.
void GuiTimerCallback(int timerId) {
  GuiDebug(3, "IPC_MSG_TYPE_CORVIS - IPC_MSG_ID_CORVIS_TIMER : %d\n", timerId);
  const int32_t w[] = {timerId};
  SendWords(IPC_QUEUE_CORVIS, IPC_MSG_ID_CORVIS_TIMER, w, 1);
}
