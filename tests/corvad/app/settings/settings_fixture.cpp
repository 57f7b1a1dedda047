/*
 * Replaces the device table with functions that write each command down as a line of text and
 * answer queries from values a test can set. SetUp installs that table over the one the base
 * fixture left and removes both stored copies of the settings; TearDown puts the old table back.
 * The lambdas and the fixture share one record with file scope, renewed before each test. Tests
 * set its values, run the code under test, and then search the noted lines with Saw or Of.
 */
#include "settings_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/park/app_park.h"
#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "drivers/temp_rules.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"

namespace settings_test {

namespace {

// At file scope because the lambdas in the table capture nothing and could not reach a fixture
// member.
Fake g_fake;
int g_pauses = 0;

// Formats a call with up to four numbers, so ("gpsPower %d %d %d", 1, 0, 0) becomes "gpsPower 1 0
// 0". Arguments beyond those the format uses are ignored by snprintf, and a text over 95
// characters would be cut.
void Note(const char* fmt, int a = 0, int b = 0, int c = 0, int d = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  g_fake.calls.emplace_back(buf);
}

}  // namespace

// Compares the whole text: "lcdSetBrightness" does not find "lcdSetBrightness 60".
bool Fake::Saw(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Returns the matching calls in the order they were made. The match is a plain prefix, so
// "speakerSetVolume" also brings back the speakerSetVolumeWithoutMute calls.
std::vector<std::string> Fake::Of(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

Fake& SettingsTest::F() { return g_fake; }
int& SettingsTest::Pauses() { return g_pauses; }

// Copies the table in force and replaces entries in the copy; nothing changes until the caller
// installs it. Queries such as batteryAcc leave no line, so reading a state does not disturb a
// comparison of calls.
APP_DEVICES SettingsTest::NotingTable() {
  APP_DEVICES d = AppDevices();  // the state machine fixture's prompt player
  d.batteryAcc = [] { return g_fake.acc; };
  d.sdReady = [](int) { return g_fake.sdReady; };
  d.speakerVolume = [] { return g_fake.speakerVolume; };
  d.speakerMute = [] { return g_fake.speakerMute; };
  d.micVolume = [] { return g_fake.micVolume; };
  d.micMute = [] { return g_fake.micMute; };
  d.rearsConnected = [] { return g_fake.rears; };
  // Note returns nothing, so the comma operator is used to record the call first and then answer
  // true.
  d.lcdTurnOn = [] { return Note("lcdTurnOn"), true; };
  d.lcdTurnOff = [] { return Note("lcdTurnOff"), true; };
  d.lcdSetBrightness = [](int b) { return Note("lcdSetBrightness %d", b), true; };
  d.ledSetSecurityMode = [](int m) { return Note("ledSetSecurityMode %d", m), true; };
  d.ledSetMicStatus = [](int s) { return Note("ledSetMicStatus %d", s), true; };
  d.ledSetStatusMode = [](int m) { return Note("ledSetStatusMode %d", m), true; };
  d.micSetVolume = [](int v) { return Note("micSetVolume %d", v), true; };
  // Remembers the state, so that micMute answers it afterwards. micSetVolume above only notes, and
  // micVolume keeps the value the test gave it.
  d.micSetMute = [](bool m) {
    g_fake.micMute = m ? 1 : 0;
    return Note("micSetMute %d", m ? 1 : 0), true;
  };
  d.speakerSetMute = [] { return Note("speakerSetMute"), true; };
  d.speakerUnmute = [] { return Note("speakerUnmute"), true; };
  // The new volume is kept, so code that sets it and reads it back gets the same number.
  d.speakerSetVolume = [](int v) {
    g_fake.speakerVolume = v;
    return Note("speakerSetVolume %d", v), true;
  };
  d.speakerSetVolumeWithoutMute = [](int v) {
    g_fake.speakerVolume = v;
    return Note("speakerSetVolumeWithoutMute %d", v), true;
  };
  d.rearCamPower = [](bool on) { return Note("rearCamPower %d", on ? 1 : 0), true; };
  d.rearCamEnable = [] { return Note("rearCamEnable"), true; };
  d.rearCamDisable = [] { return Note("rearCamDisable"), true; };
  d.rearCamWaitInit = [] { return Note("rearCamWaitInit"), 1; };
  d.gpsPower = [](bool on, int mode, int cold) { return Note("gpsPower %d %d %d", on ? 1 : 0, mode, cold), true; };
  d.gpsSetSpeedType = [](int t) { return Note("gpsSetSpeedType %d", t), true; };
  d.gpsTimeSyncClear = [] { return Note("gpsTimeSyncClear"), true; };
  d.gpsSetSafecamSetting = [](int on, int distance, int volume, int type) {
    Note("gpsSetSafecamSetting %d %d %d %d", on, distance, volume, type);
  };
  d.gpsSensitivity = [](GPS_SENSITIVITY* out) {
    *out = GPS_SENSITIVITY{};
    out->state = 2;
    return Note("gpsSensitivity"), true;
  };
  d.batterySetLowVoltageLimit = [] { return Note("batterySetLowVoltageLimit"), true; };
  d.batterySetLowVoltageEvent = [](int on) { return Note("batterySetLowVoltageEvent %d", on), true; };
  d.batteryMonitorEnable = [] { return Note("batteryMonitorEnable"), true; };
  d.batteryMonitorDisable = [] { return Note("batteryMonitorDisable"), true; };
  d.batteryMonitorEnableUpdate = [] { return Note("batteryMonitorEnableUpdate"), true; };
  // Only these three fields are noted, so a difference in any other field of the structure would
  // go unseen.
  d.tempSetOperation = [](const TEMP_INFO& t) { return Note("tempSetOperation %d %d %d", t.powerOn, t.powerOff, t.lcdOff), true; };
  d.tempSetEvent = [](int on) { return Note("tempSetEvent %d", on), true; };
  d.tempEnable = [] { return Note("tempEnable"), true; };
  d.gsensorSetRecordMode = [](int m) { return Note("gsensorSetRecordMode %d", m), true; };
  d.gsensorEnable = [] { return Note("gsensorEnable"), true; };
  d.audioSpeakerControl = [](int m) { return Note("audioSpeakerControl %d", m), true; };
  d.audioStop = [] { return Note("audioStop"), true; };
  d.audioWait = [](int w) { return Note("audioWait %d", w), 1; };
  d.sdSetStatus = [](int slot, int status) { return Note("sdSetStatus %d %d", slot, status), true; };
  d.sdNotification = [] { return Note("sdNotification"), true; };
  // Notes the chip argument but not the time, which would differ from run to run.
  d.rtcSetSystemTime = [](struct tm*, int chip) { return Note("rtcSetSystemTime %d", chip), 1; };
  d.rtcClearReset = [] { Note("rtcClearReset"); };
  return d;
}

// The base fixture has to run first, because NotingTable copies the table it leaves in place. The
// log is cleared last, so that a test does not find lines written during the set-up.
void SettingsTest::SetUp() {
  AppTest::SetUp();
  SettingSetDebeg(0, "KT-71A", "test");
  g_fake = Fake{};
  g_pauses = 0;
  // Removing a file that is not there is no error, so this also works for the first test.
  std::filesystem::remove(bb::settings::testing::InternalPath());
  std::filesystem::remove(bb::settings::testing::CardPath());
  AppEndParkTimeout();
  saved_ = AppSetDevices(NotingTable());
  // Returns at once instead of sleeping. Only waits of exactly 1000 ms are counted, so Pauses()
  // gives the number of one-second waits and leaves out any other length.
  AppPowerSetWait([](int ms) { g_pauses += ms == 1000 ? 1 : 0; });
  log_->Clear();
}

// Undoes SetUp in reverse: the wait, then the device table, and the base fixture last.
void SettingsTest::TearDown() {
  AppPowerSetWait(nullptr);
  AppSetDevices(saved_);
  AppTest::TearDown();
}

}  // namespace settings_test
