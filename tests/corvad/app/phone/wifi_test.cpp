// Wi-Fi switching with its 60-s time-out, corlink's reports, the phone
// session, and the transfer queue with the 5001 it hands to queue 5000.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/phone/app_transfer_queue.h"
#include "app/phone/app_wifi.h"
#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_thread.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "ipc/ids_corlink.h"
#include "ipc/ids_wifi.h"
#include "phone_fixture.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace phone_test {
namespace {

using app_test::MarkRecording;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
// Ends with the comma so that one number can't match as the beginning of a longer one, such as 7
// in 70.
std::string Prompt(int id) { return "AppPlayWav(id:" + std::to_string(id) + ","; }

using Wifi = PhoneTest;

TEST_F(Wifi, OnOffMatrix) {
  // A row sets the supply and the prompt that is playing, then calls AppWIFIOnOff. The result is 1
  // when the supply is switched and 0 when it already was in the wanted state; a 0 goes with no
  // message to queue 9000.
  struct Case {
    const char* name;
    bool powered;
    int playing;
    int on;
    int audio;
    int result;
    std::vector<uint32_t> corlink;
    const char* line;
    // Calls that must be among those noted. Their order isn't compared, and an empty list asks for
    // none in particular.
    std::vector<std::string> calls;
    int prompt;  // 0: none
  };
  const Case cases[] = {
      {"on", false, -1, 1, 1, 1, {IPC_MSG_ID_CORLINK_CONNECT_START}, "[WIFI ON] ON. audio:1, gui:0",
       {"wifiFakePower 1", "ledSetWifiStatus 1"}, 39},
      {"on, silent", false, -1, 1, 0, 1, {IPC_MSG_ID_CORLINK_CONNECT_START}, "[WIFI ON] ON. audio:0", {}, 0},
      {"on while on", true, -1, 1, 1, 0, {}, "[WIFI ON] ON skip. already ON", {}, 0},
      {"on while its prompt plays: queued Wi-Fi prompts dropped", false, 39, 1, 1, 1,
       {IPC_MSG_ID_CORLINK_CONNECT_START}, "[WIFI ON] ON.", {"audioDelete 1 40", "audioDelete 1 39"}, 0},
      {"off", true, -1, 0, 1, 1, {IPC_MSG_ID_CORLINK_CONNECT_STOP}, "[WIFI OFF] OFF. audio:1, gui:0",
       {"wifiFakePower 0", "ledSetWifiStatus 0"}, 40},
      {"off while off", false, -1, 0, 1, 0, {}, "[WIFI OFF] OFF skip. already OFF", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An "on" row leaves its 60-s timer running; killed here, a timer found later was started by
    // this row's call.
    KillTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT);
    B().wifiPower = c.powered;
    B().playing = c.playing;
    // Kept equal to the board's power flag, so the row begins in a consistent state.
    Info().wifiOn = c.powered ? 1 : 0;
    Forget();
    EXPECT_EQ(AppWIFIOnOff(c.on, c.audio, 0), c.result);
    EXPECT_EQ(Ids(9000), c.corlink);
    EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
    for (const std::string& call : c.calls) {
      EXPECT_TRUE(F().Saw(call)) << call;
    }
    if (c.prompt != 0) {
      EXPECT_TRUE(log_->Has(Prompt(c.prompt)));
    } else {
      // Searches without a number, so a prompt of whatever id would fail the row.
      EXPECT_FALSE(log_->Has("AppPlayWav(id:"));
    }
    // Checked for a real switch alone. In "on while on" the timer was killed a few lines above, so
    // on == 1 would say nothing about it there.
    if (c.result == 1) {
      EXPECT_EQ(Info().wifiOn, c.on);
      EXPECT_EQ(IsTimerStart(APP_TIMER_ID_WIFI_ON_TIMEOUT) != 0, c.on == 1);
    }
  }
}

TEST_F(Wifi, SixtySecondsWithoutASessionSwitchOff) {
  AppWIFIOnOff(1, 1, 0);
  // Set so that its clearing shows: this time-out drops the user's wish as well, unlike the
  // session's time-out in the next test.
  Info().wifiUserOn = 1;
  Forget();
  // 59,000 ms is still inside the limit; the 1,000 ms further down complete the 60,000 and switch
  // Wi-Fi off.
  Advance(59000);
  Pump();
  EXPECT_EQ(Info().wifiOn, 1);
  Advance(1000);
  Pump();
  EXPECT_TRUE(log_->Has(">>>>> APP_TIMER_ID_WIFI_ON_TIMEOUT <<<<<"));
  EXPECT_TRUE(log_->Has(Prompt(72)));
  EXPECT_EQ(Ids(9000), std::vector<uint32_t>{IPC_MSG_ID_CORLINK_CONNECT_STOP});
  EXPECT_EQ(Info().wifiOn, 0);
  EXPECT_EQ(Info().wifiUserOn, 0);
}

// Two passes for two reasons to stay on: a session that starts after 30 s, or the time-out
// disabled by the option. Both must outlive the 60 s, but a later session time-out switches off in
// the first pass only.
TEST_F(Wifi, ASessionOrTheCardsOptionKeepsItOn) {
  for (bool session : {true, false}) {
    SCOPED_TRACE(session ? "session" : "wifion.txt");
    // Off at the start of each pass, so the call below really switches and doesn't take the
    // "already ON" way out.
    B().wifiPower = false;
    St().wifiTimeoutDisable = session ? 0 : 1;
    AppWIFIOnOff(1, 1, 0);
    Advance(30000);
    Pump();
    // Drops the connect start that switching on put into queue 9000; otherwise the empty check
    // below would fail.
    Forget();
    if (session) {
      Dispatch(APP_MSG_ID_UI_NETWORK_SESSION_START);
      EXPECT_TRUE(log_->Has(Prompt(69)));
    }
    // 30 s have gone by already, so this reaches 90 s after switching on, well past the limit.
    Advance(60000);
    Pump();
    EXPECT_EQ(Info().wifiOn, 1);
    EXPECT_TRUE(Ids(9000).empty());
    if (!session) {
      EXPECT_TRUE(log_->Has("<<<<< skip. timeout disable"));
    }
    // The session's time-out switches off, unless the option says no.
    Forget();
    Info().wifiUserOn = 1;
    Dispatch(APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT);
    EXPECT_EQ(Info().wifiOn, session ? 0 : 1);
    EXPECT_EQ(Info().wifiUserOn, 1);  // the next drive start switches it on again
    if (!session) {
      EXPECT_TRUE(log_->Has("APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT. skip. timeout disable"));
    }
    // A timer still running from this pass would otherwise go off in the next one.
    KillTimer(APP_TIMER_ID_WIFI_ON_TIMEOUT);
  }
}

TEST_F(Wifi, SessionReportsWhileOffOnlyLog) {
  for (int id : {APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT, APP_MSG_ID_UI_NETWORK_SESSION_START,
                 APP_MSG_ID_UI_NETWORK_SESSION_END}) {
    Forget();
    Dispatch(id);
    EXPECT_TRUE(log_->Has(std::string(AppUiMsgName(id)) + ". But WIFI is already OFF. What???"));
    EXPECT_FALSE(log_->Has("AppPlayWav(id:"));
  }
  // Just the flag changes, and the same report is now taken: prompt 70 is played instead of the
  // log line.
  Info().wifiOn = 1;
  Forget();
  Dispatch(APP_MSG_ID_UI_NETWORK_SESSION_END);
  EXPECT_TRUE(log_->Has(Prompt(70)));
}

// Insert, remove, detect and none bring the flags, the supply and the LED into line. Detect and
// none also go into the boot log as 29 and 30; if it isn't ready, the number waits in
// bootLogPending.
TEST_F(Wifi, DongleReportsAndTheBootLog) {
  struct Case {
    int id;
    int ready;
    bool on;
    std::string push;  // "" none
    int pending;
  } cases[] = {
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT, 1, true, "", -1},
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE, 1, false, "", -1},
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT, 1, true, "bootLogPush 0 29 0", -1},
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT, 0, true, "", 29},
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE, 1, false, "bootLogPush 0 30 0", -1},
      {APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE, 0, false, "", 30},
  };
  for (const Case& c : cases) {
    // Tells apart rows with the same message: the last digit is the readiness, 1 or 0.
    SCOPED_TRACE(c.id * 10 + c.ready);
    St().bootLogPending = -1;
    B().bootLogReady = c.ready;
    Forget();
    Dispatch(c.id);
    EXPECT_EQ(Info().wifiModule, c.on ? 1 : 0);
    EXPECT_EQ(Info().wifiOn, c.on ? 1 : 0);
    EXPECT_EQ(B().wifiPower, c.on);
    EXPECT_TRUE(F().Saw(c.on ? "ledSetWifiStatus 1" : "ledSetWifiStatus 0"));
    // These messages report a state, so no connect start or stop may go back to queue 9000.
    EXPECT_TRUE(Ids(9000).empty());
    if (!c.push.empty()) {
      EXPECT_TRUE(F().Saw(c.push));
    }
    // Works both ways: a row without a push forbids every boot-log entry, not just 29 or 30.
    EXPECT_EQ(F().Of("bootLogPush").empty(), c.push.empty());
    EXPECT_EQ(St().bootLogPending, c.pending);
  }
}

TEST_F(Wifi, NewCredentialsRestart) {
  // corlink saved them: the store takes the key and the device restarts,
  // or the recorder stops first.
  Info().networkConnect = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 12);
  EXPECT_EQ(Info().networkConnect, 0);
  MarkRecording(0);
  // Still holds {7, 12} from the first dispatch. While recording, the restart waits behind stop
  // type 9 and Dispatch returns 0.
  request_ = POWER_OFF{0, 0};
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE), 0);
  EXPECT_EQ(St().stopType, 9);
}

// ---- the transfer queue ----

class Transfer : public PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    AppWifiTransferQueueInit();
    std::filesystem::create_directories(bb::board::Path("/mnt/mmc/MANUAL"));
  }
  void TearDown() override {
    // Undoes SetUp in reverse, the queue before the fixture it was set up on.
    AppWifiTransferQueueDeInit();
    PhoneTest::TearDown();
  }
  // With make false a file left by another test is deleted, so the path is sure to have nothing
  // behind it. The result is the device path in both cases.
  static std::string File(int n, bool make = true) {
    std::string path = "/mnt/mmc/MANUAL/M" + std::to_string(n) + ".avi";
    if (make) {
      std::ofstream(bb::board::Path(path)) << "x";
    } else {
      std::filesystem::remove(bb::board::Path(path));
    }
    return path;
  }
  static WIFI_TRANSFER_QUEUE_ITEM Head() {
    // Pop copies the head and leaves it in the queue, which is why tests can look at the same item
    // twice. The item starts zeroed in case nothing is copied.
    WIFI_TRANSFER_QUEUE_ITEM item{};
    AppWifiTransferQueuePop(&item);
    return item;
  }
  // The files handed to queue 5000.
  static std::vector<std::string> Handed() {
    std::vector<std::string> out;
    for (const IPC_MESSAGE& m : Queue(5000)) {
      int32_t kind;
      std::memcpy(&kind, m.data, 4);
      EXPECT_EQ(m.id, IPC_MSG_ID_WIFI_FILE_SEND);
      EXPECT_EQ(kind, 8);
      // The path follows the 4-byte kind without a terminator: for /mnt/mmc/MANUAL/M1.avi, 22
      // characters, the length is 26. A counted zero byte would make the comparison with the
      // pushed path fail.
      out.emplace_back(reinterpret_cast<const char*>(m.data) + 4, m.length - 4);
    }
    return out;
  }
};

// The head stays in the queue while it is sent. A completion of 0 marks it failed, and the next
// send hands over the same file; a completion of 1 removes it, and the second file becomes the
// head.
TEST_F(Transfer, OneFileAtATimeRetriedAfterAFailure) {
  std::string a = File(1), b = File(2);
  AppWifiTransferQueuePush(a.c_str(), 0, 8);
  AppWifiTransferQueuePush(b.c_str(), 0, 8);
  EXPECT_EQ(AppWifiTransferQueueSend(), 1);
  EXPECT_EQ(Handed(), std::vector<std::string>{a});
  EXPECT_EQ(Head().status, WIFI_TRANSFER_SENDING);
  // The head is in transfer: nothing more.
  EXPECT_EQ(AppWifiTransferQueueSend(), 0);
  EXPECT_TRUE(log_->Has("[Transfer Queue] File transfer is not completed. wait..."));
  AppWifiTransferQueueSendComplete(0);
  EXPECT_EQ(Head().status, WIFI_TRANSFER_FAILED);
  EXPECT_EQ(AppWifiTransferQueueSend(), 1);
  EXPECT_EQ(Handed(), std::vector<std::string>{a});
  AppWifiTransferQueueSendComplete(1);
  EXPECT_EQ(std::string(Head().path), b);
  // Not being sent: kept.
  log_->Clear();
  AppWifiTransferQueueSendComplete(1);
  EXPECT_TRUE(log_->Has("[Transfer Queue] File transfer status is not sending."));
  EXPECT_EQ(std::string(Head().path), b);
}

TEST_F(Transfer, GoneFilesAreSkippedAndOverflowDropsTheHead) {
  std::string gone = File(1, false), there = File(2);
  AppWifiTransferQueuePush(gone.c_str(), 0, 8);
  AppWifiTransferQueuePush(there.c_str(), 0, 8);
  EXPECT_EQ(AppWifiTransferQueueSend(), 1);
  EXPECT_TRUE(log_->Has("[Transfer Queue] File is not exist."));
  EXPECT_EQ(Handed(), std::vector<std::string>{there});
  // Removes the head although it is still being sent. The queue is then empty, so the missing file
  // was dropped and not just passed over.
  AppWifiTransferQueueDelete();
  EXPECT_TRUE(AppWifiTransferQueueEmpty());
  EXPECT_EQ(AppWifiTransferQueueSend(), 0);

  // Fills the queue with paths that have no file: a push doesn't look at the disk, just the send
  // does.
  for (int i = 0; i < WIFI_TRANSFER_QUEUE_SIZE; ++i) AppWifiTransferQueuePush(File(100 + i, false).c_str(), 0, 8);
  log_->Clear();
  // One more than fits. The oldest, M100, is dropped, the count stays at the full size and M101
  // moves to the head.
  EXPECT_EQ(AppWifiTransferQueuePush(File(200, false).c_str(), 0, 8), WIFI_TRANSFER_QUEUE_SIZE);
  EXPECT_TRUE(log_->Has("[Transfer Queue] Queue Overflow - top:30, status:0, path:/mnt/mmc/MANUAL/M100.avi"));
  EXPECT_EQ(std::string(Head().path), "/mnt/mmc/MANUAL/M101.avi");
}

// 128 characters leave no room for the terminator and give -1 with nothing stored; 127 are taken
// and give the new count, 1. A shortened path would name a different file.
TEST_F(Transfer, APathThatDoesNotFitIsRefusedNotCut) {
  std::string longPath = "/mnt/mmc/MANUAL/" + std::string(112, 'a');  // 128 characters
  ASSERT_EQ(longPath.size(), 128u);
  EXPECT_EQ(AppWifiTransferQueuePush(longPath.c_str(), 0, 8), -1);
  EXPECT_TRUE(AppWifiTransferQueueEmpty());
  longPath.pop_back();
  EXPECT_EQ(AppWifiTransferQueuePush(longPath.c_str(), 0, 8), 1);
  EXPECT_EQ(std::string(Head().path), longPath);
}

// Three steps: the access point alone sends nothing, the server connection hands the file over,
// and a failure starts the retry timer as long as the server is there.
TEST_F(Transfer, TheReportsDriveItOnlyWhileRecordingAndConnected) {
  std::string a = File(1);
  AppWifiTransferQueuePush(a.c_str(), 0, 8);
  // The access point alone is not enough.
  MarkRecording(0);
  Dispatch(APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS);
  EXPECT_TRUE(log_->Has(Prompt(99)));
  EXPECT_TRUE(Handed().empty());
  Dispatch(APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_SUCCESS);
  EXPECT_EQ(Handed(), std::vector<std::string>{a});
  // A failure while connected retries after 10 s.
  Dispatch(APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL);
  EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_WIFI_TRANSFER_RETRY));
  Advance(WIFI_TRANSFER_RETRY_MS);
  Pump();
  EXPECT_TRUE(log_->Has(">>>>> APP_TIMER_ID_WIFI_TRANSFER_RETRY <<<<<"));
  EXPECT_EQ(Handed(), std::vector<std::string>{a});
  // The timer fires once; another failure report is needed to start it again.
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_WIFI_TRANSFER_RETRY));
  // A failure with the server gone: no retry.
  Dispatch(APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_FAIL);
  Dispatch(APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL);
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_WIFI_TRANSFER_RETRY));
}

}  // namespace
}  // namespace phone_test
