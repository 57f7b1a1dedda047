// The USB Wi-Fi dongle of a simulated board, shared by the seam (the hook
// on the dongle's supply line and the interface address), the board's
// tools (insmod, ifconfig, control_ap, iwgetid) and the harness (plug,
// unplug, a lost address, another broadcast name).
//
// <root>/sim/wifi holds the dongle: plugged, product (8179 or 902d), the
// module files loaded, the interface's address, and the name iwgetid
// reports in place of the access point's; <root>/sim/ap the access point
// control_ap runs (running, prefix, name). What the programs see follows:
// while the dongle is plugged and its supply line (GPIO 195) is high,
// /sys/kernel/debug/usb/devices lists it; once a module is loaded too, its
// interface ra0 exists and /sys/class/net/ra0/address holds its MAC.
// Without the interface there is no address and no access point.
#pragma once
#include <string>

namespace bb::board::sim {

constexpr int kWifiPowerGpio = 195;
constexpr const char* kWifiInterface = "ra0";
constexpr const char* kWifiMac = "02:00:00:a1:b2:c3";
constexpr const char* kUsbDevicesNode = "/sys/kernel/debug/usb/devices";

struct WifiState {
  bool plugged = true;
  std::string product = "8179";  // as the USB list shows it: 8179 or 902d
  std::string modules;           // module files loaded, comma-separated
  std::string address;           // the interface's address, "" for none
  std::string ssid;              // what iwgetid reports instead of the access point's name
};

struct AccessPoint {
  bool running = false;
  std::string prefix;  // the network prefix control_ap was given
  std::string name;
};

WifiState LoadWifi(const std::string& root);
AccessPoint LoadAp(const std::string& root);
int SaveAp(const std::string& root, const AccessPoint& ap);

// The supply line is high.
bool WifiPowered(const std::string& root);
// The dongle's interface exists: plugged, powered and its driver loaded.
bool WifiInterfacePresent(const std::string& root, const WifiState& state);

// Saves the state and brings the USB list, the interface's sysfs nodes,
// the address and the access point in line with it and with the supply.
// Call it holding the BoardLock.
int SyncWifi(const std::string& root, WifiState state);

// The seam's hook on node writes: a write to the supply line's value
// switches the dongle.
void WifiNodeWritten(const std::string& root, const std::string& devicePath);

// The interface's address: 0, or -1 with errno ENODEV (no such interface)
// or EADDRNOTAVAIL (no address).
int WifiAddress(const std::string& root, const std::string& interfaceName, std::string* address);

}  // namespace bb::board::sim
