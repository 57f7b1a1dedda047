// Posts a report to the state machine: a type-100 in-process message with
// an id and one parameter, without payload.
#pragma once
#include "ipc/ipc.h"

inline void DrvPostUi(int id, int param = 0) {
  SYSTEM_MESSAGE msg = {100, id, param, 0, nullptr};
  SystemMessageSend(msg);
}
