/*
 * Turns configuration text into checked values and into argument lists for ifconfig, control_ap
 * and insmod. ApSettingsFrom tests the fields in a fixed order, stops at the first bad one and
 * fills its output only when all pass. The argument builders rely on those values and test again
 * only a name that grows by the MAC suffix. DriverItems works on its own slot and judges each item
 * separately, so one refused module does not hold up the others.
 */
#include "wifi_checks.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "board/board.h"

namespace {

bool Octet(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // The length and digit tests above keep stoi to at most 999, so it cannot throw.
  return std::stoi(s) <= 255;
}

// The value of a quoted slot, when the slot is one value in quotes: the
// opening quote, the value, and at most the closing quote at the end. A
// quote anywhere else would have split the value into other words.
bool QuotedValue(const char* slot, std::string* value) {
  *value = bb::netcfg::Unquoted(slot);
  size_t len = std::strlen(slot);
  // With the value home, the slot "home" has length 6 = 4 + 2, and "home without its closing quote
  // has length 5 = 4 + 1.
  return slot[0] == '"' && (value->size() + 1 == len || (value->size() + 2 == len && slot[len - 1] == '"'));
}

}  // namespace

bool ValidInterfaceName(const std::string& name) {
  if (name.empty() || name.size() > 15) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}

bool NetworkPrefix(const char* apip, std::string* prefix) {
  std::string v(apip);
  size_t dot = v.rfind('.');
  if (dot == std::string::npos) return false;
  v.resize(dot);
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = v.find('.', pos);
    if ((i < 2) != (end != std::string::npos)) return false;
    if (!Octet(v.substr(pos, end == std::string::npos ? std::string::npos : end - pos))) return false;
    pos = end + 1;
  }
  *prefix = v;
  return true;
}

bool ValidMacText(const std::string& mac) {
  if (mac.size() < 17) return false;
  for (size_t i = 0; i < 17; ++i) {
    // Positions 2, 5, 8, 11 and 14 hold the colons.
    bool colon = i % 3 == 2;
    if (colon ? mac[i] != ':' : !std::isxdigit(static_cast<unsigned char>(mac[i]))) return false;
  }
  std::string rest = mac.substr(17);
  return rest.empty() || rest == "\n" || rest == "\r\n";
}

bool ApSettingsFrom(const bb::netcfg::NET_AP_CONFIG& cfg, AP_SETTINGS* out, const char** bad) {
  AP_SETTINGS ap;
  ap.interfaceName = cfg.interfaceName;
  if (!ValidInterfaceName(ap.interfaceName)) {
    *bad = "INTERFACE";
  } else if (!NetworkPrefix(cfg.slot[bb::netcfg::kApIp], &ap.prefix)) {
    *bad = "APIP";
  } else if (!QuotedValue(cfg.slot[bb::netcfg::kSsid], &ap.name) || !bb::netcfg::ValidSsid(ap.name.c_str())) {
    *bad = "SSID";
  } else if (!QuotedValue(cfg.slot[bb::netcfg::kWpaPsk], &ap.key) || !bb::netcfg::ValidKey(ap.key.c_str())) {
    *bad = "WPAPSK";
  } else {
    *out = ap;
    return true;
  }
  return false;
}

bool ApStartArgv(const AP_SETTINGS& ap, const std::string& mac, std::vector<std::string>* argv) {
  std::string name = ap.name;
  if (!mac.empty()) {
    if (!ValidMacText(mac)) return false;
    // These positions are the digits of the last three octets: 00:11:22:aa:bb:cc adds _aabbcc.
    // That is 7 characters, so a configured name may have at most 25 to stay within 32.
    name += std::string("_") + mac[9] + mac[10] + mac[12] + mac[13] + mac[15] + mac[16];
    if (!bb::netcfg::ValidSsid(name.c_str())) return false;
  }
  *argv = {"control_ap", "start", ap.prefix, name, ap.key};
  return true;
}

std::vector<std::string> InterfaceUpArgv(const AP_SETTINGS& ap) {
  return {"ifconfig", ap.interfaceName, ap.prefix + ".1", "netmask", "255.255.255.0", "up"};
}

std::vector<DRIVER_ITEM> DriverItems(const char* apDriverSlot) {
  std::vector<DRIVER_ITEM> items;
  std::string slot(apDriverSlot);
  const std::string folder = std::string(kInstallFolder) + "/";
  size_t pos = 0;
  // The test includes the end position, so an empty slot or a trailing comma gives an empty item,
  // which is then listed as skipped.
  while (pos <= slot.size()) {
    size_t end = slot.find(',', pos);
    if (end == std::string::npos) end = slot.size();
    DRIVER_ITEM d{slot.substr(pos, end - pos), {}, nullptr};
    pos = end + 1;
    // Both accepted spellings are reduced to the bare file name; a slash still left in it means a
    // subfolder or another place, and the item is refused.
    std::string name = d.item.compare(0, folder.size(), folder) == 0 ? d.item.substr(folder.size()) : d.item;
    struct stat st;
    if (d.item.empty()) {
      d.skipped = "empty item";
    } else if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
      d.skipped = "not a module of the install folder";
    } else if (::lstat(bb::board::Path(folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      // lstat does not follow symbolic links, so a link is refused even when it points to a
      // regular file.
      d.skipped = "no such module file";
    } else {
      d.argv = {"insmod", folder + name};
    }
    items.push_back(d);
  }
  return items;
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}
