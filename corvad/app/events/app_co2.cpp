// The CO2 sensor on the GPS line (246-250) and its announcements while
// driving: from the first expiry of timer 34 after a drive start until the
// next stop or park, each level above "good" is announced and repeated by
// timer 35 at its own period.
#include <mutex>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/prompts/app_prompts.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "timer/timer.h"

namespace {

constexpr int kWavCo2Connect = 95;
constexpr int kWavCo2Disconnect = 96;

// A level's repeat period and prompt; level 1 (good) has neither.
struct Co2Level {
  int level;
  int periodMs;
  int prompt;
};
constexpr Co2Level kLevels[] = {
    {2, 30 * 60 * 1000, 97},  // moderate
    {3, 20 * 60 * 1000, 98},  // high
    {4, 10 * 60 * 1000, 98},  // very high
};

const Co2Level* Find(int level) {
  for (const Co2Level& l : kLevels) {
    if (l.level == level) return &l;
  }
  return nullptr;
}

APP_STATE& St() { return *AppGetState(); }
bool Drive() { return GetBlackBoxAppInfo()->recordMode == 0; }

// The CO2 block of CORVAD_INFO from the driver; the level it holds now.
int Refresh() {
  CO2_SENSOR_INFO co2{};
  AppDevices().gpsCo2(&co2);
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  GetBlackBoxAppInfo()->co2 = co2;
  return co2.level;
}

void Error(int level) {
  KillTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT);
  AppDebug(-1, "app Ui msg: APP_MSG_ID_UI_CO2_SENSOR_UPDATE ERR: %d\n", level);
}

// A new level (or, with announce false, the same level again): the cycle
// at its period, the prompt when announced; level 1 ends the cycle.
void Cycle(int level, bool announce) {
  if (level == 1) {
    KillTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT);
    return;
  }
  const Co2Level* l = Find(level);
  if (l == nullptr) {
    Error(level);
    return;
  }
  StartTimer(APP_TIMER_ID_CO2_CYCLE_TIMEOUT, l->periodMs);
  if (announce) AppPlayWav(l->prompt, 0);
}

}  // namespace

int AppUiCo2SensorDisconnect(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  Refresh();
  if (msg.id == APP_MSG_ID_UI_CO2_SENSOR_POWEROFF) {
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_POWEROFF\n");
    return 0;
  }
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CO2_SENSOR_DISCONNECT\n");
  if (St().co2ReadyAnnounced == 1) {
    St().co2ReadyAnnounced = 0;
    AppPlayWav(kWavCo2Disconnect, 0);
  }
  return 0;
}

int AppUiCo2SensorReady(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Refresh();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CO2_SENSOR_READY\n");
  if (GetBlackBoxAppInfo()->recordStatus == 1 && AppGetRecordInfo()->recordStatus > 0 &&
      St().co2ReadyAnnounced == 0) {
    St().co2ReadyAnnounced = 1;
    AppPlayWav(kWavCo2Connect, 0);
  }
  return 0;
}

int AppUiCo2SensorConnect(const SYSTEM_MESSAGE&, POWER_OFF*) {
  Refresh();
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_CO2_SENSOR_CONNECT\n");
  return 0;
}

int AppUiCo2SensorUpdate(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  int level = Refresh();
  AppDebug(1, "app Ui msg: APP_MSG_ID_UI_CO2_SENSOR_UPDATE level: %d, param: %d\n", level, msg.param1);
  if (St().co2SensorTimeOut == 1) Cycle(level, msg.param1 == 0);
  return 0;
}

int AppTimerCo2StartTimeout(int timerId, POWER_OFF*) {
  int level = Refresh();
  AppDebug(0, ">>>>> APP_TIMER_ID_CO2_START_TIMEOUT recordMode: %d, co2Sensor_time_out: %d <<<<<\n",
           GetBlackBoxAppInfo()->recordMode, St().co2SensorTimeOut);
  KillTimer(timerId);
  if (!Drive()) return 0;
  St().co2SensorTimeOut = 1;
  // Good air is not announced at the start, and a cycle left from before
  // ends; the level is logged as an error then, as any level without a
  // prompt is.
  if (Find(level) == nullptr) {
    Error(level);
  } else {
    Cycle(level, true);
  }
  return 0;
}

int AppTimerCo2CycleTimeout(int, POWER_OFF*) {
  int level = Refresh();
  AppDebug(0, ">>>>> APP_TIMER_ID_CO2_CYCLE_TIMEOUT recordMode: %d, co2Sensor_time_out: %d <<<<<\n",
           GetBlackBoxAppInfo()->recordMode, St().co2SensorTimeOut);
  if (!Drive() || St().co2SensorTimeOut != 1 || level == 1) return 0;
  const Co2Level* l = Find(level);
  if (l == nullptr) {
    AppDebug(-1, "app Ui msg: APP_MSG_ID_UI_CO2_SENSOR_UPDATE ERR: %d\n", level);
    return 0;
  }
  AppPlayWav(l->prompt, 0);
  return 0;
}
