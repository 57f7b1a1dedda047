// Factory mode, the factory reset, leaving playback and the settings, the
// folder scan, and the handlers of the image-sensor errors, the popups and
// the touch calibration, against the noting device table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/factory/app_factory.h"
#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "ipc/ids_correx.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "settings_fixture.h"
#include "timer/timer.h"

namespace settings_test {
namespace {

using app_test::Posted;

// Runs the application's factory, reset, playback-exit, sensor-error, popup and folder-scan code,
// then reads the traces it leaves: calls noted in the device table, log text, posted messages,
// sent IPC ids, counted pauses and the power-off request. Info() and St() hand out references to
// the application's own records, so a test sets a field before the call and reads the result from
// the same place afterwards. Where one test runs several cases, what a case reads is put back
// first, so the order of the steps inside the loops matters.
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

class Factory : public SettingsTest {
 protected:
  // The 60000 ms timeouts are far longer than the test needs, so a timer found stopped afterwards
  // was stopped by the handler and did not run out.
  static void MarkRecordingWithTimers() {
    app_test::MarkRecording(0);
    for (int t : {APP_TIMER_ID_RECORD_STOP_TIMEOUT, APP_TIMER_ID_RECORD_START_TIMEOUT,
                  APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT}) {
      StartTimer(t, 60000);
    }
  }
};

TEST_F(Factory, TheFactoryTestStartsWithItsLightsAndWithoutProtections) {
  F().acc = 1;
  AppEnterFactoryMode();
  // Each call is looked for on its own, so the order in which the devices are set up is not
  // tested.
  for (const char* call :
       {"batterySetLowVoltageEvent 0", "tempSetEvent 0", "rearCamEnable", "speakerUnmute", "speakerSetVolume 100",
        "micSetMute 0", "micSetVolume 100", "ledSetSecurityMode 3", "ledSetStatusMode 27", "tempEnable",
        "gsensorSetRecordMode 0", "gsensorEnable"}) {
    EXPECT_TRUE(F().Saw(call)) << call;
  }
  EXPECT_TRUE(log_->Has("AppPlayWav(id:47,"));
  EXPECT_EQ(Info().sdStatus, 1);
  EXPECT_EQ(Info().settingApplied, 1);
  // The GPS test record every 2 s.
  EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_GPS_SENSITIVITY));
  Advance(2000);
  TakePosted();
  EXPECT_TRUE(F().Saw("gpsSensitivity"));
  EXPECT_EQ(AppFactoryGpsSensitivity().state, 2);
  // The timer is still running at this point, so the test stops it itself.
  KillTimer(APP_TIMER_ID_GPS_SENSITIVITY);
}

TEST_F(Factory, TheResetKeepsTheTimeZoneAndAsksForAFormatOnlyWhenNeeded) {
  const std::string userNet = bb::board::Path("/mnt/userdata/network_ap.cfg");
  struct Case {
    const char* name;
    std::function<void()> given;
    int sdReady;
    // With a card, 1 is expected when the bitrate or the storage split was changed, and 0 when
    // only the language was.
    int result;
  } cases[] = {
      {"bitrate and split unchanged", [] { SetLanguageTypeValue(3); }, 1, 0},
      {"another bitrate", [] { SetNetRecordVideoBitrateSettingValue(0); }, 1, 1},
      {"another storage split", [] { SetNetMemorySpaceAssignRatioSettingValue(2); }, 1, 1},
      {"without a card: in memory only", [] { SetLanguageTypeValue(3); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    // Removed in every round, so that a file left by the case before cannot satisfy the last
    // check.
    std::filesystem::remove(bb::settings::testing::InternalPath());
    std::ofstream(userNet) << "SSID=mine\n";
    SetNetTimeZoneSettingValue(7);
    // The change has to come after Reset() and before AppFactoryReset(), which is to find it and
    // undo it.
    c.given();
    F().sdReady = c.sdReady;
    EXPECT_EQ(AppFactoryReset(), c.result);
    EXPECT_EQ(GetNetTimeZoneSettingValue(), 7);
    EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
    EXPECT_FALSE(std::filesystem::exists(userNet));
    EXPECT_EQ(std::filesystem::exists(bb::settings::testing::InternalPath()), c.sdReady == 1);
  }
}

TEST_F(Factory, PlaybackAndSettingsAreLeftWithAPauseEach) {
  // With neither flag set the call must do nothing: no pause and no device call.
  AppPlaySettingOut(1);
  EXPECT_EQ(Pauses(), 0);
  EXPECT_TRUE(F().calls.empty());
  // Both flags are raised, so the one call below has to leave both states, with a pause and a
  // speaker call for each.
  Info().playEnter = 1;
  Info().settingEnter = 1;
  AppPlaySettingOut(0);
  EXPECT_EQ(Pauses(), 2);
  EXPECT_EQ(F().Of("audioSpeakerControl"), (std::vector<std::string>{"audioSpeakerControl 1", "audioSpeakerControl 1"}));
  EXPECT_EQ(Info().playEnter + Info().settingEnter, 0);
  EXPECT_TRUE(log_->Has("Gui status is play(delay:0). Exit play."));
  EXPECT_TRUE(log_->Has("Gui status is setting(delay:0). Exit setting."));
}

TEST_F(Factory, TheSensorErrorsActOnceAndThePopupsAnswer) {
  MarkRecordingWithTimers();
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_FRONT_SENSOR_ERROR), 0);
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE_TIMEOUT));
  EXPECT_TRUE(F().Saw("ledSetStatusMode 29"));
  EXPECT_TRUE(log_->Has("AppPlayWav(id:33,"));
  // Emptied so that the check below sees only what the repeated error does, which must be nothing.
  F().calls.clear();
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_FRONT_SENSOR_ERROR), 0);
  EXPECT_TRUE(log_->Has("already FRONT-SENSOR ERROR is occurred."));
  EXPECT_TRUE(F().calls.empty());
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_SENSOR_ERROR), 0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_SENSOR_ERROR), 0);
  EXPECT_TRUE(log_->Has(" REAR-SENSOR ERROR(1) "));
  EXPECT_TRUE(log_->Has("already REAR-SENSOR ERROR is occurred."));

  struct Case {
    const char* name;
    int id;
    int p;
    // The expected power-off request. A command other than 0 also means that Dispatch returns 1:
    // "format done" expects {7, 11} and 1, "format done, record" style cases with {0, 0} expect 0.
    POWER_OFF leave;
    std::vector<int> posted;
    std::vector<uint32_t> sent;
    const char* call;
    int pauses;
  } cases[] = {
      {"front camera alone: record", 417, 1, {0, 0}, {}, {IPC_MSG_ID_CORREX_ENCODING_START}, nullptr, 0},
      {"front camera alone refused: restart", 417, 0, {7, 0}, {}, {}, nullptr, 1},
      {"firmware upgrade: the pending image", 418, 0, {0, 0}, {APP_MSG_ID_UI_FIRMWARE_UPGRADE}, {}, nullptr, 0},
      {"format without free space: format", 419, 1, {0, 0}, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, {}, nullptr, 0},
      {"format refused: card error, restart", 419, 0, {7, 0}, {}, {}, "sdSetStatus 0 2", 1},
      {"format done", 420, 0, {7, 11}, {}, {}, nullptr, 1},
      {"format failed", 421, 0, {7, 0}, {}, {}, nullptr, 1},
      {"calibration done: the card again", 422, 0, {0, 0}, {}, {}, "sdNotification", 0},
      {"calibration done, record", 423, 0, {0, 0}, {APP_MSG_ID_UI_RECORD_START_BY_GUI}, {}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, otherwise the {7, 0} of a restart would still stand when the next
    // case expects {0, 0}.
    request_ = POWER_OFF{0, 0};
    Pauses() = 0;
    // A recognisable value: case 418 must hand it on as the first parameter of the upgrade message
    // it posts.
    St().upgradeCheck = 0x31;
    Sent();
    EXPECT_EQ(Dispatch(c.id, c.p), c.leave.command != 0 ? 1 : 0);
    EXPECT_EQ(request_.command, c.leave.command);
    EXPECT_EQ(request_.subtype, c.leave.subtype);
    std::vector<Posted> posted = TakePosted();
    std::vector<int> ids;
    for (const Posted& p : posted) ids.push_back(p.id);
    EXPECT_EQ(ids, c.posted);
    if (c.id == 418) {
      EXPECT_EQ(posted[0].param1, 0x31);
    }
    EXPECT_EQ(SentIds(), c.sent);
    if (c.call != nullptr) {
      EXPECT_TRUE(F().Saw(c.call)) << c.call;
    }
    EXPECT_EQ(Pauses(), c.pauses);
  }
}

TEST_F(Factory, TheFolderScanFindsTheFirstReserveOrRecordingFile) {
  const std::string folder = bb::board::Path("/mnt/mmc/PARK");
  std::filesystem::remove_all(folder);
  // A folder with a recording's extension. It must not be taken for a file, which the size of 1234
  // below confirms.
  std::filesystem::create_directories(folder + "/sub.avi");
  std::ofstream(folder + "/notes.txt") << "x";
  std::ofstream(folder + "/README") << "x";
  // The only entry that counts. Its extension is in capitals, and its odd length shows that the
  // size reported is this file's.
  std::ofstream(folder + "/reserve.SYS") << std::string(1234, 'r');
  long long size = -1;
  EXPECT_EQ(AppFolderScan(0, 3, &size), 1);
  EXPECT_EQ(size, 1234);
  // The size still holds 1234 from the call before, so reading 0 next proves that a scan without a
  // result resets it.
  EXPECT_EQ(AppFolderScan(0, 1, &size), 0) << "no INF folder";
  EXPECT_EQ(size, 0);
  EXPECT_EQ(AppFolderScan(0, 7, &size), 0);
  EXPECT_TRUE(log_->Has("type error - 7"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace settings_test
