// The display and screen-saver requests (257-260), which tell the recorder
// to stop or start drawing the live picture, and the park-event notice
// (261). The display driver of this edition does nothing itself.
#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/prompts/app_prompts.h"
#include "app/shell/app_debug.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_correx.h"

namespace {
constexpr int kWavParkEvent = 7;
}  // namespace

int AppUiLcdOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LCD_OFF\n");
  AppDevices().lcdTurnOff();
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP);
  return 0;
}

int AppUiLcdOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LCD_ON\n");
  APP_DEVICES dev = AppDevices();
  if (dev.lcdIsTurnOff()) {
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
    dev.lcdTurnOn();
  }
  return 0;
}

int AppUiScreensaverOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SCREENSAVER_OFF\n");
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START);
  return 0;
}

int AppUiScreensaverOn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SCREENSAVER_ON\n");
  AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP);
  return 0;
}

int AppUiParkEventNotification(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION. g:%d, m:%d\n", msg.param1, msg.param2);
  AppPlayWav(kWavParkEvent, 0);
  return 0;
}
