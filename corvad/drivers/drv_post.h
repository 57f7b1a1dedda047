// Posts a report to the state machine: a type-100 in-process message with
// an id and one parameter, without payload.
#pragma once
#include <cstring>

#include "ipc/ipc.h"
#include "mem/bb_mem.h"

inline void DrvPostUi(int id, int param = 0) {
  SYSTEM_MESSAGE msg = {100, id, param, 0, nullptr};
  SystemMessageSend(msg);
}

// The same with a record: a copy in a bbMemAlloc block that the handler
// frees, parameter 2 its length. Nothing is posted when no block can be had.
inline void DrvPostRecord(int id, const void* record, int length) {
  void* block = bbMemAlloc(static_cast<size_t>(length));
  if (block == nullptr) return;
  std::memcpy(block, record, static_cast<size_t>(length));
  SYSTEM_MESSAGE msg = {100, id, 0, length, block};
  SystemMessageSend(msg);
}
