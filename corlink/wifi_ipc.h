// corlink's reports to corvad on queue 1000, and its configuration file.
#pragma once
#include "records/network.h"

// A report without payload. Returns the messaging result.
int send_app_ipc_command(int id);
// 1169 with the 480-byte stream record.
int send_app_stream_info_ipc_command();

// Reads network_ap.cfg into the state: 0 when no copy exists, else 1.
int wifi_get_config();
// Saves new credentials to the user copy: 1 when saved, -1 when refused or
// not written.
int wifi_save_config(const NETDEVICE_NETCONFIG* netconfig);
