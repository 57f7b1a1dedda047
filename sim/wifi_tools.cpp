/*
 * Stands in for four network commands by reading and changing stored dongle and access point
 * state; no real interface or module is touched. RunWifiTool picks the command by name. insmod and
 * ifconfig edit the dongle's state under the board lock, control_ap stores the access point, and
 * iwgetid reports from both records.
 */
#include "sim/wifi_tools.h"

#include <sys/stat.h>

#include <cstdio>

#include "board/board.h"
#include "board/sim_state.h"
#include "board/sim_wifi.h"

namespace bb::sim {

namespace st = bb::board::sim;
namespace bd = bb::board;

namespace {

const std::string& R() { return bd::Root(); }

bool HasItem(const std::string& list, const std::string& item) {
  // Compares whole items between commas, so a path that is only part of a listed one does not
  // match.
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    if (list.compare(pos, end - pos, item) == 0) return true;
    pos = end + 1;
  }
  return false;
}

// insmod FILE: the dongle's driver is loaded once a module file is.
int ToolInsmod(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "insmod: usage: insmod FILE [ARGS]\n");
    return 1;
  }
  const std::string& file = args[0];
  struct stat sb;
  // Only an absolute path to a regular file on the board is accepted; the content is not looked
  // at.
  if (file.empty() || file[0] != '/' || ::stat(bd::Path(file).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    std::fprintf(stderr, "insmod: ERROR: could not load module %s: No such file or directory\n", file.c_str());
    return 1;
  }
  st::BoardLock lock(R());
  st::WifiState s = st::LoadWifi(R());
  // Modules are told apart by the path they were loaded from, and a second load fails as it does
  // with the real insmod.
  if (HasItem(s.modules, file)) {
    std::fprintf(stderr, "insmod: ERROR: could not insert module %s: File exists\n", file.c_str());
    return 1;
  }
  s.modules += (s.modules.empty() ? "" : ",") + file;
  return st::SyncWifi(R(), s) == 0 ? 0 : 1;
}

// ifconfig [IF [ADDRESS] [netmask MASK] [up|down]]
int ToolIfconfig(const std::vector<std::string>& args) {
  st::BoardLock lock(R());
  st::WifiState s = st::LoadWifi(R());
  bool present = st::WifiInterfacePresent(R(), s);
  if (args.empty()) {
    // An absent interface is simply left out of the list, and the status is still 0.
    if (present) std::printf("%s  inet addr:%s\n", st::kWifiInterface, s.address.c_str());
    return 0;
  }
  if (args[0] != st::kWifiInterface || !present) {
    std::fprintf(stderr, "ifconfig: %s: error fetching interface information: Device not found\n", args[0].c_str());
    return 1;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "netmask" || args[i] == "broadcast") {
      // Skips the mask, which would otherwise be taken for the address by the last branch.
      ++i;
    } else if (args[i] == "down") {
      // Taking the interface down drops its address, and "up" does not bring it back. Words apply
      // in order, so the last address or "down" decides.
      s.address.clear();
    } else if (args[i] != "up") {
      s.address = args[i];
    }
  }
  return st::SyncWifi(R(), s) == 0 ? 0 : 1;
}

int ToolIwgetid(const std::vector<std::string>& args) {
  st::AccessPoint ap = st::LoadAp(R());
  // 255 tells the caller that there is no network, and nothing is printed.
  if (!ap.running) return 255;
  // A name set on the dongle goes before the one control_ap stored.
  std::string name = st::LoadWifi(R()).ssid;
  if (name.empty()) name = ap.name;
  bool bare = !args.empty() && args[0] == "-r";
  std::printf(bare ? "%s\n" : "wlan0     ESSID:\"%s\"\n", name.c_str());
  return 0;
}

int ToolControlAp(const std::vector<std::string>& args) {
  // Needs the prefix and the name; a key may follow but is not stored.
  if (!args.empty() && args[0] == "start" && args.size() >= 3) {
    return st::SaveAp(R(), {true, args[1], args[2]}) == 0 ? 0 : 1;
  }
  if (!args.empty() && args[0] == "stop") return st::SaveAp(R(), {}) == 0 ? 0 : 1;
  std::fprintf(stderr, "control_ap: usage: control_ap start prefix name key | stop\n");
  return 1;
}

}  // namespace

int RunWifiTool(const std::string& name, const std::vector<std::string>& args) {
  if (name == "insmod") return ToolInsmod(args);
  if (name == "ifconfig") return ToolIfconfig(args);
  if (name == "iwgetid") return ToolIwgetid(args);
  if (name == "control_ap") return ToolControlAp(args);
  return kNotAWifiTool;
}

}  // namespace bb::sim
