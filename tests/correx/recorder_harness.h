// The recorder's core running inside a test process, in wait mode, over the
// recording stand-in, with the corvad stand-in on queue 1000. Waits of the
// state machine are recorded instead of slept.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvad_standin.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media_standin.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_main.h"
#include "record_msg.h"
#include "sim_board.h"

namespace correx_test {

inline std::vector<int>& Sleeps() {
  static std::vector<int> s;
  return s;
}
inline void RecordSleep(int ms) { Sleeps().push_back(ms); }

class Recorder {
 public:
  explicit Recorder(uint64_t cardBytes = 64ull << 20) {
    ResetCard(cardBytes);
    standin::Reset();
    Sleeps().clear();
    RecordSetSleep(RecordSleep);
    // Nothing of an earlier recorder of this process is left on the queues.
    IPCMessageClear(IPC_QUEUE_CORVAD);
    IPCMessageClear(IPC_QUEUE_CORREX);
    corvad = std::make_unique<standin::Corvad>();
    EXPECT_EQ(RecordServicesOpen(), 0);
    const int channels[3] = {1, 0, 0};
    EXPECT_EQ(RecordInit(1, 0, channels, 0, 0), 0);
  }
  ~Recorder() {
    RecordIPCCommand(IPC_QUEUE_CORREX, static_cast<uint32_t>(RECORD_MSG_ID_EXIT));
    RecordDestroy();
    RecordServicesClose();
    corvad.reset();
    RecordSetSleep(nullptr);
  }

  // The next count reports (alive messages left out), in order.
  std::vector<uint32_t> Reports(size_t count, int timeoutMs = 3000) {
    std::vector<uint32_t> ids;
    standin::Report r;
    while (ids.size() < count && corvad->Next(&r, timeoutMs)) {
      ids.push_back(r.id);
      last.push_back(r);
    }
    return ids;
  }
  // Sends id and returns the count reports that follow.
  std::vector<uint32_t> Command(uint32_t id, size_t count) {
    corvad->Send(id);
    return Reports(count);
  }
  // Nothing more within ms.
  std::vector<uint32_t> Quiet(int ms = 300) { return corvad->Drain(ms); }
  // A drive recording is running (the first start also reports the
  // newest recording's time).
  void StartDrive() {
    ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4),
              (std::vector<uint32_t>{1114, 1121, 1095, 1170}));
  }
  void StartPark(bool timelapse) {
    corvad->Info().recordMode = 1;
    corvad->Info().timelapse.timelapsePark = timelapse ? 1 : 0;
    ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_PARK_START, 4),
              (std::vector<uint32_t>{1114, 1121, 1096, 1170}));
  }
  CORREX_INFO Own() { return RecordInfoSnapshot(); }

  std::unique_ptr<standin::Corvad> corvad;
  std::vector<standin::Report> last;
};

}  // namespace correx_test
