// The keys: a key's release becomes the decision its code asks for. The key
// driver reports a code with its press kind; the first row of the map that
// matches decides. This board's driver reports the event key (2), the
// microphone/speaker key (8), the Wi-Fi key (16) and the 8+16 combination;
// the power key (1), the park key (4) and the factory-reset combination
// (0x40) are other boards' and kept for them.
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/devices/app_devices.h"
#include "app/phone/app_net_config.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"

namespace {

constexpr int kShort = 0x1000000;
constexpr int kLong = 0x2000000;

constexpr int kKeyPower = 0x01;
constexpr int kKeyEvent = 0x02;
constexpr int kKeyPark = 0x04;
constexpr int kKeyMic = 0x08;
constexpr int kKeyWifi = 0x10;
constexpr int kComboFormat = kLong | 0x20;
constexpr int kComboFactoryReset = kLong | 0x40;

constexpr int kWavError = 51;

// Off reasons and quick power-off types of the power and park keys.
constexpr int kOffReasonKey = 2;
constexpr int kOffReasonPark = 3;
constexpr int kQuickOffKey = 8;
constexpr int kQuickOffPark = 19;
// Stop type whose follow-up is the factory reset.
constexpr int kStopForFactoryReset = 10;

bool Pressed(int param, int key) { return param == (kShort | key) || param == (kLong | key); }

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
bool Recording() { return AppIsRecord() != 0; }
bool Drive() { return Info().recordMode == 0; }

int PowerKey(POWER_OFF* request) {
  if (AppGetState()->factoryMode > 0) {
    AppDebug(0, "Factory Mode. Key Drv re-enable.\n");
    return 0;
  }
  AppSetRecordOffReason(kOffReasonKey);
  return AppSystemQuickPowerOff(1, Info().recordStatus, kQuickOffKey, request) != 0 ? 1 : 0;
}

int ParkKey(POWER_OFF* request) {
  if (!Recording() || Drive()) {
    AppDebug(0, "Drive Mode. Park Key Skip.\n");
    return 0;
  }
  AppDebug(0, "Park Mode. Park Disabled.\n");
  AppSetRecordOffReason(kOffReasonPark);
  return AppSystemQuickPowerOff(1, Info().recordStatus, kQuickOffPark, request) != 0 ? 1 : 0;
}

void EventKey() {
  if (AppGetState()->factoryMode > 0) {
    AppDebug(0, "input manual key - Factory Mode.\n");
    return;
  }
  // The manual-event handler refuses it when nothing records.
  AppDebug(0, "input manual key\n");
  AppUiCommand(APP_MSG_ID_UI_MANUAL);
}

void WifiKey() {
  if (!Recording() || !Drive()) {
    AppPlayWav(kWavError, 0);
    return;
  }
  AppUiCommand(Info().wifiOn != 0 ? APP_MSG_ID_UI_WIFI_OFF : APP_MSG_ID_UI_WIFI_ON);
}

void FactoryResetCombination() {
  if (!Drive()) return;
  if (Recording()) {
    AppRecordStop(1, 1, 1, kStopForFactoryReset);
  } else {
    AppUiCommand(APP_MSG_ID_UI_SETTING_FACTORY_RESET);
  }
}

// The card is formatted only while driving and recording, so that a
// combination held by chance in park or while stopped does nothing.
void FormatCombination() {
  if (!Recording() || !Drive()) return;
  AppClearUserNetConfig();
  AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
}

}  // namespace

int AppUiKeyDown(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_KEY_DOWN - %ld\n", static_cast<long>(msg.param1));
  return 0;
}

int AppUiKeyUp(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  const int key = msg.param1;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_KEY_UP - %ld\n", static_cast<long>(key));
  if (Pressed(key, kKeyPower)) return PowerKey(request);
  if (Pressed(key, kKeyEvent)) {
    EventKey();
  } else if (Pressed(key, kKeyPark)) {
    return ParkKey(request);
  } else if (key == (kShort | kKeyMic)) {
    AppUiParamCommand(APP_MSG_ID_UI_VOICE_SETTING_CHANGE, AppDevices().micMute());
  } else if (key == (kLong | kKeyMic)) {
    AppUiParamCommand(APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE, AppDevices().speakerMute());
  } else if (Pressed(key, kKeyWifi)) {
    WifiKey();
  } else if (key == kComboFactoryReset) {
    FactoryResetCombination();
  } else if (key == kComboFormat) {
    FormatCombination();
  }
  // Any other value (a repeat, a release after repeats, an unknown code)
  // does nothing.
  return 0;
}
