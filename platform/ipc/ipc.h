// Messaging library: inter-process queues of IPC_MESSAGE records and the
// in-process queue of SYSTEM_MESSAGE records.
//
// Inter-process queues are numbered (1000, 2000, ...) and live under the
// runtime folder of the board root, so two simulated boards never see each
// other's messages. A message sent before its receiver has started is kept
// and delivered when it does. Every queue is bounded and a send never
// blocks: on a full queue the message is dropped, logged and counted.
//
// Each queue is a ring of IPC_QUEUE_CAPACITY messages in an owner-only file
// under RuntimeDir()/ipc, shared by mapping; a process that dies inside a
// call (even holding the queue's lock) leaves the queue usable.
#pragma once
#include <cstdint>

#include "ipc/ipc_message.h"

// Messages one inter-process queue holds before it drops.
constexpr uint32_t IPC_QUEUE_CAPACITY = 256;
// Records of one type the in-process queue holds before it drops.
constexpr uint32_t SYSTEM_MESSAGE_CAPACITY = 256;
// Longest wait of a blocking receive that sees nothing.
constexpr int IPC_RECEIVE_WAIT_MS = 200;

// flag 1: the owner (corvad) creates missing queues; flag 0: attach,
// creating a queue that is missing. Either way every queue of the board is
// opened (creating is safe when several programs start at once) and an
// existing queue, with what is pending on it, is never reset. Returns 1 on
// success, -1 when a queue could not be opened (logged).
int IPCMessageInit(int flag, const char* name);
// Delivers msg whole to the queue named in msg.queue. Returns 1 when
// queued, 0 when dropped (queue full), negative on error (a number that is
// no IPC_QUEUE, or a queue that cannot be opened). Calls without
// IPCMessageInit open the queue they name.
int IPCMessageSend(IPC_MESSAGE msg);
// Takes the next message of queue if there is one: 1 copied, 0 none,
// negative on error.
int IPCMessageReceive(IPC_MESSAGE* msg, int queue);
// As IPCMessageReceive, but waits for a message; returns 0 after a few
// hundred milliseconds without one so the caller can look at its stop flag.
int IPCMessageReceiveBlocked(IPC_MESSAGE* msg, int queue);
// Drops what is pending on queue, or on every queue this process has
// received from when queue is 0. Returns the number dropped.
int IPCMessageClear(int queue);
// Closes this process's handles; queue objects stay for the board.
int IPCMessageRemove();
// Messages dropped on queue because it was full, or its lock was not had
// within 50 ms (counted in the queue, so every process sees the same figure).
uint64_t IPCMessageDropped(int queue);

// In-process message: handed from any thread to the program's state
// machine. The payload block is allocated with bbMemAlloc by the poster and
// freed with bbMemFree by the handler.
struct SYSTEM_MESSAGE {
  int32_t type;     // 100 for every message the state machine handles
  int32_t id;
  int32_t param1;
  int32_t param2;   // second parameter, or the payload length
  void* payload;
};
#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(SYSTEM_MESSAGE) == 20, "SYSTEM_MESSAGE is 20 bytes on the device");
#endif

int SystemMessageInit(int key, const char* name);
// Queues msg for the receiver of msg.type. Returns 1 when queued, 0 when
// dropped (queue full; the payload is freed).
int SystemMessageSend(SYSTEM_MESSAGE msg);
// Takes the next record of the given type: 1 taken, 0 none.
int SystemMessageReceive(SYSTEM_MESSAGE* msg, int type);
// As SystemMessageReceive but waits up to a few hundred milliseconds.
int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* msg, int type);
// Drops the pending records of type (every type when 0), freeing each
// payload. Returns the number dropped.
int SystemMessageClear(int type);
int SystemMessageRemove();
