// The detection regions the user moves (1009-1012, from corvis): the two
// values go into CORREX_INFO and the whole record to the recorder at once.
// Nothing is stored in the settings: a moved region holds until the record
// is filled from the settings again.
#include <mutex>

#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_correx.h"

namespace {

int MoveRegion(const SYSTEM_MESSAGE& msg, const char* name, int command) {
  AppDebug(1, "app Ui msg : %s ver(%d), hori(%d)\n", name, msg.param1, msg.param2);
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    CORREX_ADAS_PARAM& p = AppGetRecordInfo()->adasParam;
    p.ldwsLeftAngle = msg.param1;   // vertical
    p.ldwsRightAngle = msg.param2;  // horizontal
  }
  AppRecordIPCCommand(command);
  return 0;
}

}  // namespace

int AppUiAdasFrontRegionVertical(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return MoveRegion(msg, "APP_MSG_ID_UI_ADAS_FRONT_REGION_VERTICAL", IPC_MSG_ID_CORREX_ADAS_FRONT_REGION);
}

int AppUiAdasFrontRegionHorizon(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return MoveRegion(msg, "APP_MSG_ID_UI_ADAS_FRONT_REGION_HORIZON", IPC_MSG_ID_CORREX_ADAS_FRONT_REGION);
}

int AppUiAdasRearRegionVertical(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return MoveRegion(msg, "APP_MSG_ID_UI_ADAS_REAR_REGION_VERTICAL", IPC_MSG_ID_CORREX_ADAS_REAR_REGION);
}

int AppUiAdasRearRegionHorizon(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return MoveRegion(msg, "APP_MSG_ID_UI_ADAS_REAR_REGION_HORIZON", IPC_MSG_ID_CORREX_ADAS_REAR_REGION);
}

int AppUiAdasRegionSave(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ADAS_REGION_SAVE ver(%d), hori(%d)\n", msg.param1, msg.param2);
  return 0;
}
