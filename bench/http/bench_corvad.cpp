// A minimal corvad for the HTTP benchmark: answers the status request and
// the settings and the recording stop and start on queue 7000. Ends on SIGTERM or SIGINT.
#include <signal.h>

#include <atomic>
#include <cstring>

#include "ipc/ipc.h"
#include "records/http_answers.h"
#include "records/network.h"

namespace {
std::atomic<bool> g_run{true};
void Stop(int) { g_run = false; }
}  // namespace

int main() {
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  IPCMessageInit(1, "bench-corvad");
  NET_STATUS status{};
  status.recmode = 1;
  status.voltage = 1234;
  std::strcpy(status.ssid, "Cam_KT-71A");
  while (g_run) {
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORVAD) != 1) continue;
    switch (m.id) {
      case 1192: IPCMessageSend(IpcMakeMessage(IPC_QUEUE_HTTP, 7003, &status, sizeof status)); break;
      case 1173: {
        NETDEVICE_CONFIG cfg{};
        IPCMessageSend(IpcMakeMessage(IPC_QUEUE_HTTP, 7002, &cfg, sizeof cfg));
        break;
      }
      case 1180: IPCMessageSend(IpcMakeMessage(IPC_QUEUE_HTTP, 7012, nullptr, 0)); break;
      case 1179: IPCMessageSend(IpcMakeMessage(IPC_QUEUE_HTTP, 7011, nullptr, 0)); break;
      default: break;
    }
  }
  return 0;
}
