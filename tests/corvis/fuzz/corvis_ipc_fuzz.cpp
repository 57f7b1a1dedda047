// Raw queue-2000 messages into corvis's receive dispatch: the bytes are the
// IPC_MESSAGE as it lies in the queue (queue, id, length, data), its length
// word included, over the screens' stand-ins on a board of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ipc/gui_receive.h"
#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "screen/app_switcher.h"
#include "shell/gui_records.h"
#include "sim/temp_board.h"

namespace {

bool Setup() {
  static bb::sim::TempBoard* board = new bb::sim::TempBoard();
  (void)board;
  bb::LogSetSink([](const char*, size_t) {});
  IPCMessageInit(0, "corvis-fuzz");
  GuiRecordsClear();
  GuiAppInit();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  IPC_MESSAGE m;
  std::memset(&m, 0, sizeof m);
  std::memcpy(&m, data, size < sizeof m ? size : sizeof m);
  if (GetAppID() < 0) SetAppID(GUI_APP_NOTIFICATION);
  GuiIpcHandle(m);
  IPCMessageClear(0);
  return 0;
}
