// The image-tuning files: the ini of the linear or WDR set names one file
// per tuning type; a tuning file on the card overrides them all.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "media/record_media_internal.h"
#include "record_log.h"
#include "record_options.h"

namespace {

constexpr const char* kIspIni[2] = {"/mnt/blackbox/bin/isp-ini/linear/isp-config.ini",
                                    "/mnt/blackbox/bin/isp-ini/wdr/isp-config.ini"};
constexpr const char* kIspCardFile = "/mnt/mmc/isp_config/v5_kx_normal_isp_data.ini";
constexpr const char* kIspKeys[4] = {"NORMAL", "TIMELAPSE", "NORMAL_NV", "TIMELAPSE_NV"};

// Reads "KEY=value" lines (one key a line, at most 255 characters).
void ReadIspIni(VvrState& m, int wdr) {
  if (m.ispRead && m.ispWdr == wdr) return;
  m.ispRead = true;
  m.ispWdr = wdr;
  for (auto& p : m.isp) p.clear();
  FILE* f = std::fopen(bb::board::Path(kIspIni[wdr ? 1 : 0]).c_str(), "r");
  if (f == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    std::string key(line), value(eq + 1);
    auto trim = [](std::string& s) {
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
      size_t b = s.find_first_not_of(" \t");
      s = b == std::string::npos ? std::string() : s.substr(b);
    };
    trim(key);
    trim(value);
    for (int t = 0; t < 4; t++) {
      if (key == kIspKeys[t] && value.size() < 128) {
        m.isp[t] = value;
        VVR_LOG(1, "ISP Config: %s = %s\n", kIspKeys[t], value.c_str());
      }
    }
  }
  std::fclose(f);
}

}  // namespace

int VvrIspType(bool timelapse, bool nightVision) { return (timelapse ? 1 : 0) + (nightVision ? 2 : 0); }

void VvrSetIsp(int type, int wdr) {
  VRKBB_HANDLE h;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    h = Vvr().handle;
    ReadIspIni(Vvr(), wdr);
    path = Vvr().isp[type];
  }
  struct stat st;
  if (::stat(bb::board::Path(kIspCardFile).c_str(), &st) == 0) path = kIspCardFile;
  VVR_LOG(1, "ISPSetConfig type:%d, path:%s\n", type, path.c_str());
  // In image-tuning debug mode the tuning's version text goes with it.
  const char* tuning = Record_isp_get_debug_mode() != 0 ? Record_isp_tuning_ver_reload(wdr) : nullptr;
  if (h != nullptr && !path.empty()) {
    int rc = VRKBB_SetISP(h, path.c_str(), tuning);
    if (rc != 0) VVR_LOG(0, "VRKBB_SetISP failed ret(%d)\n", rc);
  }
}
