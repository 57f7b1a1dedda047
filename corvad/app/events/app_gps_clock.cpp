// The clock from GPS (244): once per run of the state machine, the RMC
// sentence's UTC time plus the settings' zone offset becomes the board's
// clock and the clock chip's.
//
// The sentence is UTC, so it is converted as UTC (timegm, gmtime_r) and the
// offset added to that: the local calendar time that results does not
// depend on the zone the process itself runs in.
#include <cstring>
#include <ctime>
#include <string>

#include "app/devices/app_devices.h"
#include "app/events/app_events.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "drivers/clock_window.h"
#include "drivers/gps.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

void Rule() {
  static const std::string rule(60, '-');
  AppDebug(0, "%s\n", rule.c_str());
}

std::tm FromRmc(const GPS_GPRMC& rmc) {
  std::tm t{};
  CGps::ConvertRMCTime2TM(&rmc, &t);
  return t;
}

void SetClockFromGps(const GPS_GPRMC& rmc) {
  APP_DEVICES dev = AppDevices();
  time_t now = Clock_GetSystemTime();
  // The driver's own time, when believable, is the newer one.
  std::tm driver{};
  dev.gpsTime(&driver);
  std::tm before{};
  std::tm fix{};
  if (ClockYearBelievable(driver.tm_year + 1900)) {
    before = FromRmc(rmc);
    fix = driver;
  } else {
    fix = FromRmc(rmc);
    before = fix;
  }
  AppDebug(0, "GPS Time. Old:%04d/%02d/%02d-%02d:%02d:%02d -> New:%04d/%02d/%02d-%02d:%02d:%02d\n",
           before.tm_year + 1900, before.tm_mon + 1, before.tm_mday, before.tm_hour, before.tm_min, before.tm_sec,
           fix.tm_year + 1900, fix.tm_mon + 1, fix.tm_mday, fix.tm_hour, fix.tm_min, fix.tm_sec);

  time_t t = timegm(&fix) + GetTimeZoneValue();
  std::tm local{};
  gmtime_r(&t, &local);
  AppDebug(0, "GPS Time Sync. curr:%ld, gps:%ld, diff:%f\n", static_cast<long>(now), static_cast<long>(t),
           difftime(t, now));

  int year = local.tm_year + 1900;
  if (!ClockYearBelievable(year)) {
    Rule();
    AppDebug(0, "GPS Time Sync. but corvad skip it.\n");
    AppDebug(0, "Year(%d) is out of range(%d~%d)\n", year, kClockYearFirst, kClockYearLast);
    Rule();
    return;
  }
  dev.rtcSetSystemTime(&local, 1);
  dev.rtcClearReset();
  AppDebug(0, "GPS Time Update. GMT:%04d/%02d/%02d-%02d:%02d:%02d -> LocalTime:%04d/%02d/%02d-%02d:%02d:%02d\n",
           fix.tm_year + 1900, fix.tm_mon + 1, fix.tm_mday, fix.tm_hour, fix.tm_min, fix.tm_sec, year,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
  dev.batterySetLowVoltageLimit();
}

}  // namespace

int AppUiGpsTimeSync(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC\n");
  GPS_GPRMC rmc;
  if (!AppUiTakeRecord(msg, &rmc, sizeof rmc)) {
    AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC - data is invalid.\n");
    return 0;
  }
  APP_STATE& st = *AppGetState();
  Rule();
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC(%d, %d)\n", GetGPSTimeSyncValue(), st.gpsTimeSynced);
  AppDebug(0, "RMC %02d/%02d/%02d-%02d:%02d:%02d\n", rmc.year, rmc.month, rmc.day, rmc.hour, rmc.minute, rmc.second);
  AppGpsPositionRefresh();
  if (st.gpsTimeSynced == 1) {
    AppDebug(0, "Already GPS time is synched.\n");
  } else {
    // Once per run, whatever follows: a clock or zone change by the user
    // and the next drive allow another.
    st.gpsTimeSynced = 1;
    int option = GetGPSTimeSyncValue();
    if (option <= 0) {
      AppDebug(0, "GPS Time Sync is cancel because option is disable.(%d)\n", option);
    } else {
      SetClockFromGps(rmc);
    }
  }
  Rule();
  return 0;
}
