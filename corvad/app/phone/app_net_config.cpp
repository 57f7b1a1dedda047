/*
 * Hands the deletion to netcfg and, unless there was no file, syncs the storage before logging the
 * outcome, so that a removal is written out first.
 */
#include "app/phone/app_net_config.h"

#include <cstring>

#include "app/shell/app_debug.h"
#include "board/board.h"
#include "netcfg/netcfg.h"

int AppClearUserNetConfig() {
  int error = 0;
  if (bb::netcfg::RemoveUserConfig(&error) == 0) return 0;
  bb::board::Sync();
  if (error == 0) {
    AppDebug(0, "%s clear file delete success.\n", bb::netcfg::kUserFile);
  } else {
    AppDebug(-1, "%s clear file delete error:%d(%s)\n", bb::netcfg::kUserFile, error, std::strerror(error));
  }
  return 1;
}
