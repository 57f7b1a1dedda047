// The receive thread's dispatch over spy screens: a case per kind of
// message (log only, copies with events, events, player reports, screen
// switches, pointer, key and timer), short and long payloads, the words
// the event records keep, and the thread itself with the drive-start wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ipc/gui_receive.h"
#include "ipc/ids_corvad.h"
#include "ipc/ipc.h"
#include "screen/app_switcher.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"
#include "sim/temp_board.h"
#include "spy_screens.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

using corvistest::Calls;
using Lines = std::vector<std::string>;

// Feeds messages straight to the receive handler and compares the calls that spy screens record as
// text, the captured log and what reaches corvad's queue. Msg builds a payload from words, Bytes
// one from a fill byte and a length of its own. SetUp makes screen 0 active and then empties the
// call list, because activating a screen records calls too. Calls().Take() returns the list and
// clears it, so each check sees what happened since the last one. The event words, the kept
// records and the active screen carry over between messages, so the order of the cases matters.
// The last test runs the real thread with a manual clock.
IPC_MESSAGE Msg(uint32_t id, std::vector<int32_t> words = {}) {
  return IpcMakeMessage(IPC_QUEUE_CORVIS, id, words.data(), words.size() * 4);
}

// Fills the whole data area whatever the length says, so a handler that ignored a short length
// would read plausible words. The length is not checked against the area and may be larger.
IPC_MESSAGE Bytes(uint32_t id, uint8_t fill, size_t length) {
  IPC_MESSAGE m = IpcMakeMessage(IPC_QUEUE_CORVIS, id, nullptr, 0);
  std::memset(m.data, fill, sizeof m.data);
  m.length = static_cast<uint32_t>(length);
  return m;
}

class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_GUI", "4", 1);
    // Reads the log level from the variable set just before, so the order matters.
    GuiDebugInit();
    IPCMessageInit(0, "receive-test");
    GuiRecordsClear();
    GuiIpcReset();
    corvistest::InstallSpies();
    SetAppID(0);
    Calls().Take();
    // Cleared last, to drop the lines that the setup itself logged.
    log_.Clear();
  }
  void TearDown() override { corvistest::RemoveSpies(); }

  // The ids that reached corvad's queue.
  std::vector<uint32_t> ToCorvad() {
    // Reading takes the messages off the queue, so a second call returns only what came later.
    std::vector<uint32_t> ids;
    IPC_MESSAGE m;
    while (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) > 0) ids.push_back(m.id);
    return ids;
  }

  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(ReceiveTest, EveryMessageIsDroppedWhileNoScreenIsActive) {
  corvistest::InstallSpies();  // again: no screen active
  // Each id would leave a trace if handled: 2008 a message to corvad, 2006 a screen switch, 2118 a
  // debug switch set to 1.
  for (uint32_t id : {2084u, 2008u, 2006u, 2118u, 2009u}) GuiIpcHandle(Msg(id, {1, 2, 3}));
  EXPECT_TRUE(Calls().Take().empty());
  EXPECT_TRUE(ToCorvad().empty());
  EXPECT_EQ(log_.Count("[ERROR] gui ipc msg : App ID is None. Skip msg - "), 5u);
  EXPECT_EQ(GetBlackBoxAppInfo()->debugMode.enable, 0);
}

TEST_F(ReceiveTest, EachKindOfMessageDoesItsPart) {
  struct Case {
    IPC_MESSAGE m;
    // A line is the screen's id, the kind of call and its values: a user event has its id and four
    // words, a mouse event its id, x, y, interval and six gesture words.
    Lines calls;
    const char* line;  // nullptr: no "gui ipc msg : " line at all
  };
  // The rows share the screen and its event records. The tap 2113 leaves point 30,40 with interval
  // 0 for the gestures after it. Gesture 2010 brings seven words and six are kept; 2011 brings
  // one, so 9 replaces the first and 4 to 8 remain from the row before.
  const Case cases[] = {
      {Msg(2001), {}, "gui ipc msg : IPC_MSG_ID_CORVIS_END\n"},
      {Msg(2116), {}, "gui ipc msg : IPC_MSG_ID_CORVIS_ENTER_SLEEP\n"},
      {Msg(2112), {}, nullptr},
      {Msg(2031, {5}), {"0 user 267 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_DRIVE_STOP\n"},
      {Msg(2074), {"0 user 254 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_PARK_EVENT_GSENSOR_POPUP\n"},
      {Msg(2012, {7}), {"0 user 216 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_RE_CALIBRATION\n"},
      {Msg(2062), {"0 user 324 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_EXIT_SETTING_REQUEST_LIVE\n"},
      {Msg(2061), {"0 user 320 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_EXIT_SETTING\n"},
      {Msg(2109), {"0 user 406 0 0 0 0"}, nullptr},
      {Msg(4064), {"0 user 430 0 0 0 0"}, "gui ipc msg : IPC_MSG_ID_CORVIS_LCD_ON_OFF_TEST\n"},
      {Msg(2090, {0x40}), {"0 key 223 64"}, "gui ipc msg : IPC_MSG_ID_CORVIS_KEY_DOWN\n"},
      {Msg(2091, {0x41}), {"0 key 224 65"}, "gui ipc msg : IPC_MSG_ID_CORVIS_KEY_UP\n"},
      {Msg(2019, {7}), {"0 timer 7"}, "gui ipc msg : IPC_MSG_ID_CORVIS_TIMER - 7\n"},
      {Msg(2007, {100, 200, 5}), {"0 mouse 211 100 200 5 0 0 0 0 0 0"},
       "gui ipc msg : IPC_MSG_ID_CORVIS_MOUSE_DOWN x:100, y:200, interval:5\n"},
      {Msg(2113, {30, 40}), {"0 mouse 211 30 40 0 0 0 0 0 0 0", "0 mouse 212 30 40 0 0 0 0 0 0 0"}, nullptr},
      // A gesture keeps the touch's point and time.
      {Msg(2010, {3, 4, 5, 6, 7, 8, 9}), {"0 mouse 214 30 40 0 3 4 5 6 7 8"},
       "gui ipc msg : IPC_MSG_ID_CORVIS_GESTURE type-3\n"},
      {Msg(2011, {9}), {"0 mouse 215 30 40 0 9 4 5 6 7 8"}, "gui ipc msg : IPC_MSG_ID_CORVIS_GESTURE type-9\n"},
      {Msg(2009), {}, "gui ipc msg : Unknown msg - 2009\n"},
      {Msg(2015), {}, "gui ipc msg : Unknown msg - 2015\n"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    GuiIpcHandle(c.m);
    EXPECT_EQ(Calls().Take(), c.calls) << c.m.id;
    if (c.line != nullptr) {
      EXPECT_TRUE(log_.Has(c.line)) << c.m.id << "\n" << log_.Text();
    } else {
      // Checks the common start of the message lines, since these rows have no text of their own
      // to look for.
      EXPECT_FALSE(log_.Has("gui ipc msg : IPC_MSG_ID")) << c.m.id << "\n" << log_.Text();
    }
  }
  // The tap 2113 gives the screen an up event as well, yet sends corvad nothing; that is left to
  // 2008.
  EXPECT_TRUE(ToCorvad().empty()) << "only a touch release goes to corvad";
}

TEST_F(ReceiveTest, ATouchReleaseTellsCorvadBeforeTheScreenSeesIt) {
  // Looks into corvad's queue from inside the mouse event. A message found there was sent before
  // the screen was called, which a check after the handler returned could not tell.
  class Release : public corvistest::Spy<CNotificationScreen> {
   public:
    using Spy::Spy;
    using Spy::Reload;
    void Reload(int, int) override {}
    void onMouseEvent(MOUSE_MESSAGE m) override {
      IPC_MESSAGE got;
      seen = IPCMessageReceive(&got, IPC_QUEUE_CORVAD) > 0 ? got.id : 0;
      Spy::onMouseEvent(m);
    }
    // Stays 0 when the queue was empty at the time of the event.
    uint32_t seen = 0;
  };
  Release* screen = nullptr;
  // Static because the maker is a lambda without captures and could not reach a plain local.
  static Release* made;
  GuiAppSetMaker(0, [](int id, const char*, SDL_Surface*, TTF_Font**) -> CApplicationBase* {
    return made = new Release(id);
  });
  // Screens are built during the init, so the old ones have to go before the new maker is used.
  GuiAppDestroy();
  GuiAppInit();
  screen = made;
  SetAppID(0);
  Calls().Take();
  GuiIpcHandle(Msg(2008, {10, 20, 250}));
  EXPECT_EQ(screen->seen, static_cast<uint32_t>(IPC_MSG_ID_CORVAD_ENTER_MENU_UPDATE));
  EXPECT_EQ(Calls().Take(), (Lines{"0 mouse 212 10 20 250 0 0 0 0 0 0"}));
  EXPECT_TRUE(log_.Has("gui ipc msg : IPC_MSG_ID_CORVIS_MOUSE_UP x:10, y:20, interval:250\n"));
}

TEST_F(ReceiveTest, APayloadShorterThanItsWordsIsNotUsed) {
  // Each length falls short of the words needed: 4 of 8 bytes, 8 of 12, 11 of 12, 7 of 8 and 3 of
  // 4. Cuts inside a word count as missing the whole word.
  for (auto [id, bytes] : {std::pair<uint32_t, size_t>{2006, 4}, {2007, 8}, {2008, 11}, {2113, 7}, {2019, 3}}) {
    log_.Clear();
    GuiIpcHandle(Bytes(id, 1, bytes));
    EXPECT_TRUE(log_.Has("needed. Skip")) << id << log_.Text();
  }
  EXPECT_TRUE(Calls().Take().empty());
  EXPECT_TRUE(ToCorvad().empty());
  // A 2006 accepted in spite of its length would have switched the screen.
  EXPECT_EQ(GetAppID(), 0);
}

TEST_F(ReceiveTest, UserEventsKeepTheWordsNoMessageSets) {
  GuiIpcHandle(Msg(2073, {1, 2, 3, 4, 5}));  // the CO2 values: four words, the fifth cut
  GuiIpcHandle(Msg(2084, {9, 9, 9, 9}));     // sets none
  // A speed-camera alert passes words 2 to 5; the next sets none.
  GuiIpcHandle(Msg(2078, {1, 2, 3, 4, 5}));
  GuiIpcHandle(Msg(2080));
  // The first word, 6, is not passed on; 7 replaces the first event word, and 3 4 5 stay from the
  // alert before.
  GuiIpcHandle(Msg(2079, {6, 7}));
  EXPECT_EQ(Calls().Take(), (Lines{"0 user 241 1 2 3 4", "0 user 227 1 2 3 4", "0 user 245 2 3 4 5",
                                   "0 user 247 2 3 4 5", "0 user 246 7 3 4 5"}));
}

TEST_F(ReceiveTest, PayloadsGoIntoTheKeptRecordsCutToTheirSize) {
  // A recording message copies a prefix of corvad's record.
  GetBlackBoxAppInfo()->memTotal = 77;
  // Only 100 bytes are valid, so byte 99 is the last to change and memTotal, further on, keeps its
  // 77.
  GuiIpcHandle(Bytes(2037, 0x11, 100));
  const uint8_t* app = reinterpret_cast<const uint8_t*>(GetBlackBoxAppInfo());
  EXPECT_EQ(app[99], 0x11);
  EXPECT_EQ(app[100], 0);
  EXPECT_EQ(GetBlackBoxAppInfo()->memTotal, 77);
  // The whole record from 2114, even when more came, and its print.
  GuiIpcHandle(Bytes(2114, 0x22, 900));
  // The log shows the length as received, 900, though the copy ends with the record. The byte 0x22
  // is the quote character, hence a version of four quotes.
  EXPECT_TRUE(log_.Has("[GUI] gui ipc msg : IPC_MSG_ID_CORVIS_APPUPDATE - 900\n[GUI] app version      - \"\"\"\""))
      << log_.Text();
  // 572662306 is 0x22222222, the fill byte four times.
  EXPECT_TRUE(log_.Has("[GUI] app rawRearStatus[2]- 572662306\n"));
  EXPECT_EQ(app[0], 0x22);
  EXPECT_EQ(app[sizeof(CORVAD_INFO) - 1], 0x22);
  // 2118 writes the debug switches and nothing else.
  DEBUG_MODE mode{};
  mode.enable = 1, mode.autoduration = 30, mode.gpsclear = 1;
  IPC_MESSAGE dm = IpcMakeMessage(IPC_QUEUE_CORVIS, 2118, &mode, sizeof mode);
  GuiIpcHandle(dm);
  EXPECT_EQ(std::memcmp(&GetBlackBoxAppInfo()->debugMode, &mode, sizeof mode), 0);
  // A byte outside the debug switches still has the fill of the 2114 before.
  EXPECT_EQ(app[351], 0x22);
  // Player reports fill cormira's record; the play list's own 2103 without
  // data leaves it and still raises its event.
  GuiIpcHandle(Bytes(2096, 0x33, sizeof(CORMIRA_INFO)));
  GuiIpcHandle(Msg(2103));
  const uint8_t* player = reinterpret_cast<const uint8_t*>(GetBlackBoxPlayerInfo());
  EXPECT_EQ(player[0], 0x33);
  EXPECT_EQ(player[sizeof(CORMIRA_INFO) - 1], 0x33);
  GuiIpcHandle(Bytes(2115, 0x44, 300));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetBlackBoxGPSSensitivityInfo())[271], 0x44);
  EXPECT_EQ(app[sizeof(CORVAD_INFO) - 25], 0x22) << "the GPS record is not corvad's";
  // Six messages but four events: some of them update a record without telling the screen.
  EXPECT_EQ(Calls().Take(), (Lines{"0 user 296 0 0 0 0", "0 user 394 0 0 0 0", "0 user 401 0 0 0 0",
                                   "0 user 423 0 0 0 0"}));
  // 2105 prints the player's status after its event.
  log_.Clear();
  GuiIpcHandle(Msg(2105));
  // 858993459 is 0x33333333, left in the record by the 2096 above; the empty 2103 did not clear
  // it.
  EXPECT_TRUE(log_.Has("[GUI] player pipType    - 858993459\n[GUI] player zoomStep   - 858993459\n"))
      << log_.Text();
  GuiIpcHandle(Msg(2117));
  EXPECT_EQ(GetWakeupfromSleep(), 1);
}

TEST_F(ReceiveTest, MessagesThatSwitchTheScreen) {
  struct Case {
    IPC_MESSAGE m;
    // The screen active after the message; the next row starts from it.
    int active;
    Lines calls;
  };
  // The Exit in each row belongs to the screen the row before left active: 2002 moves from 0 to 2,
  // so 2003 exits 2. Calls such as SetStartApp or FileScan go to the new screen before the old one
  // exits, whereas SetSleepMode follows the exit. For 2006, type 13 reloads with 0 in place of the
  // parameter 5, while types 36 and 8 pass theirs on.
  const Case cases[] = {
      {Msg(2006, {13, 5}), 0, {"0 Exit", "0 Reload(13, 0)"}},
      {Msg(2006, {36, 5}), 0, {"0 Exit", "0 Reload(36, 5)"}},
      {Msg(2006, {8, 2}), 0, {"0 Exit", "0 Reload(8, 2)"}},
      {Msg(2002), 2, {"2 SetStartApp(1)", "0 Exit", "2 Reload()"}},
      {Msg(2003), 2, {"2 SetStartApp(-1)", "2 Exit", "2 Reload()"}},
      {Msg(2004), 2, {"2 SetStartApp(7)", "2 Exit", "2 Reload()"}},
      {Msg(2030), 1, {"2 Exit", "1 Reload()"}},
      {Msg(2032), 1, {"1 Exit", "1 Reload()"}},
      {Msg(2033), 1, {"1 Exit", "1 SetSleepMode(1)", "1 Reload()"}},
      {Msg(2052), 1, {"1 Exit", "1 Reload(1)"}},
      {Msg(2092), 4, {"4 FileScan()", "1 Exit", "4 Reload()"}},
      {Msg(2093), 6, {"4 Exit", "6 Reload()"}},
      {Msg(2095), 8, {"6 Exit", "8 Reload()"}},
      {Msg(2005), 7, {"7 Exit", "7 Reload()"}},
  };
  for (const Case& c : cases) {
    GuiIpcHandle(c.m);
    EXPECT_EQ(GetAppID(), c.active) << c.m.id;
    EXPECT_EQ(Calls().Take(), c.calls) << c.m.id;
  }
  EXPECT_TRUE(log_.Has("gui ipc msg : IPC_MSG_ID_CORVIS_NOTIFICATION. type:36, param:5\n"));
  EXPECT_TRUE(log_.Has("gui ipc msg : IPC_MSG_ID_CORVIS_PARK_START_SLEEP(realParkMode:0,recordMode:0)\n"));
  // The factory route points tslib at the default calibration.
  EXPECT_EQ(std::string(std::getenv("TSLIB_CALIBFILE")), board_->Path("/mnt/blackbox/bin/default_pointercal"));
}

TEST_F(ReceiveTest, TheThreadGoesOnAsAfterTheDriveStartWhenNoAnswerComes) {
  // Time stands still until Advance, so the wait cannot run out while the test is still polling.
  bb::timer::testing::ManualClock clock;
  SetAppID(2);
  Calls().Take();
  // Set before the thread starts, since the thread runs on this flag.
  IPCGuiThreadRunFlag() = 1;
  // FBTEST shows no first screen of its own.
  std::thread receive(IPCGuiInterfaceThread, reinterpret_cast<void*>(24));
  GotoRecordingtAppFromTouchCalibration();
  IPCMessageSend(Msg(2084));
  Lines calls;
  // Take empties the list, so the calls are gathered here to keep the full sequence for the final
  // comparison.
  auto seen = [&](const std::string& call) {
    for (const std::string& c : Calls().Take()) calls.push_back(c);
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  // The event shows that the thread is up and handling messages, so screen 2 staying active is not
  // just a late start.
  ASSERT_TRUE(bbtest::Eventually([&] { return seen("2 user 227 0 0 0 0"); }, 10000));
  EXPECT_EQ(GetAppID(), 2) << "the calibration waits for corvad's answer";
  clock.Advance(kGuiDriveStartWaitMs);
  EXPECT_TRUE(bbtest::Eventually([&] { return seen("1 Reload()"); }, 10000));
  // The flag has to drop before the join, or the join would wait on a thread that keeps running.
  IPCGuiThreadRunFlag() = 0;
  receive.join();
  EXPECT_EQ(GetAppID(), 1);
  EXPECT_TRUE(log_.Has("no IPC_MSG_ID_CORVIS_DRIVE_START within 10000 ms of the record start request"));
  EXPECT_EQ(calls, (Lines{"2 user 227 0 0 0 0", "2 Exit", "1 Reload()"}));
}

}  // namespace
