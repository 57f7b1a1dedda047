/*
 * Copies the caller's data into a block of its own and posts that block to the state machine as a
 * UI message, so the caller's buffer need not outlive the call. Both posters take the same path:
 * Block makes the copy, then Post sends it with the length in param2. That length leaves out the
 * block's extra zero byte.
 */
#include "app/ipc/app_ipc_posters.h"

#include <cstring>

#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "ipc/ipc_message.h"
#include "mem/bb_mem.h"

namespace {

int Post(int id, int length, void* block) {
  SYSTEM_MESSAGE m;
  m.type = APP_MSG_TYPE_UI;
  m.id = id;
  m.param1 = 0;
  m.param2 = length;
  m.payload = block;
  return SystemMessageSend(m);
}

// A copy of size bytes in a zeroed block of blockSize bytes.
void* Block(int id, const void* data, size_t size, size_t blockSize) {
  void* block = bbMemAlloc(blockSize);
  if (block == nullptr) {
    AppDebug(-1, "APP_MSG_TYPE_UI - %d: no memory for a %zu-byte payload, not posted\n", id, blockSize);
    return nullptr;
  }
  std::memcpy(block, data, size);
  return block;
}

}  // namespace

int AppUiFirmUpCommand(int id, const char* name) {
  AppDebug(3, "APP_MSG_TYPE_UI Firm Up:%d, filename:%s\n", id, name != nullptr ? name : "");
  if (name == nullptr) return Post(id, 0, nullptr);
  size_t len = strnlen(name, IPC_MESSAGE_DATA_SIZE - 1);
  // The copy stops before the last byte, whose zero ends the name: "abc.bin" posts length 7 with a
  // block of 8.
  void* block = Block(id, name, len, len + 1);
  if (block == nullptr) return 0;
  return Post(id, static_cast<int>(len), block);
}

int AppUiNetConfigCommand(int id, const NETDEVICE_CONFIG* config) {
  AppDebug(3, "APP_MSG_TYPE_UI Net Config:%d\n", id);
  if (config == nullptr) return Post(id, 0, nullptr);
  void* block = Block(id, config, sizeof *config, sizeof *config + 1);
  if (block == nullptr) return 0;
  return Post(id, static_cast<int>(sizeof *config), block);
}
