// The GPS receiver's state (240-243): the status word and the GPS light,
// the position, and the fix prompt once per drive.
#include <mutex>

#include "app/devices/app_devices.h"
#include "app/events/app_events.h"
#include "app/ipc/app_records.h"
#include "app/prompts/app_prompts.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"

namespace {

constexpr int kWavGpsConnect = 22;
constexpr int kWavGpsDisconnect = 23;

// gpsStatus: 0 no GPS, 1 connected, 2 fix.
void SetGpsStatus(int status) {
  GetBlackBoxAppInfo()->gpsStatus = status;
  AppGpsPositionRefresh();
  AppDevices().ledSetGpsStatus(status);
}

}  // namespace

void AppGpsPositionRefresh() {
  float latitude = 0.0f, longitude = 0.0f, speed = 0.0f;
  AppDevices().gpsPosition(&latitude, &longitude, &speed);
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  CORVAD_INFO& info = *GetBlackBoxAppInfo();
  info.gpsLatitude = latitude;
  info.gpsLongitude = longitude;
  info.gpsSpeed = speed;
}

int AppUiGpsConnect(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_CONNECT\n");
  SetGpsStatus(1);
  return 0;
}

int AppUiGpsDisconnect(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_DISCONNECT\n");
  SetGpsStatus(0);
  AppGetState()->gpsFixAnnounced = 0;
  if (GetBlackBoxAppInfo()->recordMode == 0) AppPlayWav(kWavGpsDisconnect, 0);
  return 0;
}

int AppUiGpsPowerOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_POWEROFF\n");
  SetGpsStatus(0);
  return 0;
}

int AppUiGpsReceiveOk(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_RECEIVE_OK\n");
  SetGpsStatus(2);
  // Once per drive, and only once the recorder records; parked, the flag
  // is set without the prompt.
  APP_STATE& st = *AppGetState();
  const CORVAD_INFO& info = *GetBlackBoxAppInfo();
  if (info.recordStatus == 1 && AppGetRecordInfo()->recordStatus > 0 && st.gpsFixAnnounced == 0) {
    st.gpsFixAnnounced = 1;
    if (info.recordMode == 0) AppPlayWav(kWavGpsConnect, 0);
  }
  return 0;
}
