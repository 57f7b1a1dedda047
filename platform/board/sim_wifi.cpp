/*
 * Derives the device files that programs read from a small saved state. The state lives in
 * key-value files under the root and is loaded again by each call, so nothing about the dongle is
 * kept in memory. A change goes through SyncWifi, which brings the USB list and the interface
 * nodes in line first and saves the state last. WifiNodeWritten passes the loaded state on
 * unchanged, because there only the supply value has moved.
 */
#include "board/sim_wifi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "board/sim_state.h"

namespace bb::board::sim {

namespace {

std::string WifiFile(const std::string& root) { return SimDir(root) + "/wifi"; }
std::string ApFile(const std::string& root) { return SimDir(root) + "/ap"; }
std::string InterfaceDir(const std::string& root) { return root + "/sys/class/net/" + kWifiInterface; }
// This is a board path without the root: readers put the root in front, while WifiNodeWritten
// compares it as it is.
const std::string& PowerValueNode() {
  static const std::string node = "/sys/class/gpio/gpio" + std::to_string(kWifiPowerGpio) + "/value";
  return node;
}

// The host controller is always there; the dongle hangs off its port 1.
std::string UsbDevices(const WifiState& s, bool powered) {
  std::string text =
      "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1\n"
      "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
      "P:  Vendor=0000 ProdID=0002 Rev= 4.09\n"
      "S:  Product=USB Host Controller\n";
  if (s.plugged && powered) {
    text +=
        "\n"
        "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
        "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
        "P:  Vendor=0000 ProdID=" + s.product + " Rev= 2.00\n"
        "S:  Product=802.11n WLAN Adapter\n";
  }
  return text;
}

}  // namespace

WifiState LoadWifi(const std::string& root) {
  WifiState s;
  auto kv = LoadKeyValues(WifiFile(root));
  // A missing key keeps the default, plugged; a value other than "1" means unplugged.
  if (kv.count("plugged")) s.plugged = kv["plugged"] == "1";
  if (kv.count("product") && !kv["product"].empty()) s.product = kv["product"];
  s.modules = kv["modules"];
  s.address = kv["address"];
  s.ssid = kv["ssid"];
  return s;
}

AccessPoint LoadAp(const std::string& root) {
  auto kv = LoadKeyValues(ApFile(root));
  return {kv["running"] == "1", kv["prefix"], kv["name"]};
}

int SaveAp(const std::string& root, const AccessPoint& ap) {
  // Stopping drops the prefix and the name as well, so a later LoadAp returns them empty.
  if (!ap.running) return SaveKeyValues(ApFile(root), {{"running", "0"}});
  return SaveKeyValues(ApFile(root), {{"running", "1"}, {"prefix", ap.prefix}, {"name", ap.name}});
}

bool WifiPowered(const std::string& root) {
  std::string v;
  // Only the first character counts, so a trailing newline does no harm. An unreadable or empty
  // node reads as low.
  return ReadFile(root + PowerValueNode(), &v) && !v.empty() && v[0] == '1';
}

bool WifiInterfacePresent(const std::string& root, const WifiState& s) {
  return s.plugged && !s.modules.empty() && WifiPowered(root);
}

// The state comes by value: clearing the address below changes what is saved, not the caller's
// copy.
int SyncWifi(const std::string& root, WifiState s) {
  bool powered = WifiPowered(root);
  std::string usb;
  if (!ReadFile(root + kUsbDevicesNode, &usb) || usb != UsbDevices(s, powered)) {
    ::mkdir((root + "/sys/kernel/debug/usb").c_str(), 0755);
    if (WriteFileAtomic(root + kUsbDevicesNode, UsbDevices(s, powered)) != 0) return -1;
  }
  std::string dir = InterfaceDir(root);
  if (WifiInterfacePresent(root, s)) {
    ::mkdir((root + "/sys/class/net").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::string mac;
    // An address file that can be read is kept, whatever it holds.
    if (!ReadFile(dir + "/address", &mac) && WriteFileAtomic(dir + "/address", std::string(kWifiMac) + "\n") != 0) {
      return -1;
    }
  } else {
    // The interface is gone, and with it its address and the access point.
    ::unlink((dir + "/address").c_str());
    ::rmdir(dir.c_str());
    // Cleared before the save, so plugging the dongle in again does not bring the old address
    // back.
    s.address.clear();
    if (LoadAp(root).running) SaveAp(root, {});
  }
  return SaveKeyValues(WifiFile(root), {{"plugged", s.plugged ? "1" : "0"},
                                        {"product", s.product},
                                        {"modules", s.modules},
                                        {"address", s.address},
                                        {"ssid", s.ssid}});
}

void WifiNodeWritten(const std::string& root, const std::string& devicePath) {
  if (devicePath != PowerValueNode()) return;
  BoardLock lock(root);
  // Loading happens under the lock too, or a change saved in between would be overwritten.
  SyncWifi(root, LoadWifi(root));
}

int WifiAddress(const std::string& root, const std::string& interfaceName, std::string* address) {
  WifiState s = LoadWifi(root);
  // A missing interface is reported before a missing address, and *address is left untouched on
  // either failure.
  if (interfaceName != kWifiInterface || !WifiInterfacePresent(root, s)) {
    errno = ENODEV;
    return -1;
  }
  if (s.address.empty()) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  *address = s.address;
  return 0;
}

}  // namespace bb::board::sim
