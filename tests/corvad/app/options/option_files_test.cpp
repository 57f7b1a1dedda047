// The start option files at a card's insert, one row per file and the
// combinations that matter: the words they set, the timers they start and
// their periods, what reached the board (mixer, lights, clock, files) and
// the other drivers, and what went to correx and corvis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/options/app_option_files.h"
#include "app/options/app_options.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "drivers/led.h"
#include "drivers/speaker.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_corvis.h"
#include "options_fixture.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"

namespace options_test {
namespace {

using Calls = std::vector<std::string>;

// State shared with the code under test; the rows' checks run after the option files were handled
// and read the results here.
APP_STATE& St() { return *AppGetState(); }
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

using OptionFiles = OptionsTest;

TEST_F(OptionFiles, EachFileActsAsItsRowSays) {
  ::setenv("TSLIB_CALIBFILE", "/mnt/userdata/pointercal", 1);
  // A row holds its name, the files, the timers as id and milliseconds, the driver calls and a
  // check; a closing 1 runs it in park. tempSetOperation takes its values in another order than
  // tempset.txt lists them: the display pair comes before the clock pair, so 50 90 85 72 60 66
  // arrives as 50 90 60 66 85 72. Random periods are minimum + 7 % (maximum - minimum) seconds, so
  // 15 and 25 give 15 + 7 % 10 = 22 s.
  const std::vector<OptionCase> cases = {
      {"autoevent.txt empty: every 50 s", {{"autoevent.txt", ""}}, {{20, 50000}}, {},
       [] { EXPECT_EQ(St().autoEventType, 0); }},
      {"autoevent.txt 20", {{"autoevent.txt", "20\n"}}, {{20, 20000}}, {},
       [] { EXPECT_EQ(St().autoEventDuration, 20); }},
      {"autogsensor.txt: G-sensor events only", {{"autogsensor.txt", "7"}}, {{20, 7000}}, {},
       [] { EXPECT_EQ(St().autoEventType, 4096); }},
      {"autoevent.txt and autogsensor.txt: the second wins", {{"autoevent.txt", "20"}, {"autogsensor.txt", "30"}},
       {{20, 30000}}, {}, [] { EXPECT_EQ(St().autoEventType, 4096); }},
      {"randomevent.txt 30/30 runs with 10/50", {{"randomevent.txt", "30\n30\n"}}, {{31, (10 + 7 % 40) * 1000}}, {},
       [] { EXPECT_EQ(St().randomEventMax, 50); }},
      {"randomevent.txt 40/20 runs with 10/50", {{"randomevent.txt", "40\n20\n"}}, {{31, 17000}}, {},
       [] { EXPECT_EQ(St().randomEventMin, 10); }},
      {"randomevent.txt 15/25", {{"randomevent.txt", "15\n25\n"}}, {{31, (15 + 7 % 10) * 1000}}, {}, [] {}},
      {"autotouch.txt", {{"autotouch.txt", "5\n3\n4\n"}}, {{32, 5000}}, {},
       [] { EXPECT_EQ(St().autoTouchX * 10 + St().autoTouchY, 34); }},
      {"autopark.txt in park", {{"autopark.txt", ""}}, {{21, 300000}}, {"lowVoltageEvent 1", "tempEvent 1"},
       [] { EXPECT_EQ(St().autoParkState, 1); }, 1},
      {"autostartstop.txt: stopped 10 s, recording 20 s", {{"autostartstop.txt", "10\n20\n"}}, {{16, 20000}}, {},
       [] {
         // The 10 s of the first line are only stored at this point; the timer started first runs
         // for the 20 s of the second line.
         EXPECT_EQ(St().autoStartDuration, 10);
         EXPECT_EQ(St().encoderTestMode, 1);
       }},
      {"autorestart.txt", {{"autorestart.txt", ""}}, {{17, 90000}}, {}, [] { EXPECT_EQ(St().encoderTestMode, 1); }},
      {"autoch.txt", {{"autoch.txt", ""}}, {{18, 90000}}, {}, [] {}},
      {"autoreset.txt", {{"autoreset.txt", ""}}, {{19, 120000}}, {}, [] {}},
      {"parktimeout.txt 120", {{"parktimeout.txt", "120\n"}}, {}, {}, [] { EXPECT_EQ(St().parkTimeoutMs, 120000); }},
      {"encoder_test.txt", {{"encoder_test.txt", ""}}, {}, {},
       [this] {
         // The same word is set by autostartstop.txt and autorestart.txt, whose rows check it too.
         EXPECT_EQ(St().encoderTestMode, 1);
         EXPECT_TRUE(log_->Has(" Encoder Test Mode(1). Ignore encoder error. \n"));
       }},
      {"tempset.txt: powerOn, powerOff, clockDown, clockUp, lcdOn, lcdOff",
       {{"tempset.txt", "50\n90\n85\n72\n60\n66\n"}}, {}, {"tempSetOperation 50 90 60 66 85 72"}, [] {}},
      {"tempset.txt of one line: the stored thresholds for the rest", {{"tempset.txt", "58"}}, {},
       {"tempSetOperation 58 95 65 70 80 75"}, [] {}},
      {"park.txt: park, and in park the power-offs are armed", {{"park.txt", ""}}, {},
       {"lowVoltageEvent 1", "tempEvent 1"},
       [] {
         // forcedPark keeps the request, and recordMode is the park mode itself. The row does not
         // start in park, yet both power-offs get armed, so the mode has to change before they are
         // handled.
         EXPECT_EQ(St().forcedPark, 1);
         EXPECT_EQ(Info().recordMode, 1);
       }},
      {"lowvol_disable.txt", {{"lowvol_disable.txt", ""}}, {}, {"lowVoltageEvent 0"},
       [this] {
         // The flag is 1 when the power-off is disabled, the opposite sense of the 0 passed to
         // lowVoltageEvent. The text looked for stops before the part that names the cause.
         EXPECT_EQ(St().lowVoltageProtected, 1);
         EXPECT_TRUE(log_->Has("***** Low Voltage Protected:1 ***** The power-off is disabled by "));
       }},
      {"hightemp_disable.txt in park", {{"hightemp_disable.txt", ""}}, {}, {"lowVoltageEvent 1", "tempEvent 0"},
       [] { EXPECT_EQ(St().highTempProtected, 1); }, 1},
      {"the display and status switches",
       {{"nightvision.txt", ""},
        {"tempon.txt", ""},
        {"voltageon.txt", ""},
        {"event_disable.txt", ""},
        {"lcdon.txt", ""},
        {"sys_info.txt", ""},
        {"record.txt", ""},
        {"/mnt/mmc/wifion.txt", ""},
        {"/mnt/mmc/wifipwron.txt", ""},
        {"/mnt/mmc/isp_config/nightvision.txt", ""}},
       {}, {},
       [this] {
         EXPECT_EQ(St().forcedNightVision, 1);
         // Each of the four words is a 0 or 1 switch, so a sum of 4 means that all are on. The
         // display switch is kept twice, here and in the state checked next.
         EXPECT_EQ(Info().tempDisplay + Info().voltageDisplay + Info().sysInfo + Info().lcdAlwaysOn, 4);
         EXPECT_EQ(St().eventDisable + St().lcdAlwaysOn + St().wifiTimeoutDisable, 3);
         EXPECT_EQ(AppOptionWifiPowerOn(), 1);
         EXPECT_TRUE(log_->Has("Forced isp config(1)\n"));
       }},
      {"bootcount.txt", {{"bootcount.txt", ""}}, {}, {},
       [] {
         // The file only switches the counting on; both counters still read 0 after it was
         // handled.
         EXPECT_EQ(Info().bootCountOn, 1);
         EXPECT_EQ(Info().bootCount + Info().offCount, 0);
       }},
      {"qvbootcount.txt", {{"qvbootcount.txt", ""}}, {}, {},
       [] {
         // Switches on the same bootCountOn word as bootcount.txt does.
         EXPECT_EQ(Info().bootCountOn, 1);
         EXPECT_EQ(Info().bootCountFlag2, 0);
       }},
      {"autoadas.txt with line 3 = 0: no RCWS test", {{"autoadas.txt", "1\n2\n0\n4\n5\n"}},
       {{26, 1000}, {27, 2000}, {29, 4000}, {30, 5000}}, {}, [] { EXPECT_EQ(St().autoAdasRcws, 0); }},
      {"volume.txt 0 mutes at 0", {{"volume.txt", "0"}}, {}, {},
       [this] {
         // A volume of 0 is a real override and also mutes; it must not be confused with -1, which
         // means that no override was given.
         EXPECT_EQ(Lineout(), "0");
         EXPECT_EQ(speaker_->GetMute(), 1);
         EXPECT_EQ(St().volumeOverride, 0);
         EXPECT_TRUE(log_->Has("Speaker Volume Set:0\n"));
       }},
      {"volume.txt 150 unmutes at 100", {{"volume.txt", "150"}}, {}, {},
       [this] {
         // 150 is held to 100 before it is used or stored, so the override reads 100 and the mixer
         // gets 63, its value for full volume.
         EXPECT_EQ(Lineout(), "63");
         EXPECT_EQ(speaker_->GetMute(), 0);
         EXPECT_EQ(St().volumeOverride, 100);
       }},
      {"brightness.txt 150", {{"brightness.txt", "150"}}, {}, {"lcdSetBrightness 100"},
       [] { EXPECT_EQ(St().brightnessOverride, 100); }},
      {"factory.txt", {{"factory.txt", ""}}, {}, {"lowVoltageEvent 0", "tempEvent 0", "rearCamEnable"},
       [this] {
         // Factory mode is checked in the state, on both lights and through the calls that turn
         // the two power-offs off. Only the last dimming token counts, so earlier writes do not
         // matter.
         EXPECT_EQ(St().factoryMode, 1);
         EXPECT_EQ(led_->GetStatusMode(), 27);
         EXPECT_EQ(led_->GetSecurityMode(), 3);
         EXPECT_EQ(board_->DimmingTokens().back(), "5");
       }},
      {"timeset.txt 2030-12-31 23:59:59 sets the clock", {{"timeset.txt", "2030-12-31 23:59:59\n"}},
       {{23, 14400000}}, {},
       [this] {
         // The first 23 characters are "set " with its 4 and the date and time with their 19;
         // whatever the journal adds after the seconds is left out. The accepted time also starts
         // timer 23 for 14400000 ms, which is 4 hours.
         EXPECT_EQ(board_->Journal("clock").back().substr(0, 23), "set 2030-12-31T23:59:59");
         EXPECT_FALSE(Has("timeset.txt"));
       }},
      {"timeset.txt 2019 is deleted without a clock set", {{"timeset.txt", "2019-05-01 10:00:00"}}, {}, {},
       [this] {
         // The date parses but is refused, so timer 23 stays off; the file is deleted all the same
         // and is not tried again at the next insert.
         EXPECT_FALSE(Has("timeset.txt"));
         EXPECT_TRUE(log_->Has("Timeset invalid time. 2019/05/01-10:00:00\n"));
       }},
      {"autolcd.txt 5 gives 20 s", {{"autolcd.txt", "5"}}, {{40, 20000}}, {}, [] {}},
      {"autolcd.txt 5000 gives 1000 s", {{"autolcd.txt", "5000"}}, {{40, 1000000}}, {},
       [] { EXPECT_EQ(St().autoLcdPeriod, 1000); }},
      {"audio_test.txt", {{"audio_test.txt", ""}}, {}, {"audioResourceTest 100"}, [] {}},
      {"gps_sense.txt", {{"gps_sense.txt", ""}}, {{37, 2000}}, {}, [] { EXPECT_EQ(Info().gpsSense, 1); }},
      {"open.txt", {{"/mnt/mmc/open.txt", ""}}, {}, {"gpsSetAlwaysPowerOn 1"}, [] {}},
      {"gmt.txt -03:30", {{"/mnt/mmc/gmt.txt", "-03:30\r\n"}}, {}, {},
       [] {
         // The sign covers the minutes as well: -(3 * 3600 + 30 * 60) = -12600 seconds. The CR LF
         // at the end of the line must not disturb the parse.
         EXPECT_EQ(GetNetTimeZoneSettingValue(), CompareTimeZoneValue(-12600));
         EXPECT_TRUE(std::filesystem::exists(bb::settings::testing::CardPath())) << "saved on the ready card";
       }},
      {"gmt.txt +9", {{"/mnt/mmc/gmt.txt", "+9"}}, {}, {},
       [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), CompareTimeZoneValue(32400)); }},
      {"the one-time files go",
       {{"touch.txt", ""}, {"format.txt", ""}, {"/mnt/mmc/delete_list.txt", ""}, {"/mnt/userdata/pointercal", "1 2"}},
       {}, {},
       [this] {
         // These files ask for something to be done once; left on the card, they would ask again
         // at the next start.
         EXPECT_FALSE(Has("touch.txt") || Has("format.txt") || Has("/mnt/mmc/delete_list.txt"));
         // The calibration file goes because of touch.txt; its path comes from TSLIB_CALIBFILE,
         // set at the top of the test.
         EXPECT_FALSE(Has("/mnt/userdata/pointercal"));
         EXPECT_TRUE(log_->Has("KS delete list is found.(/mnt/mmc/delete_list.txt)\n"));
       }},
      {"clear.txt: calibration and settings gone, then the reboot",
       {{"clear.txt", ""}, {"config.bin", "x"}, {"/mnt/userdata/config.bin", "x"}, {"/mnt/userdata/pointercal", ""}},
       {}, {},
       [this] {
         // clear.txt itself has to be gone before the reboot, or the next start would clear and
         // reboot again. The settings go from the card and from the flash.
         EXPECT_FALSE(Has("clear.txt") || Has("config.bin") || Has("/mnt/userdata/config.bin"));
         EXPECT_FALSE(Has("/mnt/userdata/pointercal"));
         EXPECT_EQ(board_->Journal("power").back(), "reboot");
       }},
  };
  std::vector<std::string> covered;
  // Besides checking the rows, Run collects the names of the files they used, for the comparison
  // with the table below.
  Run(cases, &covered);
  // Every file of the table has its row here, or its own test below.
  for (const char* own : {"autorecchange.txt", "debug.txt"}) covered.push_back(own);
  // The comparison goes from the application's own table to the rows, so a file added to the table
  // without a test fails here by name.
  size_t n = 0;
  const APP_OPTION_FILE* files = AppOptionFiles(&n);
  for (size_t i = 0; i < n; ++i) {
    // Entries without a name have no file that a row could write.
    if (files[i].name == nullptr) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), files[i].name), covered.end()) << files[i].name;
  }
}

// Fewer than two complete pairs send no message at all, and pairs beyond the tenth are dropped.
// Each case starts on a fresh card, so a message can only come from its own script.
TEST_F(OptionFiles, AScriptOfTwoToTenPairsGoesToCorrexByteForByte) {
  struct Case {
    const char* what;
    std::string text;
    int sent;  // entries sent; 0: nothing
  };
  std::string eleven;
  // The pairs are EVT with 1, 2 and so on up to 11, so the durations show which pairs were sent
  // and in what order.
  for (int i = 1; i <= 11; ++i) eleven += "EVT\n" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"one pair sends nothing", "INF\n30\n", 0},
      {"a pair without its seconds does not count", "INF\n30\nPRK\n", 0},
      {"two pairs, a long name cut, CR LF", "INF\r\n30\r\nPARKING_LOT\n-5\n", 2},
      {"eleven pairs: the first ten", eleven, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Write("autorecchange.txt", c.text);
    AppStartOptionCheck();
    std::vector<IPC_MESSAGE> sent = Sent();
    if (c.sent == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, static_cast<uint32_t>(IPC_MSG_ID_CORREX_AUTO_RECORD_CHANGE));
    // 8 bytes of head and ten entries of 12 bytes: 8 + 10 * 12 = 128. The length is the same
    // however many entries are filled.
    ASSERT_EQ(sent[0].length, 128u);
    // Starting from zeros makes the comparison cover the unused entries and the padding too: stray
    // bytes in the message would fail it.
    uint8_t want[128] = {};
    // Byte 0 holds the number of entries filled, 2 or 10 here.
    want[0] = static_cast<uint8_t>(c.sent);
    if (c.sent == 2) {
      // An entry is an 8-byte name and a 4-byte duration, low byte first. The first one starts at
      // byte 8 with its duration at 16, the second at byte 20 with its duration at 28.
      std::memcpy(want + 8, "INF", 3);
      want[16] = 30;
      // PARKING_LOT keeps 7 characters, which leaves the eighth byte as the closing zero. The -5
      // becomes 0, so bytes 28 to 31 stay as they are.
      std::memcpy(want + 20, "PARKING", 7);  // and a duration of 0: not a period
    } else {
      // Entry i starts at 8 + 12 * i; the last one, i = 9, starts at 116 and ends exactly at 128.
      // The eleventh pair would not fit.
      for (int i = 0; i < 10; ++i) {
        std::memcpy(want + 8 + 12 * i, "EVT", 3);
        want[16 + 12 * i] = static_cast<uint8_t>(i + 1);
      }
    }
    // The whole message is compared, so any change to the entry layout has to be made here as
    // well.
    EXPECT_EQ(std::memcmp(sent[0].data, want, sizeof want), 0);
    EXPECT_TRUE(log_->Has("AUTO-REC-CHANGE : Auto Record Change Started. /mnt/mmc/CONFIG/autorecchange.txt\n"));
  }
}

// corvis gets one message that gathers the switches found as files, with the period of
// autoevent.txt beside its switch.
TEST_F(OptionFiles, DebugTxtSendsTheFilledSwitchesToCorvis) {
  Write("debug.txt");
  Write("autoevent.txt", "20");
  Write("tempon.txt");
  Write("lcdon.txt");
  Write("isp_debug.txt");
  // Set beforehand so that a record copied as it stands would show up: byte 16 of the message must
  // still be 0.
  Info().debugMode.tempclear = 1;  // the clears are never sent
  AppStartOptionCheck();
  std::vector<IPC_MESSAGE> sent = Received(2000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, static_cast<uint32_t>(IPC_MSG_ID_CORVIS_INIT_DEBUG_MODE));
  ASSERT_EQ(sent[0].length, 24u);
  // enable, bootlog, bootcount, bootclear, autoevent, 3 zero, autoduration
  // 20, tempon, ispdebug, lcdon, templog, tempclear, voltlog, voltclear,
  // gpslog, gpsclear, 3 zero.
  const uint8_t want[24] = {1, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(sent[0].data, want, sizeof want), 0);

  // The same call on a fresh card shows that debug.txt is what causes the message, not the start
  // check by itself.
  Fresh();
  AppStartOptionCheck();
  EXPECT_TRUE(Received(2000).empty()) << "without debug.txt corvis hears nothing";
}

TEST_F(OptionFiles, TheTimeZoneIsSavedOnlyOnAReadyCard) {
  // The current device table is copied and only sdReady replaced, so the other devices keep
  // working as the fixture set them.
  APP_DEVICES d = AppDevices();
  d.sdReady = [](int) { return 0; };
  AppSetDevices(d);
  Write("/mnt/mmc/gmt.txt", "+9");
  AppStartOptionCheck();
  // The zone takes effect at once even though it cannot be saved yet: 9 * 3600 = 32400 seconds.
  EXPECT_EQ(GetNetTimeZoneSettingValue(), CompareTimeZoneValue(32400));
  EXPECT_EQ(IsSettingUpdate(), 1) << "marked, for the next save";
  // The counterpart of the gmt.txt row above, where a ready card gets the settings file straight
  // away.
  EXPECT_FALSE(std::filesystem::exists(bb::settings::testing::CardPath()));
}

// No option file is written: the start check asks for the replay by itself, and sleepWakeupMode
// alone decides whether it does.
TEST_F(OptionFiles, TheGpsReplayOpensOnlyOutsideAWakeUp) {
  AppStartOptionCheck();
  EXPECT_EQ(TakeCalls(), Calls{"gpsOpenSimulationLog"});
  St().sleepWakeupMode = 1;
  AppStartOptionCheck();
  // An empty list also relies on the earlier TakeCalls having removed the first call.
  EXPECT_TRUE(TakeCalls().empty());
  // The word belongs to the shared state and not to the fixture, so it is put back before the test
  // ends.
  St().sleepWakeupMode = 0;
}

}  // namespace
}  // namespace options_test
