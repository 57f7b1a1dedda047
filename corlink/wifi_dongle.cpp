/*
 * Finds the Wi-Fi dongle by reading the kernel's USB device list into memory and searching it line
 * by line for two product ids.
 */
#include "wifi_dongle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "board/board.h"
#include "wifi_debug.h"

namespace {

constexpr size_t kLineMax = 255;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

int DongleFromUsbList(const std::string& text) {
  int result = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a line end runs to the end of the text.
    size_t end = std::min(text.find('\n', pos), text.size());
    size_t take = std::min(end - pos, kLineMax);
    std::string line = text.substr(pos, take);
    // A long line goes on as the next line, as a bounded line read does.
    pos = take < end - pos ? pos + take : end + 1;
    if (line.find("ProdID=902d") != std::string::npos) return kDongle902d;
    if (line.find("ProdID=8179") != std::string::npos) result = kDongle8179;
    std::string lower = Lower(line);
    // The scan ends with what was noted so far, which is 0 when no 8179 line came before this one.
    if (lower.find("product") != std::string::npos && lower.find("wlan") != std::string::npos) break;
  }
  return result;
}

int wifi_dongle_detect(int verbose) {
  struct stat st;
  std::string path = bb::board::Path(kUsbDeviceList);
  if (::stat(path.c_str(), &st) != 0) {
    WifiDebug(-1, "%s file is not exist\n", kUsbDeviceList);
    return 0;
  }
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return 0;
  std::string text;
  // Read in blocks until nothing comes, since a debugfs file does not tell its size beforehand.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  int result = DongleFromUsbList(text);
  if (verbose) {
    if (result > 0) {
      WifiDebug(0, "WIFI DONGLE ProdID : %d\n", result);
    } else {
      WifiDebug(0, "WIFI DONGLE is not detect\n");
    }
  }
  return result;
}
