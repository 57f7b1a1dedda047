// The remote settings record: what Verify finds, what Set applies, the
// phone's time, and Get against the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/phone/app_net_device_config.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "ipc/ids_http.h"
#include "phone_fixture.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "timer/timer.h"

namespace phone_test {
namespace {

// Nothing given: every integer -1, sleep mode 255, no time.
NETDEVICE_CONFIG Unchanged() {
  NETDEVICE_CONFIG c;
  // A fill of 0xff makes -1 of a signed integer of any width and 255 of an unsigned byte. The time
  // must then be ended by hand, or it would read as text.
  std::memset(&c, 0xff, sizeof c);
  c.time[0] = '\0';
  c.pad133[0] = c.pad133[1] = c.pad133[2] = 0;
  return c;
}

void SetTime(NETDEVICE_CONFIG* c, const char* text) {
  std::memset(c->time, 0, sizeof c->time);
  // Copies no terminator. A shorter text is ended by the zeros written above, while one that fills
  // the field stays open, as a phone could send it.
  std::memcpy(c->time, text, std::min(std::strlen(text), sizeof c->time));
}

using NetConfig = PhoneTest;

TEST_F(NetConfig, VerifyAndSetAsATable) {
  struct Case {
    const char* name;
    std::function<void(NETDEVICE_CONFIG*)> fill;
    // 0 stands for no difference from the store and 1 for an ordinary change. A new hdr gives 2, a
    // bitrate 3 and the storage split 4. A single code comes back, so hdr together with a bitrate
    // gives 3.
    int verify;
    // True only for a valid date inside the accepted years: 2024 and 2031 pass, 2019 and 2100 do
    // not. A refused time still counts as a change, so Verify returns 1 for it.
    bool clockSet;
    std::function<void()> check;  // after Set
  };
  // The loop calls check without testing it for empty, so rows with nothing more to look at need a
  // real function.
  const auto none = [] {};
  const Case cases[] = {
      {"nothing given", [](NETDEVICE_CONFIG*) {}, 0, false, none},
      {"the stored values again", [](NETDEVICE_CONFIG* c) { c->speakerVolume = GetSpeakerVolumeSettingValue(); }, 0,
       false, none},
      {"hdr", [](NETDEVICE_CONFIG* c) { c->hdr = 1; }, 2, false, [] { EXPECT_EQ(GetFrontWDRValue(), 1); }},
      {"bitrate over hdr", [](NETDEVICE_CONFIG* c) { c->hdr = 1, c->videoBitrate = 2; }, 3, false,
       [] { EXPECT_EQ(GetNetRecordVideoBitrateSettingValue(), 2); }},
      {"storage split", [](NETDEVICE_CONFIG* c) { c->memoryAssign = 1; }, 4, false,
       [] { EXPECT_EQ(GetNetMemorySpaceAssignRatioSettingValue(), 1); }},
      {"speaker, and both security lights", [](NETDEVICE_CONFIG* c) { c->speakerVolume = 2, c->secureled = 0; }, 1,
       false,
       [] {
         EXPECT_EQ(GetSpeakerVolumeSettingValue(), 2);
         // One field in the record drives both stored lights, index 0 and index 1.
         EXPECT_EQ(GetSecurityLedValue(0), 0);
         EXPECT_EQ(GetSecurityLedValue(1), 0);
       }},
      {"sleep mode alone", [](NETDEVICE_CONFIG* c) { c->sleepmode = 1; }, 1, false,
       [] { EXPECT_EQ(GetSleepMode(), 1); }},
      {"a 2024 time alone", [](NETDEVICE_CONFIG* c) { SetTime(c, "2024-05-06 07:08:09"); }, 1, true, none},
      {"out of range values are not given",
       [](NETDEVICE_CONFIG* c) { c->language = 99, c->speakerVolume = 1000, c->videoBitrate = 7, c->sleepmode = 7; },
       0, false,
       [] {
         // These are the values the store held before Set, so each field out of range was passed
         // over.
         EXPECT_EQ(GetLanguageTypeValue(), 0);
         EXPECT_EQ(GetSpeakerVolumeSettingValue(), 1);
         EXPECT_EQ(GetNetRecordVideoBitrateSettingValue(), 1);
         EXPECT_EQ(GetSleepMode(), 0);
       }},
      {"ldws and stop-and-go are never applied", [](NETDEVICE_CONFIG* c) { c->ldws = 1, c->stopngo = 1; }, 0, false,
       none},
      {"2019: the clock stays, the rest applies", [](NETDEVICE_CONFIG* c) {
         SetTime(c, "2019-12-31 23:59:59");
         // Shows that a refused time does not hold back the other fields of the same record.
         c->audiorec = 0;
       },
       1, false, [] { EXPECT_EQ(GetVoiceRecordValue(), 0); }},
      {"2100: the clock stays", [](NETDEVICE_CONFIG* c) { SetTime(c, "2100-01-01 00:00:00"); }, 1, false, none},
      {"2031 lies in the window", [](NETDEVICE_CONFIG* c) { SetTime(c, "2031-01-01 00:00:00"); }, 1, true, none},
      {"no such date", [](NETDEVICE_CONFIG* c) { SetTime(c, "2024-13-40 99:99:99"); }, 1, false, none},
      {"trailing text", [](NETDEVICE_CONFIG* c) { SetTime(c, "2024-05-06 07:08:09 and more"); }, 1, false, none},
      {"32 bytes without an end", [](NETDEVICE_CONFIG* c) { std::memset(c->time, '2', sizeof c->time); }, 1, false,
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    std::filesystem::remove(bb::settings::testing::InternalPath());
    // Starts at 1 so that the drop to 0 is visible; the timer is stopped below for the same
    // reason.
    AppGetState()->gpsTimeSynced = 1;
    KillTimer(APP_TIMER_ID_TIME_ADJUST);
    NETDEVICE_CONFIG config = Unchanged();
    c.fill(&config);
    // Has to come before Set, which writes the store and would leave nothing to differ.
    EXPECT_EQ(AppVerifyNetDeviceConfig(&config), c.verify);
    // Placed between the two calls so that what is checked below was caused by Set.
    Forget();
    EXPECT_EQ(AppSetNetDeviceConfig(&config), 1);
    EXPECT_EQ(F().Saw("rtcSetSystemTime 1"), c.clockSet);
    // Setting the clock goes together with starting this timer and dropping the GPS sync mark.
    // When the clock stays, neither happens.
    EXPECT_EQ(IsTimerStart(APP_TIMER_ID_TIME_ADJUST) != 0, c.clockSet);
    EXPECT_EQ(AppGetState()->gpsTimeSynced, c.clockSet ? 0 : 1);
    if (c.clockSet) {
      EXPECT_TRUE(F().Saw("rtcClearReset"));
    }
    c.check();
  }
}

TEST_F(NetConfig, ZoneOrSummerTimeChangeHasGpsSetTheClockAgain) {
  // The unary plus turns both lambdas into the same function pointer type, which the braced list
  // needs to have one element type.
  for (auto fill : {+[](NETDEVICE_CONFIG* c) { c->timeregion = 3; }, +[](NETDEVICE_CONFIG* c) { c->summertime = 1; }}) {
    AppGetState()->gpsTimeSynced = 1;
    F().calls.clear();
    NETDEVICE_CONFIG config = Unchanged();
    fill(&config);
    EXPECT_EQ(AppVerifyNetDeviceConfig(&config), 1);
    // Verify alone drops the sync mark here; Set is not called in this test.
    EXPECT_EQ(AppGetState()->gpsTimeSynced, 0);
    EXPECT_TRUE(F().Saw("gpsTimeSyncClear"));
  }
}

TEST_F(NetConfig, GetIsTheStoreByteForByte) {
  SetSpeakerVolumeSettingValue(2);
  SetNetGSesorSensitivitySettingValue(1, 3);
  SetSecurityLedValue(0, 0);
  SetSleepMode(1);
  NETDEVICE_CONFIG got;
  // A pattern other than zero shows any byte Get leaves unwritten, since the expected record
  // starts out as zeros.
  std::memset(&got, 0x5a, sizeof got);
  EXPECT_EQ(AppGetNetDeviceConfig(&got), 1);

  NETDEVICE_CONFIG want{};
  want.videoBitrate = GetNetRecordVideoBitrateSettingValue();
  want.audiorec = GetVoiceRecordValue();
  want.audioguide = GetVoiceMentValue();
  want.memoryAssign = GetNetMemorySpaceAssignRatioSettingValue();
  want.speakerVolume = 2;
  want.alertevent = GetEventSoundValue(1, 1);
  want.voltagelimit = GetNetLowBatteryVoltageSettingValue(12);
  want.infsensorsen = GetNetGSesorSensitivitySettingValue(0);
  // Index 1 of the G-sensor setting is the parking one, set to 3 above; index 0 goes to
  // infsensorsen.
  want.parksensorsen = 3;
  want.language = GetLanguageTypeValue();
  want.parkrectime = GetNetParkOffTimeSettingValue();
  want.parkmode = GetAutoParkValue();
  want.frontmotionsensoren = GetNetMotionThresoldSettingValue(0);
  want.rearmotionsensoren = GetNetMotionThresoldSettingValue(1);
  want.timelapse = GetParkTypeValueNoLcdModel();
  want.drvtimelapse = GetDriveTypeValue();
  want.secureled = 0;
  want.speedunit = GetGpsSpeedTypeValue();
  want.timeregion = GetNetTimeZoneSettingValue();
  want.wifionauto = GetWifiOnOffValue();
  want.summertime = GetSummerTimeValue();
  want.hdr = GetFrontWDRValue();
  want.safetycam = GetSafecamSettingValue();
  want.sleepmode = 1;
  // The clock may have moved on, so the time is taken over from the result to keep it out of the
  // comparison, and is checked separately below.
  std::memcpy(want.time, got.time, sizeof want.time);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  // The local time, terminated.
  std::tm now{};
  Clock_GetSystemTimeTM(&now);
  EXPECT_EQ(std::string(got.time).size(), 19u) << got.time;
  // The first four characters are the year, as in "2024-05-06 07:08:09", whose 19 characters match
  // the length checked above.
  EXPECT_EQ(std::stoi(std::string(got.time, 4)), now.tm_year + 1900);
  EXPECT_TRUE(log_->Has("Get NetDevice speakerVolume :2"));
}

TEST_F(NetConfig, TheReadyNoticeCarriesItsStatus) {
  // Clears earlier traffic, so that the single message expected in queue 7000 is the notice.
  Forget();
  AppWifiPostReady(0);
  std::vector<IPC_MESSAGE> http = Queue(7000);
  ASSERT_EQ(http.size(), 1u);
  EXPECT_EQ(http[0].id, IPC_MSG_ID_CORREX_NET_READY);
  EXPECT_EQ(http[0].length, 4u);
  EXPECT_TRUE(log_->Has("NET ready status (0)"));
}

}  // namespace
}  // namespace phone_test
