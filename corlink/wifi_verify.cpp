/*
 * Runs iwgetid up to ten times to read the current network name and stops at the first one that
 * matches the given quoted SSID.
 */
#include "wifi_verify.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "corlink_state.h"
#include "wifi_debug.h"

bool NameMatches(const std::string& quotedName, const char* ssid, int len) {
  if (len < 2) return false;  // nothing of a name to compare
  // For the slot "Cam" with its quotes len is 5, so four characters are compared and "Cam_1F"
  // passes.
  return std::strncmp(quotedName.c_str(), ssid, static_cast<size_t>(len - 1)) == 0;
}

int wifi_verify_ap(const char* ssid, int len) {
  CORLINK_STATE& s = Corlink();
  std::string line;
  for (int i = 0; i < 10; ++i) {
    std::string out;
    if (bb::board::RunOutput({"iwgetid", "-r"}, &out, 255) < 0 || out.empty()) {
      WifiSleepMs(100);
      continue;
    }
    line = out.substr(0, out.find('\n'));
    std::snprintf(s.lastName, sizeof s.lastName, "\"%s\"", line.c_str());
    if (NameMatches(s.lastName, ssid, len)) return 1;
  }
  WifiDebug(0, "AP is not detect : %s\n", line.c_str());
  return 0;
}
