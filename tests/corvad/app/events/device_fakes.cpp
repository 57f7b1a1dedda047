/*
 * Stands in for the drivers that the handlers reach: the installed lambdas note each request in
 * one shared record and answer from it, so a test sets the answers, dispatches a message and then
 * reads the requests. SetUp installs the lambdas after the base fixture's own set-up, and Fresh
 * returns records, timers, queues and fakes to the start without installing them again. Reading
 * the prompts leaves them in place, while reading the posted messages empties their queue.
 */
#include "device_fakes.h"

#include <cstring>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "settings/settings_testing.h"
#include "timer/timer.h"

namespace events_test {

namespace {
Fakes g_fakes;
}  // namespace

Fakes& DeviceTest::F() { return g_fakes; }

void DeviceTest::SetUp() {
  AppTest::SetUp();
  g_fakes = Fakes{};
  // Changes a copy of the current table, so the entries not replaced below keep what the base
  // fixture left in them.
  APP_DEVICES d = AppDevices();
  d.audioPlay = [](int id1, int id2, int id3, int, bool high) {
    g_fakes.prompts.push_back({id1, id2, id3, high});
    return 1;
  };
  d.ledSetStatusMode = [](int mode) {
    g_fakes.ledModes.push_back(mode);
    return true;
  };
  d.ledSetGpsStatus = [](int status) {
    g_fakes.gpsLed.push_back(status);
    return true;
  };
  d.gpsPosition = [](float* lat, float* lon, float* speed) {
    *lat = g_fakes.latitude;
    *lon = g_fakes.longitude;
    *speed = g_fakes.speed;
    return g_fakes.gps;
  };
  d.gpsTime = [](struct tm* t) {
    std::memset(t, 0, sizeof *t);
    // Without a driver the caller gets a zeroed time and false, whatever the test put in gpsTime.
    if (g_fakes.gps) *t = g_fakes.gpsTime;
    return g_fakes.gps;
  };
  d.gpsCo2 = [](CO2_SENSOR_INFO* co2) {
    *co2 = g_fakes.co2;
    return g_fakes.gps;
  };
  d.rtcSetSystemTime = [](struct tm* t, int) {
    g_fakes.clockSets.push_back(*t);
    return 1;
  };
  d.rtcClearReset = [] { ++g_fakes.clockResetsCleared; };
  d.batterySetLowVoltageLimit = [] {
    ++g_fakes.lowVoltageLimits;
    return true;
  };
  d.rearCamEnable = [] {
    ++g_fakes.rearEnables;
    return true;
  };
  d.lcdTurnOff = [] {
    ++g_fakes.lcdOffs;
    g_fakes.lcdOff = true;
    return true;
  };
  d.lcdTurnOn = [] {
    ++g_fakes.lcdOns;
    g_fakes.lcdOff = false;
    return true;
  };
  d.lcdIsTurnOff = [] { return g_fakes.lcdOff; };
  d.micMute = [] { return g_fakes.micMute; };
  d.speakerMute = [] { return g_fakes.speakerMute; };
  d.rearsConnected = [] { return g_fakes.rears; };
  d.bootLogPush = [](int final, int type, int value) {
    g_fakes.bootLog.push_back({final, type, value});
    return true;
  };
  AppSetDevices(d);
}

void DeviceTest::Fresh() {
  // Timers and queues go before the records: draining handles timer messages on the way, and
  // whatever those change is wiped below.
  for (int id = 0; id < APP_TIMER_COUNT; ++id) KillTimer(id);
  TakePosted();
  Sent();
  bb::settings::testing::Reset();
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  std::memset(info, 0, sizeof *info);
  info->sdStatus = -1;
  info->settingApplied = 1;
  info->sdReady = 1;
  CORREX_INFO* rec = AppGetRecordInfo();
  std::memset(rec, 0, sizeof *rec);
  rec->recordStatus = -1;
  AppStateResetRun();
  g_fakes = Fakes{};
  log_->Clear();
}

std::vector<int> DeviceTest::PromptIds() const {
  std::vector<int> ids;
  for (const Prompt& p : g_fakes.prompts) ids.push_back(p.id1);
  return ids;
}

std::vector<std::array<int, 2>> DeviceTest::PostedIdParams() {
  std::vector<std::array<int, 2>> out;
  for (const app_test::Posted& p : TakePosted()) out.push_back({p.id, p.param1});
  return out;
}

}  // namespace events_test
