/*
 * Turns the loaded configuration into runs of ifconfig, control_ap and insmod, and switches the
 * dongle's supply line. Connecting checks the settings, raises the interface, waits a second and
 * then starts the access point, which checks the settings again itself. The apStarted flag and the
 * power handle live in the shared state, so a stop acts only after a start and the line is
 * requested once.
 */
#include "wifi_ap.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "corlink_state.h"
#include "wifi_checks.h"
#include "wifi_debug.h"

namespace {

// A configuration that fails its checks names the field, never its value:
// the key must not reach the log.
bool ApSettings(AP_SETTINGS* ap) {
  const char* bad = "";
  if (ApSettingsFrom(Corlink().cfg, ap, &bad)) return true;
  WifiDebug(-1, "AP settings refused: %s is not acceptable\n", bad);
  return false;
}

}  // namespace

int wifi_get_IP(const char* ifname, char* out) {
  std::string address;
  if (bb::board::InterfaceAddress(ifname, &address) != 0) {
    WifiDebug(-1, "%s() SIOCGIFADDR error\n", "ioctl");
    return -1;
  }
  std::snprintf(out, 32, "%s", address.c_str());
  return 1;
}

int wifi_get_mac_address(char* buf, int len) {
  // Cleared first, so a file that opens but gives no line leaves an empty text, which ValidMacText
  // then refuses.
  std::memset(buf, 0, static_cast<size_t>(len));
  std::string path = std::string("/sys/class/net/") + Corlink().cfg.interfaceName + "/address";
  FILE* f = std::fopen(bb::board::Path(path).c_str(), "re");
  if (f == nullptr) {
    std::printf("%s open fail\n", path.c_str());
    return 0;
  }
  if (std::fgets(buf, len, f) != nullptr) WifiDebug(0, "WIFI MAC ADDRESS:%s", buf);
  std::fclose(f);
  return 1;
}

int wifi_connect() {
  AP_SETTINGS ap;
  if (!ApSettings(&ap)) return 0;
  struct stat st;
  if (::stat(bb::board::Path("/sys/class/net/eth0").c_str(), &st) == 0) {
    std::vector<std::string> down = {"ifconfig", "eth0", "down"};
    WifiDebug(0, "ifconfig:%s\n", Joined(down).c_str());
    bb::board::Run(down);
  }
  std::vector<std::string> up = InterfaceUpArgv(ap);
  WifiDebug(0, "ifconfig:%s\n", Joined(up).c_str());
  bb::board::Run(up);
  WifiSleepMs(1000);
  return wifi_start_dhcpd() != 0 ? 1 : 0;
}

// The result 1 means that control_ap was run, not that it succeeded; the monitor learns that by
// asking for the interface's address.
int wifi_start_dhcpd() {
  AP_SETTINGS ap;
  if (!ApSettings(&ap)) return 0;
  // Stays empty for an external configuration, and ApStartArgv then leaves the name as it is.
  char mac[256] = {};
  if (!Corlink().cfg.external) {
    // Only the device's own file gets the MAC suffix, which tells the
    // devices' networks apart.
    if (wifi_get_mac_address(mac, sizeof mac) == 0) {
      WifiDebug(-1, "address File is not existed!\n");
      return 0;
    }
    if (!ValidMacText(mac)) {
      WifiDebug(-1, "address File is not a MAC address!\n");
      return 0;
    }
  }
  std::vector<std::string> argv;
  if (!ApStartArgv(ap, mac, &argv)) {
    WifiDebug(-1, "AP name with the MAC address is too long\n");
    return 0;
  }
  // argv[3] is the final name, suffix included; the key in argv[4] stays out of the log.
  WifiDebug(0, "start ap:control_ap start %s \"%s\"\n", ap.prefix.c_str(), argv[3].c_str());
  bb::board::Run(argv);
  Corlink().apStarted = true;
  return 1;
}

void wifi_stop_dhcpd() {
  if (!Corlink().apStarted) {
    WifiDebug(-1, "ap is not run\n");
    return;
  }
  WifiDebug(0, "stop ap:%s\n", "control_ap stop");
  bb::board::Run({"control_ap", "stop"});
  Corlink().apStarted = false;
}

int wifi_insert_driver() {
  int status = 0;
  for (const DRIVER_ITEM& d : DriverItems(Corlink().cfg.slot[bb::netcfg::kApDriver])) {
    // A skipped item does not stop the loop and leaves status at the result of the insmod before
    // it.
    if (d.argv.empty()) {
      WifiDebug(-1, "ap driver:%s skipped: %s\n", d.item.c_str(), d.skipped);
      continue;
    }
    WifiDebug(0, "ap driver:%s\n", d.argv[1].c_str());
    status = bb::board::Run(d.argv);
  }
  return status;
}

void wifiPower(bool on) {
  CORLINK_STATE& s = Corlink();
  // After a failed request the handle is still null, so the next call tries again.
  if (s.power == nullptr) {
    s.power = bbGpioInit(kWifiPowerGpio);
    if (s.power == nullptr) {
      WifiDebug(-1, "WIFI POWER bbGpioInit(%d) returns NULL!\n", kWifiPowerGpio);
      return;
    }
  }
  // The level first, so the line becomes an output already at it.
  bbGpioSetValue(s.power, on ? 1 : 0);
  bbGpioDirection(s.power, 1);
  WifiDebug(0, "WIFI POWER %s\n", on ? "ON" : "OFF");
}
