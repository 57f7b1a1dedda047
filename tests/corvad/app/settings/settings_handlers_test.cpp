// The handlers of the settings, menu, playback and test messages (311-368)
// as tables: the settings they store and the update mark, the driver calls,
// prompts, the messages to the recorder (queue 4000) and the player (3000),
// what they post, playEnter and settingEnter, and the requests that end
// the state machine; levels and volumes from the user interface and the
// phone checked before use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/park/app_park.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "board/board.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_correx.h"
#include "mem/bb_mem.h"
#include "records/debug_mode.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "settings_fixture.h"
#include "timer/timer.h"

namespace settings_test {
namespace {

using app_test::MarkRecording;
using app_test::Posted;

// The accessors return references into shared records, so a test sets up preconditions through
// them and, after Dispatch, reads what the handler wrote in the same place.
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

// The closing comma ends the number, so that looking for prompt 3 does not match a line for prompt
// 30 or 31.
std::string Prompt(int id) { return "AppPlayWav(id:" + std::to_string(id) + ","; }

class Handlers : public SettingsTest {
 protected:
  // Keeps the ids alone: a row does not check the parameters of what a handler posted.
  std::vector<int> PostedIds() {
    std::vector<int> ids;
    for (const Posted& p : TakePosted()) ids.push_back(p.id);
    return ids;
  }
  // Reads queue 3000 until a receive gives nothing more, which also leaves it empty for the next
  // row.
  std::vector<uint32_t> PlayerIds() {
    std::vector<uint32_t> ids;
    IPC_MESSAGE m;
    while (IPCMessageReceive(&m, IPC_QUEUE_CORMIRA) > 0) ids.push_back(m.id);
    return ids;
  }
  // Each call seen, in this order.
  bool CallsInOrder(const std::vector<std::string>& calls) const {
    // The position only moves forward, so the expected calls must appear in this order but others
    // may stand between them. An empty list is always satisfied; a row that must see no call at
    // all has to check F().calls itself, as the brightness level 7 row does.
    size_t at = 0;
    for (const std::string& c : calls) {
      while (at < F().calls.size() && F().calls[at] != c) ++at;
      if (at == F().calls.size()) return false;
      // Steps past the match, so a call listed twice must have been made twice.
      ++at;
    }
    return true;
  }
};

// Each row sends one message id with one parameter through Dispatch and compares every kind of
// effect the handler can have. A new handler needs only a new row, as long as its setup and check
// stay independent of the other rows.
TEST_F(Handlers, SettingsMenusAndTestsAsATable) {
  struct Case {
    const char* name;
    int id;
    int p;
    std::function<void()> setup;
    std::vector<std::string> calls;  // in order
    // Listed prompts must be in the log, though further ones are not noticed; an empty list means
    // that no prompt may be played.
    std::vector<int> prompts;
    // The two queue lists are compared whole, so an extra, absent or reordered message fails the
    // row.
    std::vector<uint32_t> sent;      // queue 4000
    std::vector<uint32_t> player;    // queue 3000
    std::vector<int> posted;
    // A non-zero command means that the handler ends the state machine, and Dispatch must then
    // return 1. With {7, 12} the command is 7 and the subtype 12.
    POWER_OFF leave;                 // {0, 0}: back to the loop
    bool update;                     // the store's changed mark
    std::function<void()> check;
  };
  // Serves as setup or as check where a row needs neither.
  const std::function<void()> none = [] {};
  const Case cases[] = {
      {"microphone off", 311, 0, none, {"micSetMute 1", "ledSetMicStatus 0"}, {31},
       {IPC_MSG_ID_CORREX_ENCODING_AUDIO_ENCODER_SET}, {}, {}, {0, 0}, true,
       [] {
         // Muting must not lose the level: the fake answers a microphone volume of 70, and the
         // recorder's record still holds 70 beside the mute flag.
         EXPECT_EQ(GetVoiceRecordValue(), 0);
         EXPECT_EQ(AppRecordInfoSnapshot().micMute, 1);
         EXPECT_EQ(AppRecordInfoSnapshot().micVolume, 70);
       }},
      {"microphone on", 311, 1, [] { SetVoiceRecordValue(0); }, {"micSetMute 0", "ledSetMicStatus 1"}, {30},
       {IPC_MSG_ID_CORREX_ENCODING_AUDIO_ENCODER_SET}, {}, {}, {0, 0}, true,
       [] { EXPECT_EQ(GetVoiceRecordValue(), 1); }},
      {"speaker off", 315, 0, none, {"speakerSetMute"}, {38}, {}, {}, {}, {0, 0}, true,
       [] { EXPECT_EQ(GetVoiceMentValue(), 0); }},
      {"speaker on", 315, 1, [] { SetVoiceMentValue(0); }, {"speakerUnmute", "speakerSetVolume 60"}, {37}, {}, {},
       {}, {0, 0}, true, [] { EXPECT_EQ(GetVoiceMentValue(), 1); }},
      {"picture type outside recording: refused", 317, 2, none, {}, {}, {}, {}, {}, {0, 0}, false,
       [] { EXPECT_EQ(GetPIPTypeValue(0), 0); }},
      {"picture type while recording with a rear camera", 317, 2,
       [] {
         // Sets both a running recording and a rear camera; the refused row above has neither, and
         // there nothing is sent and the picture type stays 0.
         MarkRecording(0);
         F().rears = 1;
       },
       {}, {}, {IPC_MSG_ID_CORREX_ENCODING_PIP_TYPE_CHANGE}, {}, {}, {0, 0}, true, none},
      {"picture position while recording with a rear camera", 318, 3,
       [] {
         MarkRecording(0);
         F().rears = 1;
       },
       {}, {}, {IPC_MSG_ID_CORREX_ENCODING_PIP_POSITION_CHANGE}, {}, {}, {0, 0}, true,
       [] { EXPECT_EQ(GetPIPPosValue(), 3); }},
      {"start screen: no update mark", 322, 2,
       [] {
         // Sends the recorder the same message as the picture type rows under 317, but the changed
         // mark has to stay clear.
         MarkRecording(0);
         F().rears = 1;
       },
       {}, {}, {IPC_MSG_ID_CORREX_ENCODING_PIP_TYPE_CHANGE}, {}, {}, {0, 0}, false, none},
      {"the user set the clock", 320, 0, [] { St().gpsTimeSynced = 1; },
       {"rtcSetSystemTime 1", "rtcClearReset", "gpsTimeSyncClear"}, {}, {}, {}, {}, {0, 0}, false,
       [] { EXPECT_EQ(St().gpsTimeSynced, 0); }},
      {"parking switched off while park-recording", 321, 1, [] { MarkRecording(1); }, {"lcdTurnOff"}, {49},
       {IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP}, {}, {}, {0, 0}, true,
       [] { EXPECT_EQ(St().stopType, 19); }},
      {"parking switched off while driving", 321, 1, [] { MarkRecording(0); }, {}, {}, {}, {}, {}, {0, 0}, true,
       [] { EXPECT_EQ(GetParkOffValue(), 1); }},
      {"the power microcontroller upgraded", 329, 0, none, {}, {}, {}, {}, {}, {7, 0}, false, none},
      {"the application upgraded", 330, 0, none, {}, {}, {}, {}, {}, {7, 0}, false, none},
      {"settings reset", 333, 0, none, {}, {}, {}, {}, {}, {7, 12}, false, none},
      {"Wi-Fi on outside drive recording", 335, 0, none, {}, {51}, {}, {}, {}, {0, 0}, false, none},
      {"Wi-Fi off while parked", 336, 0, [] { MarkRecording(1); }, {}, {51}, {}, {}, {}, {0, 0}, false, none},
      {"playback entered", 338, 0, none,
       {"audioStop", "audioSpeakerControl 0", "batteryMonitorDisable", "ledSetStatusMode 19"}, {}, {}, {}, {},
       {0, 0}, false, [] { EXPECT_EQ(Info().playEnter, 1); }},
      {"playback left while driving", 339, 1, [] { Info().playEnter = 1; },
       {"audioSpeakerControl 1", "batteryMonitorEnable"}, {}, {}, {}, {APP_MSG_ID_UI_DRIVE_START}, {0, 0}, false,
       [] {
         // The record was zeroed before the row, so menuOn at 1 can only come from this run.
         EXPECT_EQ(Info().playEnter, 0);
         EXPECT_EQ(Info().menuOn, 1);
       }},
      {"playback left while parked", 339, 0, [] { Info().recordMode = 1; }, {}, {}, {}, {},
       {APP_MSG_ID_UI_PARK_START}, {0, 0}, false, none},
      {"playback from the settings", 340, 0, none, {"audioStop", "audioSpeakerControl 0", "ledSetStatusMode 20"}, {},
       {}, {}, {}, {0, 0}, false, [] { EXPECT_EQ(Info().settingEnter, 1); }},
      {"settings entered: saved first", 341, 0, none,
       {"audioSpeakerControl 1", "batteryMonitorDisable", "ledSetStatusMode 20"}, {}, {}, {}, {}, {0, 0}, false,
       [] {
         EXPECT_EQ(Info().settingEnter, 1);
         // The loop deletes the stored copy before each row, so finding it here shows that
         // entering the settings wrote it.
         EXPECT_TRUE(std::filesystem::exists(bb::settings::testing::InternalPath()));
       }},
      {"settings left", 342, 1, [] { Info().settingEnter = 1; }, {"batteryMonitorEnable"}, {}, {}, {},
       {APP_MSG_ID_UI_DRIVE_START}, {0, 0}, false, [] { EXPECT_EQ(Info().settingEnter, 0); }},
      {"settings left to the live view: no recording", 343, 1, [] { Info().settingEnter = 1; },
       {"batteryMonitorEnable"}, {}, {}, {}, {}, {0, 0}, false, [] { EXPECT_EQ(Info().menuOn, 1); }},
      {"menu", 344, 0, none, {"batteryMonitorDisable"}, {}, {}, {}, {}, {0, 0}, false, none},
      {"menu update", 345, 0, none, {"batteryMonitorEnableUpdate"}, {}, {}, {}, {}, {0, 0}, false, none},
      {"menu left", 346, 0, none, {"batteryMonitorEnable"}, {}, {}, {}, {}, {0, 0}, false, none},
      {"decoder start", 347, 0, none, {}, {}, {}, {IPC_MSG_ID_CORMIRA_DECODER_START}, {}, {0, 0}, false, none},
      {"decoder stop", 348, 0, none, {}, {}, {}, {IPC_MSG_ID_CORMIRA_DECODER_STOP}, {}, {0, 0}, false, none},
      {"speaker test: past the gate", 349, 0, [] { SetVoiceMentValue(0); }, {}, {46}, {}, {}, {}, {0, 0}, false,
       none},
      {"volume test above 100 is 100", 350, 250, none, {"speakerSetVolumeWithoutMute 100", "audioStop"}, {47}, {},
       {}, {}, {0, 0}, false, none},
      {"speaker volume below 0 mutes at 0", 351, -5, none, {"speakerSetMute", "speakerSetVolume 0"}, {}, {}, {}, {},
       {0, 0}, false, none},
      {"speaker volume 70", 351, 70, none, {"speakerUnmute", "speakerSetVolume 70"}, {}, {}, {}, {}, {0, 0}, false,
       none},
      {"stored volume high, and the speed-camera alerts follow", 352, 2, none,
       {"speakerUnmute", "speakerSetVolume 100", "gpsSetSafecamSetting 1 1 100 0"}, {47}, {}, {}, {}, {0, 0}, true,
       none},
      {"stored volume level 9 refused: the stored one stays", 352, 9, none,
       {"speakerUnmute", "speakerSetVolume 60"}, {47}, {}, {}, {}, {0, 0}, true, none},
      {"brightness level 1", 356, 1, none, {"lcdTurnOn", "lcdSetBrightness 60"}, {}, {}, {}, {}, {0, 0}, false,
       none},
      {"brightness level 7: no such level", 356, 7, none, {}, {}, {}, {}, {}, {0, 0}, false,
       [] { EXPECT_TRUE(F().calls.empty()); }},
      {"brightness step above 100 is 100", 357, 300, none, {"lcdTurnOn", "lcdSetBrightness 100"}, {}, {}, {}, {},
       {0, 0}, false, none},
      {"front live view", 363, 0, none, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_START}, {}, {}, {0, 0}, false, none},
      {"front live view off", 364, 0, [] { MarkRecording(0); }, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_STOP}, {},
       {}, {0, 0}, false,
       [] {
         // The row starts from a recording marked in its setup, so the check covers the recording
         // status as well as the stop type.
         EXPECT_EQ(St().stopType, 33);
         EXPECT_EQ(Info().recordStatus, 0);
       }},
      {"rear live view", 365, 0, none, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_START}, {}, {}, {0, 0}, false, none},
      {"rear live view off", 366, 0, none, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_STOP}, {}, {}, {0, 0}, false,
       [] { EXPECT_EQ(St().stopType, 33); }},
      {"recording preview on", 367, 0, none, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START}, {}, {}, {0, 0},
       false, none},
      {"recording preview off", 368, 0, none, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP}, {}, {}, {0, 0},
       false, none},
  };
  // Settings, status record, run state, fake and request are all put back before each row, since
  // they outlive the loop body and one row's leftovers would decide the next row's result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    std::filesystem::remove(bb::settings::testing::InternalPath());
    std::memset(GetBlackBoxAppInfo(), 0, sizeof(CORVAD_INFO));
    AppStateResetRun();
    // A new Fake drops the noted calls and brings back its default answers, such as speaker volume
    // 60 and no rear camera.
    F() = Fake{};
    request_ = POWER_OFF{0, 0};
    c.setup();
    // From here to the log's clearing, everything that setup itself caused is thrown away. It has
    // to come after setup and before Dispatch: a mark raised or a message sent by setup would
    // otherwise be counted as the handler's.
    ClearSettingUpdate();
    // Called only to empty queue 4000; the result is not needed.
    Sent();
    log_->Clear();

    // The return value follows from the expected request: 1 for {7, 0}, 0 for {0, 0}.
    EXPECT_EQ(Dispatch(c.id, c.p), c.leave.command != 0 ? 1 : 0);
    EXPECT_EQ(request_.command, c.leave.command);
    EXPECT_EQ(request_.subtype, c.leave.subtype);
    EXPECT_TRUE(CallsInOrder(c.calls)) << ::testing::PrintToString(F().calls);
    for (int id : c.prompts) EXPECT_TRUE(log_->Has(Prompt(id))) << id << "\n" << log_->Text();
    // The loop above checks nothing for an empty list, so the bare prefix, which fits a prompt of
    // whatever id, is used to prove that none was played.
    if (c.prompts.empty()) {
      EXPECT_FALSE(log_->Has("AppPlayWav(id:")) << log_->Text();
    }
    EXPECT_EQ(SentIds(), c.sent);
    EXPECT_EQ(PlayerIds(), c.player);
    EXPECT_EQ(PostedIds(), c.posted);
    EXPECT_EQ(IsSettingUpdate() != 0, c.update);
    // Runs last, when the common results have been compared, and sees the records as the handler
    // left them.
    if (c.check) c.check();
  }
}

// The plain one-value handlers: the parameter must come back from the setting's own getter, and
// the changed mark must follow for each of them except 359.
TEST_F(Handlers, OneSettingEachWithTheUpdateMarkButTheLanguage) {
  struct Case {
    int id;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // language getter is folded to 0 or 1 so that it can be flipped like the switches.
    int (*get)();
    bool update;
  } cases[] = {
      {312, GetVoiceMentValue, true},
      {313, [] { return GetEventSoundValue(1, 1); }, true},
      {314, GetEffectSoundValue, true},
      {319, GetPlayListTypeValue, true},
      {359, [] { return GetLanguageTypeValue() == 0 ? 0 : 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    ClearSettingUpdate();
    // Takes the opposite of the present value, whatever the default is: 0 gives 1, anything else
    // gives 0. A handler that stored nothing would therefore fail the comparison below.
    int value = c.get() == 0 ? 1 : 0;
    EXPECT_EQ(Dispatch(c.id, value), 0);
    EXPECT_EQ(c.get(), value);
    EXPECT_EQ(IsSettingUpdate() != 0, c.update);
  }
}

// Three groups that all return 0 and differ in the log: no line at all, the line for an unknown
// message, or a line with the message's name.
TEST_F(Handlers, SilentAndUnknownIdsAndTheLogOnlyOnes) {
  for (int id : {316, 325, 326, 327, 360}) {
    log_->Clear();
    EXPECT_EQ(Dispatch(id, 1), 0);
    EXPECT_EQ(log_->Text(), "") << id;
  }
  for (int id : {324, 361, 362}) {
    log_->Clear();
    EXPECT_EQ(Dispatch(id, 1), 0);
    EXPECT_TRUE(log_->Has("app Ui msg : Unknown msg - " + std::to_string(id))) << id;
  }
  for (int id : {323, 328, 354, 355, 358}) {
    log_->Clear();
    EXPECT_EQ(Dispatch(id, 1), 0);
    // The expected name comes from AppUiMsgName itself, so this shows that a name is logged but
    // not that the name is the right one.
    EXPECT_TRUE(log_->Has(std::string("app Ui msg : ") + AppUiMsgName(id))) << id;
  }
  // Checked once for all the ids above, because the fake's calls are not cleared between them.
  EXPECT_TRUE(F().calls.empty());
  EXPECT_TRUE(SentIds().empty());
}

// The phone's volume test holds the state machine for its own ring, not
// for the prompts queued behind it (the wait's own test is the player's).
TEST_F(Handlers, ThePhonesVolumeTestRingsAtTheLevelAndRestoresTheVolume) {
  // Differs from the fake's default of 60, so the restored volume is seen to be the one read
  // before the test.
  F().speakerVolume = 40;
  SetVoiceMentValue(0);  // voice guidance off: the test still sounds
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_VOLUME_TEST, 5), 0);
  EXPECT_TRUE(log_->Has("AppPlayWav(id:47, -1, -1, volume:100, high:1)")) << log_->Text();
  // The whole list is compared: level 5 sounds at 100, then the old 40 returns. The prefix would
  // also pick up speakerSetVolumeWithoutMute, so that call must not appear either.
  EXPECT_EQ(F().Of("speakerSetVolume"), (std::vector<std::string>{"speakerSetVolume 100", "speakerSetVolume 40"}));
  EXPECT_TRUE(F().Saw("audioWait " + std::to_string(APP_AUDIO_WAIT_HEAD_END)));
  // The flag must be down again when the handler returns, not only after some later message.
  EXPECT_EQ(St().volumeTest, 0);

  // Level 0: no ring, no test flag; a level without a volume: nothing.
  F().calls.clear();
  log_->Clear();
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_VOLUME_TEST, 0), 0);
  EXPECT_FALSE(log_->Has("AppPlayWav(id:47"));
  // Without a ring the volume is still set to 0 and then put back to 40.
  EXPECT_EQ(F().Of("speakerSetVolume"), (std::vector<std::string>{"speakerSetVolume 0", "speakerSetVolume 40"}));
  F().calls.clear();
  // 5 is accepted above, while 6 has no volume and must not reach the driver even to restore one.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_VOLUME_TEST, 6), 0);
  EXPECT_TRUE(F().calls.empty());
}

// Covers both resets that end the run: the settings reset asks for {7, 0}, the debug-mode reset
// for subtype 12.
TEST_F(Handlers, TheResetsKeepTheTimeZoneAndEndTheRun) {
  std::string userNet = bb::board::Path("/mnt/userdata/network_ap.cfg");
  // A network file of the user's is put in place first, so that its removal by the reset can be
  // seen.
  std::ofstream(userNet) << "SSID=mine\n";
  // One value that must survive the reset and one that must not: the zone stays 5, the language
  // goes from 3 back to its default.
  SetNetTimeZoneSettingValue(5);
  SetLanguageTypeValue(3);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SETTING_INIT), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 0);
  EXPECT_EQ(GetNetTimeZoneSettingValue(), 5);
  EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
  EXPECT_FALSE(std::filesystem::exists(userNet));
  EXPECT_TRUE(std::filesystem::exists(bb::settings::testing::InternalPath())) << "saved";

  // The debug-mode record, with or without its block, then a restart.
  DEBUG_MODE* mode = static_cast<DEBUG_MODE*>(bbMemAlloc(sizeof(DEBUG_MODE)));
  *mode = DEBUG_MODE{};
  mode->enable = 1;
  mode->autoduration = 30;
  // The block and its size go to Dispatch as they would with a posted message; the test does not
  // touch the block afterwards.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE, 0, sizeof(DEBUG_MODE), mode), 1);
  EXPECT_EQ(Info().debugMode.autoduration, 30);
  EXPECT_EQ(request_.subtype, 12);
  // Comes after the call with a record, so the zeros must replace what that call stored.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE), 1);
  EXPECT_EQ(Info().debugMode.enable, 0) << "zeros without the record";
}

// The reset has three outcomes: a restart request, a posted format message, or only a log line
// while a stop is pending. Just the first makes Dispatch return 1.
TEST_F(Handlers, TheFactoryResetFormatsOnlyForANewBitrateOrSplit) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    int leaves;
    std::vector<int> posted;
    // Null where no particular log line is expected.
    const char* line;
  } cases[] = {
      {"defaults kept: restart", [] {}, 1, {}, nullptr},
      {"another bitrate: format", [] { SetNetRecordVideoBitrateSettingValue(2); }, 0,
       {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, nullptr},
      {"another split: format", [] { SetNetMemorySpaceAssignRatioSettingValue(1); }, 0,
       {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, nullptr},
      {"a power-off stop pending: wait", [] { St().stopType = 15; }, 0, {},
       ">>>>> wait for stopping(APP_MSG_ID_UI_SETTING_FACTORY_RESET) <<<<<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    AppStateResetRun();
    request_ = POWER_OFF{0, 0};
    // The counter is shared by all rows; without this the second row would read 2 instead of 1.
    Pauses() = 0;
    log_->Clear();
    // Runs after the resets, which could otherwise undo the bitrate, split or stop type that the
    // row depends on.
    c.setup();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SETTING_FACTORY_RESET), c.leaves);
    // The request matters only when the run ends; the other rows are told apart by what was posted
    // and logged.
    if (c.leaves) {
      EXPECT_EQ(request_.command, 7);
      EXPECT_EQ(request_.subtype, 12);
    }
    EXPECT_EQ(PostedIds(), c.posted);
    // The prompt and the single pause are expected in every row, even the one that then only
    // waits.
    EXPECT_TRUE(log_->Has(Prompt(3)));
    EXPECT_EQ(Pauses(), 1);
    if (c.line != nullptr) {
      EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
    }
  }
}

// A reload has to compare old and new values: a changed zone makes the clock sync start over, and
// a changed park-off time restarts a time-out under way.
TEST_F(Handlers, TheReloadRetriesTheClockAndRestartsAChangedParkTimeOut) {
  // Parked, with a park time-out under way.
  Info().recordMode = 1;
  AppStartParkTimeout(1);
  // Stops the test here if the time-out is not running with the old value, as the later
  // comparisons would then show nothing.
  ASSERT_EQ(AppParkTimeoutValue(), GetParkOffTimeValue());
  // The stored copy the reload finds: another zone, another park-off time.
  SetNetTimeZoneSettingValue(3);
  SetNetParkOffTimeSettingValue(0);
  // Saving and then resetting splits the two copies: the file holds zone 3 and park-off time 0,
  // while memory is back at the defaults. Without the reset the reload would find no difference.
  ASSERT_EQ(SettingSave(0), 0);
  bb::settings::testing::Reset();
  SettingSetDebeg(0, "KT-71A", "test");
  F().acc = 0;
  // Set to 1 beforehand, so that the 0 after the reload shows the sync was really given up.
  St().gpsTimeSynced = 1;

  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_LOADSETTING), 0);
  EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_LOADSETTING GPS Time Sync Retry. GMT Time Zone is changed(30)")) << log_->Text();
  EXPECT_TRUE(F().Saw("gpsTimeSyncClear"));
  EXPECT_EQ(St().gpsTimeSynced, 0);
  EXPECT_EQ(AppParkTimeoutValue(), GetParkOffTimeValue()) << "started again with the new value";
  // The fixed number is needed besides the getter: the two getters would also agree if neither had
  // changed.
  EXPECT_EQ(AppParkTimeoutValue(), 21600000);

  // The same reload again: the time-out runs on.
  log_->Clear();
  // Memory now equals the stored copy, so neither the zone nor the time-out counts as changed.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_LOADSETTING), 0);
  EXPECT_TRUE(log_->Has("[Park Record] - Continue Park Time Out. Value - 21600000"));
  EXPECT_FALSE(log_->Has("GMT Time Zone is changed"));
}

}  // namespace
}  // namespace settings_test
