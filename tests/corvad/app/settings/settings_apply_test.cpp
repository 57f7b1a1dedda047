// The stored settings in the drivers: AppNewSettingApply as a table of
// stored settings and states against the drivers on the simulated board
// (the mixer, the security light's dimming, the rear camera's supply, the
// GPS supply line) and the calls the board does not show (display,
// temperature thresholds, speed-camera settings, the supply's limit), its
// result with and without the card's copy, and AppDrvSettingInit with and
// without the stored settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/ipc/app_records.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_shell.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/alsa_mixer.h"
#include "drivers/device_drv.h"
#include "drivers/gps.h"
#include "drivers/led.h"
#include "drivers/mic.h"
#include "drivers/rear_cam.h"
#include "drivers/speaker.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "settings_fixture.h"
#include "sim/sim_board.h"

namespace settings_test {
namespace {

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
// Builds a new view of the board's root at each call, so a check reads what the drivers have left
// there by then.
bb::sim::Board TheBoard() { return bb::sim::Board(bb::board::Root()); }

// The drivers the board shows, real; the rest noted.
class Apply : public SettingsTest {
 protected:
  // The base class comes first, because it saves the device table that its TearDown puts back.
  // That is why the result of the second AppSetDevices below can be dropped.
  void SetUp() override {
    SettingsTest::SetUp();
    SetAlsaMixerClose();
    // The fixture keeps its own pointer to the speaker and the LED driver, to ask them for the
    // mute and the microphone light directly.
    speaker_ = std::make_shared<CSpeaker>(13, "Speaker Driver");
    speakerDrv.Set(speaker_);
    micDrv.Set(std::make_shared<CMic>(14, "Mic Driver"));
    led_ = std::make_shared<CLed>(5, "Led Driver");
    ledDrv.Set(led_);
    rearCamDrv.Set(std::make_shared<CRearCam>(15, "RearCam Driver"));
    gpsDrv.Set(std::make_shared<CGps>(3, "GPS Driver"));
    APP_DEVICES real = AppDefaultDevices();
    // Starts with every entry the base class replaces noting its calls, then puts the real
    // functions back one by one. A real entry leaves no line in F().calls, so its effect has to be
    // checked on the board or in the driver.
    APP_DEVICES d = NotingTable();
    d.speakerSetMute = real.speakerSetMute;
    d.speakerUnmute = real.speakerUnmute;
    d.speakerSetVolume = real.speakerSetVolume;
    d.speakerVolume = real.speakerVolume;
    d.speakerMute = real.speakerMute;
    d.micSetVolume = real.micSetVolume;
    d.micSetMute = real.micSetMute;
    d.ledSetSecurityMode = real.ledSetSecurityMode;
    d.ledSetMicStatus = real.ledSetMicStatus;
    d.rearCamPower = real.rearCamPower;
    d.rearCamEnable = real.rearCamEnable;
    d.rearCamDisable = real.rearCamDisable;
    d.gpsPower = real.gpsPower;
    d.gpsSetSpeedType = real.gpsSetSpeedType;
    AppSetDevices(d);
  }
  // Both the holders and the fixture's own pointers are let go before the base class takes the
  // rest down, so that no driver is kept alive by the fixture beyond its test.
  void TearDown() override {
    speakerDrv.Clear();
    micDrv.Clear();
    ledDrv.Clear();
    rearCamDrv.Clear();
    gpsDrv.Clear();
    speaker_.reset();
    led_.reset();
    SetAlsaMixerClose();
    SettingsTest::TearDown();
  }

  // As a member it is in place before SetUp creates the drivers and until TearDown has let them
  // go.
  bb::drv::testing::StepThreadsByHand byHand_;
  std::shared_ptr<CSpeaker> speaker_;
  std::shared_ptr<CLed> led_;
};

// Each row starts from reset settings and a reset run state, applies its changes, and makes one
// call of AppNewSettingApply. Real drivers are then checked on the board, the others by their
// noted calls.
TEST_F(Apply, TheStoredSettingsReachTheDriversInEveryState) {
  struct Case {
    const char* name;
    // 1 for the call at a start, 0 for a reload while running. Only the rows with 1 expect the
    // wait for the rear camera.
    int start;
    int wakeup;
    int acc;
    int sdReady;
    std::function<void()> given;  // stored settings and option overrides
    int result;
    // 1 for park, expected when ACC is off or park is forced. The GPS supply line follows it and
    // is 0 in those rows.
    int recordMode;
    // The percentage is scaled to 63 steps and cut off: 60 gives 37.8 and so "37", 80 gives 50.4
    // and so "50".
    const char* lineout;   // speaker, of 63
    const char* adc;       // microphone capture
    int micLight;
    const char* dimming;   // the security light's last token
    const char* rearPower;
    int gpsLine;
    const char* display;   // the display's noted call
    // The four numbers are on, distance, volume and type, as the fixture notes them.
    const char* safecam;
    bool rearWait;
  };
  const Case cases[] = {
      {"reload while driving", 0, 0, 1, 1, [] {}, SETTING_LOAD_NO_CARD_CONFIG, 0, "37", "160", 1, "5", "1", 1,
       "lcdSetBrightness 60", "gpsSetSafecamSetting 1 1 60 0", false},
      {"start with the card, ACC off: park", 1, 0, 0, 1,
       [] {
         // With the first argument 1 the value shows in this park row, where the last dimming
         // token becomes 7 instead of 5. The start-push test below sets the value for 0.
         SetSecurityLedValue(1, 0);
         SaveSettingValue(6, 0);  // the rear camera does not record parked
       },
       SETTING_LOAD_NO_CARD_CONFIG, 1, "37", "160", 1, "7", "0", 0, "lcdSetBrightness 60",
       "gpsSetSafecamSetting 1 1 60 0", true},
      {"start without a card: the internal copy", 1, 0, 1, 0, [] {}, SETTING_LOAD_APPLIED, 0, "37", "160", 1, "5",
       "1", 1, "lcdSetBrightness 60", "gpsSetSafecamSetting 1 1 60 0", true},
      {"after a wake-up: nothing reloaded, the display off", 1, 1, 0, 1,
       [] {
         // These values exist in memory only. They reach the drivers because nothing is loaded
         // after a wake-up, which is also why the result is 0.
         SetVoiceRecordValue(0);
         SetSpeakerVolumeSettingValue(0);
         SaveSettingValue(135, 0);  // speed-camera alerts off
       },
       0, 1, "0", "0", 0, "5", "1", 0, "lcdTurnOff", "gpsSetSafecamSetting 0 1 0 0", true},
      {"forced park with ACC on", 1, 0, 1, 1, [] { St().forcedPark = 1; }, SETTING_LOAD_NO_CARD_CONFIG, 1, "37",
       "160", 1, "5", "1", 0, "lcdSetBrightness 60", "gpsSetSafecamSetting 1 1 60 0", true},
      {"overrides: volume 0 mutes a stored volume, brightness 40", 0, 0, 1, 1,
       [] {
         // Overrides belong to the run state and not to the stored settings. An override of 0 also
         // silences the speed-camera volume, whereas the override of 80 in the next row leaves
         // that at 60.
         St().volumeOverride = 0;
         St().brightnessOverride = 40;
       },
       SETTING_LOAD_NO_CARD_CONFIG, 0, "0", "160", 1, "5", "1", 1, "lcdSetBrightness 40",
       "gpsSetSafecamSetting 1 1 0 0", false},
      {"volume override 80", 0, 0, 1, 1, [] { St().volumeOverride = 80; }, SETTING_LOAD_NO_CARD_CONFIG, 0, "50",
       "160", 1, "5", "1", 1, "lcdSetBrightness 60", "gpsSetSafecamSetting 1 1 60 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    std::filesystem::remove(bb::settings::testing::InternalPath());
    // Puts the overrides back, so that brightness 40 from one row does not reach the next. It has
    // to run before the row's own changes, which it would otherwise undo.
    AppStateResetRun();
    F().calls.clear();
    F().acc = c.acc;
    F().sdReady = c.sdReady;
    St().sleepWakeupMode = c.wakeup;
    // Non-zero values, so that the sum of 0 checked after the call shows all three were cleared.
    Info().recordStatus = 1;
    Info().eventStatus = 2;
    Info().adasAlarm = 3;
    Info().settingApplied = 0;
    c.given();

    EXPECT_EQ(AppNewSettingApply(c.start), c.result);
    EXPECT_EQ(Info().recordMode, c.recordMode);
    EXPECT_EQ(Info().realParkMode, c.recordMode);
    EXPECT_EQ(Info().recordStatus + Info().eventStatus + Info().adasAlarm, 0);
    EXPECT_EQ(Info().settingApplied, 1);
    auto mixer = TheBoard().Mixer();
    EXPECT_EQ(mixer["lineout volume"], c.lineout);
    EXPECT_EQ(mixer["ADC volume"], c.adc);
    EXPECT_EQ(led_->GetMicStatus(), c.micLight);
    auto tokens = TheBoard().DimmingTokens();
    // The last token is read next, which needs at least one.
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), c.dimming);
    EXPECT_EQ(TheBoard().Node(CRearCam::kPowerNode), c.rearPower);
    EXPECT_EQ(TheBoard().Gpio(CGps::kPowerGpio), c.gpsLine);
    EXPECT_TRUE(F().Saw(c.display)) << c.display;
    // Compares the whole list, so a second call fails even with the same arguments. Saw, used
    // around it, accepts any number of calls.
    EXPECT_EQ(F().Of("gpsSetSafecamSetting"), std::vector<std::string>{c.safecam});
    EXPECT_EQ(F().Saw("rearCamWaitInit"), c.rearWait);
    EXPECT_TRUE(F().Saw("batterySetLowVoltageLimit"));
    // Power on, power off and display off, in that order.
    EXPECT_EQ(F().Of("tempSetOperation"), std::vector<std::string>{"tempSetOperation 60 95 70"});
  }
  // The app state outlives the fixture, so the wake-up mode is put back by hand.
  St().sleepWakeupMode = 0;
}

// Language 1 is in the file and 3 in memory, so the value read back tells which one won: 3 while
// the wake-up mode is set, 1 once it is cleared and the same call loads again.
TEST_F(Apply, AfterAWakeUpTheSettingsInMemoryStand) {
  SetLanguageTypeValue(1);
  ASSERT_EQ(SettingSave(0), 0);
  SetLanguageTypeValue(3);  // changed in memory, not saved
  St().sleepWakeupMode = 1;
  EXPECT_EQ(AppNewSettingApply(1), 0);
  EXPECT_EQ(GetLanguageTypeValue(), 3);
  St().sleepWakeupMode = 0;
  AppNewSettingApply(1);
  EXPECT_EQ(GetLanguageTypeValue(), 1) << "reloaded";
}

// The daemon loads its settings before the card is mounted: the card's
// copy, when the internal one is damaged, takes effect at the card's start.
TEST_F(Apply, TheCardsCopyIsReadOnceTheCardIsMounted) {
  bb::sim::Board board = TheBoard();
  ASSERT_EQ(board.MountCard(), 0);
  SetLanguageTypeValue(2);
  // Saved while the card is mounted, so that it receives a copy. It is unmounted before the
  // internal file is spoiled, which leaves the card's copy as the only good one.
  ASSERT_EQ(SettingSave(1), 0);
  ASSERT_EQ(board.UnmountCard(), 0);
  std::ofstream(bb::settings::testing::InternalPath(), std::ios::trunc) << "damaged";

  // Forgets language 2 in memory, so that the 2 found at the end can only have come from the card.
  bb::settings::testing::Reset();
  SettingSetDebeg(0, "KT-71A", "test");
  // With the internal copy damaged and no card mounted the load fails, and the language is left at
  // its default.
  EXPECT_EQ(SettingBackupLoad(), -1);
  EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
  EXPECT_TRUE(log_->Has("card copy not read: no card mounted yet")) << log_->Text();

  ASSERT_EQ(board.MountCard(), 0);
  EXPECT_EQ(AppNewSettingApply(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
  EXPECT_TRUE(log_->Has("/mnt/mmc/CONFIG/config.bin loaded"));
  ASSERT_EQ(board.UnmountCard(), 0);
}

// In the stored row the values are saved, forgotten by the reset and loaded again, so what the
// drivers get has passed through the file. Without a file the load returns 0, yet the push still
// returns 1 and uses the defaults.
TEST_F(Apply, TheStartPushUsesTheStoreOrItsDefaults) {
  struct Case {
    const char* name;
    bool stored;
    const char* dimming;
    const char* lineout;
    int mute;
  } cases[] = {{"nothing stored: the defaults", false, "5", "37", 0},
               {"stored: speaker off, security light off", true, "7", "0", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left over from an earlier run of the loop would turn the row without stored settings
    // into one with them.
    std::filesystem::remove(bb::settings::testing::InternalPath());
    if (c.stored) {
      SetSpeakerVolumeSettingValue(0);
      SetSecurityLedValue(0, 0);
      ASSERT_EQ(SettingSave(0), 0);
    }
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    EXPECT_EQ(AppSettingBackupLoad(), c.stored ? 1 : 0);
    // Drops the calls made so far, so that the display calls checked below come from
    // AppDrvSettingInit.
    F().calls.clear();
    EXPECT_EQ(AppDrvSettingInit(), 1);
    EXPECT_TRUE(F().Saw("lcdTurnOn"));
    EXPECT_TRUE(F().Saw("lcdSetBrightness 60"));
    EXPECT_EQ(TheBoard().DimmingTokens().back(), c.dimming);
    EXPECT_EQ(TheBoard().Mixer()["lineout volume"], c.lineout);
    // A stored volume of 0 has to mute the speaker as well as bring the mixer down to 0.
    EXPECT_EQ(speaker_->GetMute(), c.mute);
  }
}

}  // namespace
}  // namespace settings_test
