/*
 * Looks for bootlog.txt on the first check of a run and, if it is there, switches the boot log on
 * with the counters kept in CORVAD_INFO; later checks return early.
 */
#include "app/options/app_options.h"

#include <sys/stat.h>

#include <mutex>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "board/board.h"

namespace {

bool ConfigFileExists(const char* name) {
  struct stat st;
  return ::stat(bb::board::Path(std::string("/mnt/mmc/CONFIG/") + name).c_str(), &st) == 0;
}

}  // namespace

int AppLogOptionCheck() {
  APP_STATE* st = AppGetState();
  if (st->logOptionChecked != 0) {
    AppDebug(-1, "AppLogOptionCheck skip. already checked.\n");
    return 1;
  }
  st->bootLogOn = 0;
  if (ConfigFileExists("bootlog.txt")) {
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    int bootCount = info->bootCount;
    int offCount = info->offCount;
    // The device call works on local copies, so AppInfoMutex is held just for writing the counts
    // back, not during the call.
    AppDevices().bootLogEnable(info->bootCountOn, info->bootCountFlag2, &bootCount, &offCount);
    {
      std::lock_guard<std::mutex> lock(AppInfoMutex());
      info->bootCount = bootCount;
      info->offCount = offCount;
    }
    st->bootLogOn = 1;
  }
  st->logOptionChecked = 1;
  return 0;
}
