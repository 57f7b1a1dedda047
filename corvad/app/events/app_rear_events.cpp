// The rear camera (262-264) and the reverse gear (255, 256). A camera
// plugged in or pulled out while recording stops the recorder with a stop
// type whose follow-up starts it again in the same mode, so the new
// recording has the new camera set; a camera of another kind needs a
// reboot. The rear camera driver disables itself after each report.
#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_correx.h"

namespace {

constexpr int kWavRearConnect = 24;
constexpr int kWavRearDisconnect = 25;

// Stop types: restart in drive, restart in park, reboot for another camera.
constexpr int kStopRestartDrive = 23;
constexpr int kStopRestartPark = 24;
constexpr int kStopRearDifferent = 21;
constexpr int kOffReasonRear = 9;
constexpr int kBootLogRearIn = 5;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
int RestartType() { return Info().recordMode == 0 ? kStopRestartDrive : kStopRestartPark; }

// 262 and 263: in factory mode the driver is only enabled again; while
// recording the recorder restarts; while stopped a pending stop is turned
// into a restart, unless playback or the settings stopped it.
void RearChanged(bool in) {
  const char* what = in ? "IN" : "OUT";
  if (AppGetState()->factoryMode > 0) {
    AppDebug(0, "APP_MSG_ID_UI_REAR_%s - Factory Mode\n", what);
    AppDevices().rearCamEnable();
    return;
  }
  CORVAD_INFO& info = Info();
  if (AppIsRecord()) {
    AppDebug(0, in ? "Rear IN. Record Restart!!!...........\n" : "Rear Out. Record Restart!!!...........\n");
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
    AppPlayWav(in ? kWavRearConnect : kWavRearDisconnect, 0);
    if (in) {
      AppDevices().bootLogPush(0, kBootLogRearIn, 0);
      AppSetRecordOffReason(kOffReasonRear);
    }
    AppRecordStop(0, 0, 0, RestartType());
    return;
  }
  if (info.playEnter == 1 || info.settingEnter == 1) {
    AppDebug(0,
             in ? "Rear IN. Don't care. Already Stop!!!(play:%d, setting:%d)\n"
                : "Rear Out. Don't care. Already Stop!!!(play:%d, setting:%d)\n",
             info.playEnter, info.settingEnter);
    return;
  }
  if (AppGetState()->stopType != -1) AppRecordStopRequestTypeChange(RestartType());
}

int GearChanged() {
  int rears = AppDevices().rearsConnected();
  if (rears < 1) {
    AppDebug(-1, "[ERROR] Can't change front pip.(%d, %d)\n", AppIsRecord() ? 1 : 0, rears);
  }
  return 0;
}

}  // namespace

int AppUiRearGearOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_REAR_GEAR_ON\n");
  return GearChanged();
}

int AppUiRearGearOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_REAR_GEAR_OFF\n");
  return GearChanged();
}

int AppUiRearIn(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_REAR_IN(%d)\n", msg.param1);
  RearChanged(true);
  return 0;
}

int AppUiRearOut(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_REAR_OUT\n");
  RearChanged(false);
  return 0;
}

int AppUiRearDifferent(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_REAR_DIFFERENT\n");
  AppPlayWav(kWavRearConnect, 0);
  if (AppIsRecord()) {
    // The reboot {7, 3} follows the stop.
    AppSetRecordOffReason(kOffReasonRear);
    AppRecordStop(1, 1, 1, kStopRearDifferent);
    return 0;
  }
  AppPlaySettingOut(1);
  if (AppRecordStopDuplicateCheck(APP_MSG_ID_UI_REAR_DIFFERENT) == 1) {
    *request = POWER_OFF{7, 4};
    return 1;
  }
  AppDebug(0, ">>>>> wait for stopping(APP_MSG_ID_UI_REAR_DIFFERENT) <<<<<\n");
  return 0;
}
