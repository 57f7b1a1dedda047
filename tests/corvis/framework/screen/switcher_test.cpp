// The screen switcher over spy screens: the app table, the four switch
// forms, the GPS-sense redirect, refused ids, the returns from calibration
// and the integrity report, and the wait for the drive-start answer.
#include <gtest/gtest.h>

#include "ipc/gui_msg.h"
#include "ipc/ipc.h"
#include "resources/resource_tables.h"
#include "display/gui_sdl.h"
#include "screen/app_switcher.h"
#include "shell/gui_records.h"
#include "spy_screens.h"
#include "support/log_capture.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace {

using corvistest::Calls;
using Lines = std::vector<std::string>;

// Puts spy screens in place of the real ones, drives the switch functions and compares the active
// id with three traces: the calls the spies recorded, the request ids posted to the UI queue, and
// the log. Calls().Take() and Requests() hand over what has gathered and empty it, so a test
// drains the calls of its preparing switches before the step it checks. Records, spies and queue
// are shared between tests, which is why SetUp resets them and TearDown removes the spies and
// clears the queue again.
class SwitcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiRecordsClear();
    corvistest::InstallSpies();
    // Coming last, this also drops whatever was posted while the spies were being installed.
    SystemMessageClear(0);
  }
  void TearDown() override {
    corvistest::RemoveSpies();
    SystemMessageClear(0);
  }
  // The ids of the requests posted since the last call.
  static std::vector<int> Requests() {
    std::vector<int> ids;
    // The loop stops at the first result of 0 or less, so the ids keep the order in which they
    // were received, and a failing receive would end the list early.
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI) > 0) ids.push_back(m.id);
    return ids;
  }
  bbtest::LogCapture log_;
};

TEST_F(SwitcherTest, ScreensAreMadeInTheirOrderWithTheirNames) {
  // The order is that of creation, not of the ids: 9 is made before 7. A change in the creation
  // order fails here even if the same screens exist.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Notification App"}, {1, "Recording App"},     {2, "Calibration App"}, {3, "PlayFolderMenuApp"},
      {4, "PlaylistApp"},      {5, "PlayVideo App"},     {6, "ListSetting App"}, {9, "KS Integrity App"},
      {7, "SimpleFactory App"}, {8, "ImageViewer App"},  {10, "GPSSense App"},   {14, "DebuSetting App"}};
  const auto& made = corvistest::MadeScreens();
  // Both lists are indexed together below, so a differing length has to stop the test.
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].id, expected[i].first);
    EXPECT_EQ(made[i].name, expected[i].second);
    // The debug-mode editor gets the 16-point font alone.
    EXPECT_EQ(made[i].fonts, made[i].id == 14 ? &GuiGetFont()[GetFontIndex(0)] : GuiGetFont());
  }
  // These ids are holes in the table below the highest id, 14; a lookup gives nullptr, which
  // callers must expect.
  for (int id : {11, 12, 13}) EXPECT_EQ(GuiAppGet(id), nullptr);
  // Making the screens activates none of them; -1 is the "from" id that the first switch logs.
  EXPECT_EQ(GetAppID(), -1);
}

TEST_F(SwitcherTest, EachFormEntersItsScreenAndTheFirstSwitchExitsNothing) {
  struct Case {
    // A plain function pointer takes lambdas without captures, so a case can use nothing from the
    // test body.
    void (*run)();
    int active;
    Lines calls;
    const char* line;
  };
  // The cases form a chain: the screen one case leaves active is the one the next must exit, so
  // they cannot be reordered. Switching 0 to 0 still exits and enters again. A screen that does
  // not take the extra arguments is entered with a bare Reload(): 4 drops load type 2, 6 drops 8
  // and 3, and 8 gets no SetSleepMode, while screen 1 gets SetSleepMode before its Reload.
  const Case cases[] = {
      {[] { SetAppID(0, 5); }, 0, {"0 Reload(5, 0)"}, "Active App ID Changed. -1 -> 0. loadType:5\n"},
      {[] { SetAppIDParam(0, 8, 3); }, 0, {"0 Exit", "0 Reload(8, 3)"},
       "Active App ID Changed. 0 -> 0. loadType:8, param:3\n"},
      {[] { SetAppID(9, 1); }, 9, {"0 Exit", "9 Reload(1)"}, "Active App ID Changed. 0 -> 9. loadType:1\n"},
      {[] { SetAppID(1, 1); }, 1, {"9 Exit", "1 Reload(1)"}, "Active App ID Changed. 9 -> 1. loadType:1\n"},
      {[] { SetAppID(4, 2); }, 4, {"1 Exit", "4 Reload()"}, "Active App ID Changed. 1 -> 4. loadType:2\n"},
      {[] { SetAppIDParam(6, 8, 3); }, 6, {"4 Exit", "6 Reload()"},
       "Active App ID Changed. 4 -> 6. loadType:8, param:3\n"},
      {[] { SetAppIDSleep(1); }, 1, {"6 Exit", "1 SetSleepMode(1)", "1 Reload()"}, "Active App ID Changed. 6 -> 1\n"},
      {[] { SetAppIDSleep(8); }, 8, {"1 Exit", "8 Reload()"}, "Active App ID Changed. 1 -> 8\n"},
      {[] { SetAppID(14); }, 14, {"8 Exit", "14 Reload()"}, "Active App ID Changed. 8 -> 14\n"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    c.run();
    EXPECT_EQ(GetAppID(), c.active) << c.line;
    EXPECT_EQ(Calls().Take(), c.calls) << c.line;
    // The newline at the end of the expected line makes the match exact: without it, "loadType:8"
    // would also be found in "loadType:8, param:3".
    EXPECT_TRUE(log_.Has(std::string("[GUI] ") + c.line)) << log_.Text();
  }
}

TEST_F(SwitcherTest, TheGpsSenseFlagTurnsTheRecordingScreenIntoTheGpsScreen) {
  SetAppID(0);
  Calls().Take();
  // The flag is read at the switch itself: setting it changes no screen until the next SetAppID.
  GetBlackBoxAppInfo()->gpsSense = 1;
  SetAppID(1);
  EXPECT_EQ(GetAppID(), 10);
  EXPECT_EQ(Calls().Take(), (Lines{"0 Exit", "10 Reload()"}));
  SetAppID(1, 1);
  SetAppIDSleep(1);
  // With 10 active, a request for 1 leaves 10 and enters it again. The load type and the sleep
  // mode do not reach it, as both calls end in a bare Reload().
  EXPECT_EQ(Calls().Take(), (Lines{"10 Exit", "10 Reload()", "10 Exit", "10 Reload()"}))
      << "the recording screen stays exited";
  GetBlackBoxAppInfo()->gpsSense = 0;
  SetAppID(1);
  EXPECT_EQ(GetAppID(), 1);
}

TEST_F(SwitcherTest, AnIdWithoutAScreenIsRefusedAndTheActiveScreenStays) {
  SetAppID(0, 1);
  Calls().Take();
  // Covers the three holes, the first id past 14, a negative id and one far outside.
  for (int id : {11, 12, 13, 15, -2, 1000}) {
    log_.Clear();
    SetAppID(id);
    SetAppID(id, 3);
    SetAppIDParam(id, 1, 2);
    SetAppIDSleep(id);
    // One refusal for each of the four forms.
    EXPECT_EQ(log_.Count("Active App ID Change refused. 0 -> " + std::to_string(id) + ": no such app"), 4u)
        << log_.Text();
  }
  EXPECT_EQ(GetAppID(), 0);
  // The id has to be checked before the active screen is exited; otherwise a refusal would leave
  // screen 0 exited while it still counted as active.
  EXPECT_TRUE(Calls().Take().empty()) << "nothing exited or entered";
}

TEST_F(SwitcherTest, ReturnsFromCalibrationAndTheIntegrityReport) {
  struct Case {
    const char* name;
    int from;
    void (*run)();
    int active;
    Lines calls;
    std::vector<int> requests;
    const char* line;
  };
  // On the way in, SetStartApp comes before the switch, so the target knows where to return;
  // screen 0 is passed as -1. Several returns call a method of the target, such as DisplayOn(0),
  // with neither Exit nor Reload. "to factory" logs 7 -> 7 because the active id is already 7 when
  // its ordinary switch runs. A logged line alone proves no switch: "report to recording" logs 9
  // -> 1 while 9 stays active and request 262 goes out.
  const Case cases[] = {
      {"from app", 0, GotoTouchCalibrationFromApp, 2, {"2 SetStartApp(-1)", "0 Exit", "2 Reload()"}, {}, "0 -> 2"},
      {"from recording", 1, GotoTouchCalibrationFromRecordingApp, 2, {"2 SetStartApp(1)", "1 Exit", "2 Reload()"}, {},
       "1 -> 2"},
      {"from setting", 6, GotoTouchCalibrationFromSettingApp, 2, {"2 SetStartApp(6)", "6 Exit", "2 Reload()"}, {},
       "6 -> 2"},
      {"from factory", 7, GotoTouchCalibrationFromFactoryApp, 2, {"2 SetStartApp(7)", "7 Exit", "2 Reload()"}, {},
       "7 -> 2"},
      // Hands the screen over without entering the notification screen.
      {"to app", 2, GotoAppFromTouchCalibration, 0, {}, {419}, nullptr},
      // The calibration stays active until corvad answers with 2030.
      {"to recording", 2, GotoRecordingtAppFromTouchCalibration, 2, {}, {262}, "2 -> 1"},
      {"to setting", 2, GotoSettingAppFromTouchCalibration, 6, {"6 DisplayOn(0)"}, {}, "2 -> 6"},
      {"to factory", 2, GotoFactoryAppFromTouchCalibration, 7, {"7 Exit", "7 Reload()"}, {}, "7 -> 7"},
      {"report from setting", 6, [] { GotoKSIntegrityFromSettingApp(1); }, 9,
       {"9 SetStartApp(6)", "6 Exit", "9 Reload(1)"}, {}, "6 -> 9. loadType:1"},
      {"report from recording", 1, [] { GotoKSIntegrityFromRecordingApp(0); }, 9,
       {"9 SetStartApp(1)", "1 Exit", "9 Reload(0)"}, {}, "1 -> 9. loadType:0"},
      {"report to setting", 9, GotoSettingAppFromKSIntegrity, 6, {"6 SysInfoOn(0)"}, {}, "9 -> 6"},
      {"report to live", 9, GotoSettingAppLiveFromKSIntegrity, 6, {"6 GotoLive()"}, {}, "9 -> 6"},
      {"report to recording", 9, GotoRecordingtAppFromKSIntegrity, 9, {}, {262}, "9 -> 1"},
      {"adas to main menu", 6, GotoRecordingAppMainMenuFromAdasSetting, 1, {"1 MainMenuOn()"}, {}, "6 -> 1"},
      {"play folder", 4, GotoPlayFolderAppFromPlaylistApp, 4, {}, {}, "4 -> 6"},
      {"adas setting", 1, GotoAdasSettingAppFromRecordingApp, 1, {}, {}, "1 -> 6"},
  };
  for (const Case& c : cases) {
    SetAppID(c.from);
    // Removes the calls that entering the start screen made. Requests are not drained here, so a
    // request posted by that preparing switch would fail the case too.
    Calls().Take();
    log_.Clear();
    c.run();
    EXPECT_EQ(GetAppID(), c.active) << c.name;
    EXPECT_EQ(Calls().Take(), c.calls) << c.name;
    EXPECT_EQ(Requests(), c.requests) << c.name;
    if (c.line != nullptr) {
      EXPECT_TRUE(log_.Has(std::string("Active App ID Changed. ") + c.line + "\n")) << c.name << "\n" << log_.Text();
    }
  }
  // A case holds one log line, so the second line of this return is checked separately.
  SetAppID(2);
  log_.Clear();
  GotoRecordingtAppFromTouchCalibration();
  EXPECT_TRUE(log_.Has("Calibration ------> Record Start Request.\n"));
}

TEST_F(SwitcherTest, PlayerFileScanRescansThePlayList) {
  PlayerFileScan(0);
  // The call reaches screen 4 although no screen is active here, and no Exit or Reload is
  // recorded.
  EXPECT_EQ(Calls().Take(), (Lines{"4 FileScan()"}));
  SetEntryRecordingMenu();
  EXPECT_EQ(Calls().Take(), (Lines{"6 Update"}));
}

TEST_F(SwitcherTest, TheDriveStartWaitEndsAfterTenSecondsOrWithTheAnswer) {
  // Time moves by Advance() alone, so the limit is tested to the millisecond without waiting.
  bb::timer::testing::ManualClock clock;
  EXPECT_FALSE(GuiAppDriveStartOverdue()) << "no wait armed";
  GuiAppAwaitDriveStart();
  clock.Advance(kGuiDriveStartWaitMs - 1);
  EXPECT_FALSE(GuiAppDriveStartOverdue());
  // The limit is inclusive: one millisecond short is not overdue, the exact value is.
  clock.Advance(1);
  EXPECT_TRUE(GuiAppDriveStartOverdue());
  // Reporting the overdue wait also disarms it, so a caller that polls sees it a single time.
  EXPECT_FALSE(GuiAppDriveStartOverdue()) << "once";
  GuiAppAwaitDriveStart();
  GuiAppDriveStartAnswered();
  // A full wait passes after the answer; an armed wait would be overdue by now.
  clock.Advance(kGuiDriveStartWaitMs);
  EXPECT_FALSE(GuiAppDriveStartOverdue());
}

}  // namespace
