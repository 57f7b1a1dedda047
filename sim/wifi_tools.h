// The board's tools around the Wi-Fi dongle: insmod, ifconfig, control_ap
// and iwgetid (see board/sim_wifi.h for the dongle they act on).
#pragma once
#include <string>
#include <vector>

namespace bb::sim {

// Result of RunWifiTool for a name that is not one of these tools.
constexpr int kNotAWifiTool = -1;

// Runs the tool with its arguments (device paths); returns its exit status
// or kNotAWifiTool.
int RunWifiTool(const std::string& name, const std::vector<std::string>& args);

}  // namespace bb::sim
