// The Wi-Fi dongle as the tests and boardsim handle it (the dongle itself:
// board/sim_wifi.h): plugged or not, which product, a lost address,
// another broadcast name; and the device's built-in Wi-Fi configuration.
#pragma once
#include <string>

#include "board/sim_wifi.h"
#include "sim/sim_board.h"

namespace bb::sim {

using bb::board::sim::AccessPoint;
using bb::board::sim::WifiState;

// The built-in /mnt/blackbox/bin/network_ap.cfg of a board: the model's
// network name, a test key, the access point's network and the dongle's
// driver modules (installed beside it as placeholder files).
extern const char kBuiltInWifiConfig[];
extern const char* const kWifiModuleFiles[];  // null-terminated, device paths

// Sets up a new board's dongle (options.wifiDongle, wifiProduct) and, with
// options.wifiConfig, the built-in configuration and module files.
int InstallWifi(Board& board, const BoardOptions& options);

// Plugs the dongle in: product "8179" or "902d" (any other is refused).
int PlugWifi(Board& board, const std::string& product = "8179");
int UnplugWifi(Board& board);
// The interface loses its address (the access point stays).
int DropWifiAddress(Board& board);
// iwgetid reports name in place of the access point's ("" for its own).
int SetWifiSsid(Board& board, const std::string& name);

WifiState Wifi(const Board& board);
AccessPoint WifiAp(const Board& board);
// The lines of boardsim show: dongle, interface and address, access point.
std::string DescribeWifi(const Board& board);

}  // namespace bb::sim
