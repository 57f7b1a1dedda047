// The speed-camera alerts the GPS driver posts for a display (251, and 254,
// which nothing posts in this edition): the last of each is kept. A block
// shorter than the alert is no alert and changes nothing.
#include "app/events/app_events.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"

namespace {

// Written and read on the state machine's thread only.
SPEEDCAM_INFO g_shown{};
SPEEDCAM_INFO g_blinking{};

int Keep(const SYSTEM_MESSAGE& msg, SPEEDCAM_INFO* kept, const char* name) {
  SPEEDCAM_INFO alert;
  if (!AppUiTakeRecord(msg, &alert, sizeof alert)) {
    AppDebug(3, "app Ui msg : %s - data is invalid.\n", name);
    return 0;
  }
  *kept = alert;
  AppDebug(3, "app Ui msg : %s(class:%d, limit:%d, speed:%d, distance:%d)\n", name, alert.cameraClass,
           alert.speedLimit, alert.speed, alert.distance);
  return 0;
}

}  // namespace

SPEEDCAM_INFO AppSpeedcamAlert(bool blink) { return blink ? g_blinking : g_shown; }

int AppUiGpsSpeedcamDisplayShow(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return Keep(msg, &g_shown, "APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW");
}

int AppUiGpsSpeedcamDisplayBlink(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  return Keep(msg, &g_blinking, "APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK");
}
