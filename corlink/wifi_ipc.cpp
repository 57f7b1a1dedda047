/*
 * Sends corlink's reports to corvad's queue and connects the shared state with the configuration
 * reader and writer.
 */
#include "wifi_ipc.h"

#include "corlink_state.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "wifi_debug.h"

int send_app_ipc_command(int id) {
  return IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, static_cast<uint32_t>(id), nullptr, 0));
}

// Takes the record from the loaded configuration, so wifi_get_config has to run first.
int send_app_stream_info_ipc_command() {
  const NETWORK_STREAM_INFO& s = Corlink().cfg.stream;
  return IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_NETWORK_INFO, &s, sizeof s));
}

int wifi_get_config() { return bb::netcfg::ReadConfig(&Corlink().cfg, &WifiLog()); }

int wifi_save_config(const NETDEVICE_NETCONFIG* netconfig) {
  return bb::netcfg::SaveUserConfig(Corlink().cfg, *netconfig, &WifiLog());
}
