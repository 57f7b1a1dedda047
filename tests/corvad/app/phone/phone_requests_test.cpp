// The phone's requests (437-453, 457, 458) and the notices 460-463 and
// 1005 in the states that matter: what reaches the recorder (4000), its
// streaming thread (8000), its HTTP thread (7000) and the player (3000),
// the prompts, the pending stop and the requests that end the state machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_http.h"
#include "ipc/ids_streamer.h"
#include "mem/bb_mem.h"
#include "phone_fixture.h"
#include "records/network.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"

namespace phone_test {
namespace {

using app_test::MarkRecording;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
// The comma closes the number: without it a search for prompt 3 would also match 35 or 39.
std::string Prompt(int id) { return "AppPlayWav(id:" + std::to_string(id) + ","; }

constexpr uint32_t kReady = IPC_MSG_ID_CORREX_NET_READY;
constexpr uint32_t kStop = IPC_MSG_ID_CORREX_ENCODING_STOP;

class Requests : public PhoneTest {
 protected:
  // A /setconfiguration record as the interface thread posts it.
  static void* Record(const std::function<void(NETDEVICE_CONFIG*)>& fill) {
    NETDEVICE_CONFIG c;
    // With all bits set, a signed field reads as -1. A record left like this must change nothing,
    // which the "nothing given" row of the remote settings test checks, so a test fills in just
    // the fields it means to send.
    std::memset(&c, 0xff, sizeof c);
    // As text, 0xff bytes would have no terminator, so the time is turned into an empty string.
    c.time[0] = '\0';
    fill(&c);
    // One byte longer than the record and zeroed first, so a zero byte follows the copied
    // structure.
    void* block = bbMemAlloc(sizeof c + 1);
    std::memset(block, 0, sizeof c + 1);
    std::memcpy(block, &c, sizeof c);
    return block;
  }
};

TEST_F(Requests, AsATable) {
  // A row gives the message and its parameter, the state before it, and the exact ids expected in
  // each queue afterwards. An empty list is a claim too: nothing may have arrived there.
  struct Case {
    const char* name;
    int id;
    int p;
    std::function<void()> setup;
    std::vector<uint32_t> http;      // queue 7000
    std::vector<uint32_t> streamer;  // queue 8000
    std::vector<uint32_t> recorder;  // queue 4000
    std::vector<uint32_t> player;    // queue 3000
    std::vector<int> posted;
    std::vector<int> prompts;
    // {0, 0} means that the state machine goes on and Dispatch returns 0; with a nonzero command
    // it returns 1.
    POWER_OFF leave;
    std::function<void()> check;
  };
  const auto none = [] {};
  // The argument is the record mode: 0 for drive, 1 for park.
  const auto drive = [] { MarkRecording(0); };
  const auto park = [] { MarkRecording(1); };
  // 33 stands for a stop that is already under way. A record start then sends nothing and rewrites
  // the follow-up instead, to 1 in drive or 4 in park.
  const auto stopPending = [] { St().stopType = 33; };
  // Builds a check that remembers t, so a row can state its stop type in place: stopType(35)
  // compares after the dispatch, not while the table is built.
  const auto stopType = [](int t) { return [t] { EXPECT_EQ(St().stopType, t); }; };
  const Case cases[] = {
      {"live start while recording", 437, 0, drive, {}, {IPC_MSG_ID_STREAMER_STARTLIVE}, {}, {}, {}, {}, {0, 0}, none},
      {"live start while stopped: answered", 437, 0, none, {kReady}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"live change while recording", 438, 0, drive, {}, {}, {IPC_MSG_ID_CORREX_ENCODING_STRM_TYPE_CHANGE}, {}, {},
       {}, {0, 0}, none},
      {"live change while stopped: nothing", 438, 0, none, {}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"live stop while recording", 439, 0, drive, {}, {IPC_MSG_ID_STREAMER_STOPLIVE}, {}, {}, {}, {}, {0, 0}, none},
      {"live stop while stopped: answered", 439, 0, none, {kReady}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"record start while park-recording", 440, 1, park, {kReady}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"record start between drive and park", 440, 1, [] { Info().realParkMode = 1; }, {kReady}, {}, {}, {}, {}, {},
       {0, 0}, none},
      {"record start while recording", 440, 1, drive, {kReady}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"record start while stopped in drive", 440, 1, none, {}, {}, {}, {}, {APP_MSG_ID_UI_DRIVE_START}, {}, {0, 0},
       none},
      {"record start while stopped in park", 440, 1, [] { Info().recordMode = 1; }, {}, {}, {}, {},
       {APP_MSG_ID_UI_PARK_START}, {}, {0, 0}, none},
      {"record start during playback: no answer", 440, 1, [] { Info().playEnter = 1; }, {}, {}, {}, {}, {}, {},
       {0, 0}, none},
      {"record start in the settings: no answer", 440, 1, [] { Info().settingEnter = 1; }, {}, {}, {}, {}, {}, {},
       {0, 0}, none},
      {"record start over a pending stop in drive", 440, 1, stopPending, {}, {}, {}, {}, {}, {}, {0, 0}, stopType(1)},
      {"record start over a pending stop in park", 440, 1,
       [] {
         // The same pending stop as in the drive row; recordMode alone makes the result 4 instead
         // of 1.
         St().stopType = 33;
         Info().recordMode = 1;
       },
       {}, {}, {}, {}, {}, {}, {0, 0}, stopType(4)},
      {"record stop 1", 441, 1, drive, {}, {}, {kStop}, {}, {}, {71}, {0, 0}, stopType(35)},
      {"record stop 2", 441, 2, drive, {}, {}, {kStop}, {}, {}, {}, {0, 0}, stopType(36)},
      {"record stop 3", 441, 3, drive, {}, {}, {kStop}, {}, {}, {}, {0, 0}, stopType(37)},
      {"record stop 9", 441, 9, drive, {}, {}, {kStop}, {}, {}, {}, {0, 0}, stopType(0)},
      {"record stop while stopped ends playback", 441, 1, [] { Info().playEnter = 1; }, {kReady}, {}, {},
       {IPC_MSG_ID_CORMIRA_STOP, IPC_MSG_ID_CORMIRA_DECODER_STOP}, {}, {}, {0, 0},
       [] {
         // Nothing was recording, yet the stop request has work to do: it leaves playback, and the
         // phone still gets its ready answer on queue 7000.
         EXPECT_EQ(Info().playEnter, 0);
         EXPECT_TRUE(F().Saw("audioSpeakerControl 1"));
         EXPECT_TRUE(F().Saw("batteryMonitorEnable"));
         EXPECT_TRUE(F().Saw("ledSetStatusMode 20"));
       }},
      {"record stop while stopped ends the settings tree", 441, 0,
       [] {
         Info().settingEnter = 1;
         // Marks the settings as changed, so the check can tell that leaving the tree also clears
         // the mark.
         SetSettingUpdate();
       },
       {kReady}, {}, {}, {}, {}, {}, {0, 0},
       [] {
         EXPECT_EQ(Info().settingEnter, 0);
         EXPECT_EQ(IsSettingUpdate(), 0);
       }},
      {"reset while recording", 442, 0, drive, {}, {}, {kStop}, {}, {}, {}, {0, 0}, stopType(9)},
      {"reset while stopped", 442, 0, none, {}, {}, {}, {}, {}, {}, {7, 12}, none},
      {"reset over a pending stop", 442, 0, stopPending, {}, {}, {}, {}, {}, {}, {0, 0},
       [this] { EXPECT_TRUE(log_->Has(">>>>> wait for stopping(APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET) <<<<<")); }},
      {"recorded-file stream", 443, 0, none, {}, {}, {IPC_MSG_ID_CORREX_NETWORK_VOD_START}, {}, {}, {}, {0, 0}, none},
      {"recorded-file stream stop", 444, 0, none, {}, {IPC_MSG_ID_STREAMER_STOPVOD}, {}, {}, {}, {}, {0, 0}, none},
      {"configuration read", 445, 0, none, {IPC_MSG_ID_CORREX_NET_CONFIGURATION}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"firmware downloaded: restart", 447, 0, none, {}, {}, {}, {}, {}, {}, {7, 12}, none},
      {"binary without speedcam: logged", 448, 0, none, {}, {}, {}, {}, {}, {}, {0, 0}, none},
      {"settings initialisation while stopped", 449, 0, none, {}, {}, {}, {}, {}, {3}, {7, 12},
       [] { EXPECT_EQ(Pauses(), 2); }},
      {"settings initialisation while recording", 449, 0, drive, {}, {}, {kStop}, {}, {}, {3}, {0, 0}, stopType(9)},
      {"format", 450, 0, none, {}, {}, {}, {}, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, {}, {0, 0}, none},
      {"network configuration done while stopped", 451, 0, none, {}, {}, {}, {}, {}, {}, {7, 12}, none},
      {"GPS cold start", 458, 0, [] { St().gpsFixAnnounced = 1; }, {}, {}, {}, {}, {}, {}, {0, 0},
       [] {
         // The setup set the flag to 1, so a 0 afterwards shows that the cold start cleared it and
         // a new fix can be announced again.
         EXPECT_TRUE(F().Saw("gpsSetColdStart"));
         EXPECT_EQ(St().gpsFixAnnounced, 0);
       }},
      {"supply limit lifted", 463, 0, none, {}, {}, {}, {}, {}, {19}, {0, 0}, none},
      {"key enable", 1005, 0, none, {}, {}, {}, {}, {}, {}, {0, 0}, [] { EXPECT_TRUE(F().Saw("keyEnable")); }},
  };
  // The rows share one fixture, so the settings, the application info, the run state, the
  // power-off request and the pause counter are put back before each row. Without this a row's
  // result would depend on its place in the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    // Comes after the two settings calls, so a file written by them or by an earlier row is gone
    // as well.
    std::filesystem::remove(bb::settings::testing::InternalPath());
    std::memset(GetBlackBoxAppInfo(), 0, sizeof(CORVAD_INFO));
    AppStateResetRun();
    request_ = POWER_OFF{0, 0};
    // The counter lives on between rows, while the initialisation row expects exactly 2.
    Pauses() = 0;
    c.setup();
    // Has to follow the setup: whatever the setup sent, posted or logged is dropped, and what is
    // found below comes from the dispatch.
    Forget();

    EXPECT_EQ(Dispatch(c.id, c.p), c.leave.command != 0 ? 1 : 0);
    EXPECT_EQ(request_.command, c.leave.command);
    EXPECT_EQ(request_.subtype, c.leave.subtype);
    std::vector<IPC_MESSAGE> http = Queue(7000);
    std::vector<uint32_t> httpIds;
    for (const IPC_MESSAGE& m : http) {
      httpIds.push_back(m.id);
      if (m.id == kReady) {
        // The answer's first four bytes are compared as raw zeros, which is status 0 in either
        // byte order.
        EXPECT_EQ(std::memcmp(m.data, "\0\0\0\0", 4), 0);  // status 0
      }
    }
    EXPECT_EQ(httpIds, c.http);
    EXPECT_EQ(Ids(8000), c.streamer);
    std::vector<uint32_t> recorder;
    for (uint32_t id : SentIds()) {
      // A live-display start is left out, so a row neither demands nor forbids one; the rest must
      // match in number and order.
      if (id != IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START) recorder.push_back(id);
    }
    EXPECT_EQ(recorder, c.recorder);
    EXPECT_EQ(Ids(3000), c.player);
    EXPECT_EQ(PostedIds(), c.posted);
    for (int id : c.prompts) {
      EXPECT_TRUE(log_->Has(Prompt(id))) << id << "\n" << log_->Text();
    }
    if (c.prompts.empty()) {
      // With no prompt expected, the search covers 71, 3 and 19, the ones that other rows of the
      // table expect.
      EXPECT_FALSE(log_->Has(Prompt(71)) || log_->Has(Prompt(3)) || log_->Has(Prompt(19))) << log_->Text();
    }
    // Runs last, when the queues and posts have been drained, so a check looks at state, device
    // calls and the log.
    c.check();
  }
}

// The live start must carry the whole stream description to the streaming thread, not just an id.
// The address and port are stored first and then read back out of the message's bytes.
TEST_F(Requests, StreamsCarryTheStoredDescription) {
  {
    // Held for the two writes and released before Dispatch, so a handler that takes the same mutex
    // can't deadlock here.
    std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
    std::strcpy(AppGetStreamInfo()->ipaddress, "127.0.0.1");
    AppGetStreamInfo()->port = 5004;
  }
  MarkRecording(0);
  Forget();
  Dispatch(APP_MSG_ID_UI_NETWORK_LIVE_START);
  std::vector<IPC_MESSAGE> live = Queue(8000);
  // An ASSERT, because live[0] is read next; the length check after it guards the copy of a full
  // structure.
  ASSERT_EQ(live.size(), 1u);
  ASSERT_EQ(live[0].length, sizeof(NETWORK_STREAM_INFO));
  NETWORK_STREAM_INFO sent;
  std::memcpy(&sent, live[0].data, sizeof sent);
  EXPECT_STREQ(sent.ipaddress, "127.0.0.1");
  EXPECT_EQ(sent.port, 5004);
}

// One changed field decides the outcome: speaker is saved and the run goes on, hdr is saved and
// asks for restart {7, 12}, bitrate and storage split are saved and post a format. The first three
// rows must leave no settings file at all.
TEST_F(Requests, RemoteSettingsDecideSaveRestartOrFormat) {
  struct Case {
    const char* name;
    void* payload;
    int length;
    std::vector<int> posted;
    POWER_OFF leave;
    bool saved;
  };
  // The record posted without its block (a wrong-length 1174), and a block
  // whose length is not the record's: nothing is judged.
  void* shortBlock = bbMemAlloc(16);
  std::memset(shortBlock, 0, 16);
  const Case cases[] = {
      {"no record", nullptr, 0, {}, {0, 0}, false},
      {"a short record", shortBlock, 16, {}, {0, 0}, false},
      {"nothing given", Record([](NETDEVICE_CONFIG*) {}), 136, {}, {0, 0}, false},
      {"speaker: saved and applied", Record([](NETDEVICE_CONFIG* c) { c->speakerVolume = 2; }), 136, {}, {0, 0}, true},
      {"hdr: restart", Record([](NETDEVICE_CONFIG* c) { c->hdr = 1; }), 136, {}, {7, 12}, true},
      {"bitrate: format", Record([](NETDEVICE_CONFIG* c) { c->videoBitrate = 2; }), 136,
       {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, {0, 0}, true},
      {"storage split: format", Record([](NETDEVICE_CONFIG* c) { c->memoryAssign = 2; }), 136,
       {APP_MSG_ID_UI_SD_FORMAT_BY_GUI}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each row, so the outcome follows from the row's own field and not from
    // what the previous record stored.
    bb::settings::testing::Reset();
    SettingSetDebeg(0, "KT-71A", "test");
    // Deleted before the dispatch, so that its presence afterwards means this record was saved.
    std::filesystem::remove(bb::settings::testing::InternalPath());
    request_ = POWER_OFF{0, 0};
    Forget();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, 0, c.length, c.payload),
              c.leave.command != 0 ? 1 : 0);
    EXPECT_EQ(request_.command, c.leave.command);
    EXPECT_EQ(request_.subtype, c.leave.subtype);
    EXPECT_EQ(PostedIds(), c.posted);
    EXPECT_EQ(std::filesystem::exists(bb::settings::testing::InternalPath()), c.saved);
  }
  // The store still holds the last row's record, so its memoryAssign of 2 must read back as 2.
  EXPECT_EQ(GetNetMemorySpaceAssignRatioSettingValue(), 2);
}

// The record switches automatic parking off while the device is parked with ACC off. With no park
// recording allowed and no drive to return to, the handler ends in the quick power-off of type 19
// and Dispatch returns 1.
TEST_F(Requests, RemoteSettingInParkWithoutParkingPowersOff) {
  Info().recordMode = 1;
  F().acc = 0;  // still parked after the settings are applied
  // Starts from 1, so the 0 read back below can only come from the record.
  SetAutoParkValue(1);
  Forget();
  void* record = Record([](NETDEVICE_CONFIG* c) { c->parkmode = 0; });
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, 0, 136, record), 1);
  EXPECT_EQ(GetAutoParkValue(), 0);
  EXPECT_EQ(SentIds().front(), IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE);
  EXPECT_TRUE(log_->Has("Quick Power Off - Noti:1, Record:0, Type:19"));
}

// The payload holds the downloaded file's path. During recording the handler logs the path and
// sets stop type 40, so the installation is left for the time after the stop.
TEST_F(Requests, SpeedCamDownloadWhileRecordingStopsForTheInstallation) {
  MarkRecording(0);
  Forget();
  const char name[] = "/mnt/mmc/UPLOAD/speedcam_kr.dat";
  void* block = bbMemAlloc(sizeof name);
  std::memcpy(block, name, sizeof name);
  // sizeof counts the terminator: the block holds 32 bytes and the length passed is 31, with the
  // closing zero still behind the text.
  Dispatch(APP_MSG_ID_UI_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, 0, static_cast<int>(sizeof name - 1), block);
  EXPECT_TRUE(log_->Has("SPEEDCAM Update:/mnt/mmc/UPLOAD/speedcam_kr.dat"));
  EXPECT_EQ(St().stopType, 40);
}

}  // namespace
}  // namespace phone_test
