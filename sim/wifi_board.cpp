/*
 * Changes and describes the simulated Wi-Fi dongle, whose state is kept under the board's root,
 * not in these functions. InstallWifi writes the first state of a new board. Later changes go
 * through Change, which loads the state, edits it, stores it and journals a note under one lock.
 * The readers load the state afresh at each call, so they also see what the board's tools changed.
 */
#include "sim/wifi_board.h"

#include <cerrno>

namespace bb::sim {

namespace st = bb::board::sim;

const char kBuiltInWifiConfig[] =
    "INTERFACE=ra0\n"
    "AP DRIVER=wlan_core.ko,wlan_ap.ko\n"
    "STREAM IP=224.1.1.1\n"
    "STREAM PORT=9010\n"
    "STREAM MNT=live\n"
    "APIP=192.168.100.1\n"
    "SSID=Cam##_##MODEL_NAME\n"
    "WPAPSK=12345678\n";

const char* const kWifiModuleFiles[] = {"/mnt/blackbox/bin/wlan_core.ko", "/mnt/blackbox/bin/wlan_ap.ko", nullptr};

namespace {

// Changes the dongle's state under the board lock.
template <typename Fn>
int Change(Board& board, const std::string& note, Fn fn) {
  // The lock covers load and store together; without it, a change made by a tool in between would
  // be overwritten.
  st::BoardLock lock(board.Root());
  WifiState s = st::LoadWifi(board.Root());
  fn(s);
  // The journal line is written only once the new state is stored, so a failed change leaves no
  // entry.
  if (st::SyncWifi(board.Root(), s) != 0) return -1;
  st::Journal(board.Root(), "wifi", note);
  return 0;
}

}  // namespace

int InstallWifi(Board& board, const BoardOptions& options) {
  if (options.wifiConfig) {
    if (board.SetNode("/mnt/blackbox/bin/network_ap.cfg", kBuiltInWifiConfig) != 0) return -1;
    for (const char* const* m = kWifiModuleFiles; *m != nullptr; ++m) {
      if (board.SetNode(*m, "placeholder module of the simulated Wi-Fi dongle\n") != 0) return -1;
    }
  }
  // An empty access point record means not running, so a new board starts without one.
  if (st::SaveAp(board.Root(), {}) != 0) return -1;
  st::BoardLock lock(board.Root());
  WifiState s;
  s.plugged = options.wifiDongle;
  s.product = options.wifiProduct;
  return st::SyncWifi(board.Root(), s);
}

int PlugWifi(Board& board, const std::string& product) {
  // Checked before Change, so a refused product alters nothing and writes no journal line.
  if (product != "8179" && product != "902d") {
    errno = EINVAL;
    return -1;
  }
  return Change(board, "plugged " + product, [&](WifiState& s) {
    s.plugged = true;
    s.product = product;
  });
}

int UnplugWifi(Board& board) {
  // Only the plugged mark is edited here; the product name is left in the state.
  return Change(board, "unplugged", [](WifiState& s) { s.plugged = false; });
}

int DropWifiAddress(Board& board) {
  return Change(board, "address dropped", [](WifiState& s) { s.address.clear(); });
}

int SetWifiSsid(Board& board, const std::string& name) {
  // An empty name lifts the override, and the access point's own name is reported again.
  return Change(board, name.empty() ? "ssid of the access point" : "ssid " + name,
                [&](WifiState& s) { s.ssid = name; });
}

WifiState Wifi(const Board& board) { return st::LoadWifi(board.Root()); }

AccessPoint WifiAp(const Board& board) { return st::LoadAp(board.Root()); }

std::string DescribeWifi(const Board& board) {
  WifiState s = Wifi(board);
  bool powered = st::WifiPowered(board.Root());
  std::string out = "wifi dongle: ";
  if (s.plugged) {
    out += "product " + s.product + ", " + (powered ? "powered" : "not powered") + ", " +
           (s.modules.empty() ? "no driver loaded" : "driver " + s.modules) + "\n";
  } else {
    out += "not plugged\n";
  }
  // Reported apart from the dongle, since a plugged dongle alone does not decide whether the
  // interface is there.
  if (st::WifiInterfacePresent(board.Root(), s)) {
    out += std::string("wifi interface: ") + st::kWifiInterface + " " + st::kWifiMac + ", address " +
           (s.address.empty() ? "none" : s.address) + "\n";
  } else {
    out += std::string("wifi interface: ") + st::kWifiInterface + " absent\n";
  }
  AccessPoint ap = WifiAp(board);
  if (ap.running) {
    // The prefix holds the first three parts of the address: 192.168.100 is shown as
    // 192.168.100.1.
    out += "wifi ap: " + ap.name + " on " + ap.prefix + ".1" + (s.ssid.empty() ? "" : " (broadcasting " + s.ssid + ")") +
           "\n";
  } else {
    out += "wifi ap: not running\n";
  }
  return out;
}

}  // namespace bb::sim
