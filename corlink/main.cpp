// corlink: the Wi-Fi connection manager. corvad starts it once, without
// arguments, when the first usable card is found; it ends on 9004.
#include <cstdio>

#include "corlink_state.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "wifi_ap.h"
#include "wifi_debug.h"
#include "wifi_ipc.h"
#include "wifi_monitor.h"

int main() {
  WifiInstallSignals();
  IPCMessageInit(0, "Corlink");
  CorlinkReset();
  WifiDebugInit();

  if (wifi_get_config() == 0) {
    WifiDebug(-1, "Can't open config file\n");
    send_app_ipc_command(IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL);
    return 0;
  }
  send_app_stream_info_ipc_command();
  wifi_insert_driver();

  // A signal ends the first loop; the link is then brought up once more
  // and watched until corvad says to end.
  wifi_monitor();
  if (!Corlink().exitRequested) {
    wifi_bring_up();
    wifi_monitor();
  }

  wifi_stop_dhcpd();
  CorlinkReset();  // releases the supply line
  std::printf("\n-----------------\n End Of corlink \n------------------\n\n");
  std::fflush(stdout);
  IPCMessageRemove();
  return 0;
}
