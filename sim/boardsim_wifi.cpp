/*
 * Maps the "wifi" subcommands to calls that change the simulated dongle. WifiCommand checks the
 * words and returns 2 when they fit no form; otherwise Result turns the call's return value into
 * status 0, or into 1 with the errno text on stderr.
 */
#include "sim/boardsim_wifi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/wifi_board.h"

namespace bb::sim {

const char kWifiCommandsUsage[] =
    "  wifi plug [8179|902d]         plug the Wi-Fi dongle in (product 8179 by default)\n"
    "  wifi unplug                   pull the Wi-Fi dongle out\n"
    "  wifi address drop             the dongle's interface loses its address\n"
    "  wifi ssid [NAME]              iwgetid reports NAME (none: the access point's own name)\n";

namespace {

// Reads errno, so it must directly follow the board call whose result it reports.
int Result(int rc, const char* what) {
  if (rc == 0) return 0;
  std::fprintf(stderr, "boardsim: %s: %s\n", what, std::strerror(errno));
  return 1;
}

}  // namespace

int WifiCommand(Board& board, const std::string& command, const std::vector<std::string>& a) {
  if (command != "wifi") return kNotAWifiCommand;
  if (a.size() <= 2 && !a.empty() && a[0] == "plug") {
    std::string product = a.size() == 2 ? a[1] : "8179";
    if (product != "8179" && product != "902d") return 2;
    return Result(PlugWifi(board, product), "wifi plug");
  }
  if (a.size() == 1 && a[0] == "unplug") return Result(UnplugWifi(board), "wifi unplug");
  if (a.size() == 2 && a[0] == "address" && a[1] == "drop") return Result(DropWifiAddress(board), "wifi address");
  if (a.size() <= 2 && !a.empty() && a[0] == "ssid") {
    // Without a NAME an empty string is passed, which stands for the access point's own name.
    return Result(SetWifiSsid(board, a.size() == 2 ? a[1] : ""), "wifi ssid");
  }
  return 2;
}

}  // namespace bb::sim
