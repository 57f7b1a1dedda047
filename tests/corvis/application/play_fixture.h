// What the play screens' tests share: a board with a mounted card and the
// display set up, the real play screens in slots 3 to 5 and spies in the
// others, the settings at their defaults, the recorded-file list, the
// timers on a manual clock whose expiries reach the active screen, the
// requests the screens post, and cormira's answers put on queue 2000.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "builders/gui_player.h"
#include "corvis_test.h"
#include "filelist/file_list.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_receive.h"
#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "playfolder/play_folder_menu.h"
#include "playlist/play_list.h"
#include "playvideo/play_video.h"
#include "records/cormira.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "spy_screens.h"
#include "support/log_capture.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace playtest {

// A request as the request thread takes it.
struct Request {
  int id, p1;
  bool operator==(const Request& o) const { return id == o.id && p1 == o.p1; }
};
inline void PrintTo(const Request& r, std::ostream* os) { *os << "{" << r.id << ", " << r.p1 << "}"; }

class PlayTest : public corvistest::DisplayTest {
 protected:
  bb::sim::BoardOptions Options() const override {
    bb::sim::BoardOptions o;
    o.cardMounted = true;
    return o;
  }
  void SetUp() override {
    for (const char* v : {"BB_DEBUG_PLAYLIST", "BB_DEBUG_PLAYVIDEO", "BB_DEBUG_PLAYFOLDERMENU"}) ::setenv(v, "1", 1);
    DisplayTest::SetUp();
    SettingSetDebeg(0, "KT-71A", "test");
    MakeDefaultSetting();
    GuiRecordsClear();
    GuiPlayerInit();
    IPCMessageInit(0, "play-test");
    clock_ = std::make_unique<bb::timer::testing::ManualClock>();
    ASSERT_EQ(TimerInit("Gui", kGuiTimerCount, Expire), 1);
    GuiAppDestroy();
    for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, corvistest::MakeSpy);
    GuiAppSetMaker(GUI_APP_PLAY_FOLDER_MENU, MakePlayFolderMenuApp);
    GuiAppSetMaker(GUI_APP_PLAY_LIST, MakePlayListApp);
    GuiAppSetMaker(GUI_APP_PLAY_VIDEO, MakePlayVideoApp);
    FileListInit();
    GuiAppInit();
    GuiIpcReset();
    corvistest::Calls().Take();
    SystemMessageClear(0);
  }
  void TearDown() override {
    GuiAppDestroy();
    for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, nullptr);
    FileListDeinit();
    TimerDestroy();
    clock_.reset();
    SystemMessageClear(0);
    DisplayTest::TearDown();
  }

  static void Expire(int id) {
    if (CApplicationBase* app = GuiAppGet(GetAppID())) app->onTimerEvent(TIMER_MESSAGE{id});
  }
  void Advance(uint64_t ms) { clock_->Advance(ms); }

  // Empty recordings at device paths.
  void Put(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      const std::string host = board().Path(path);
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream{host};
    }
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(board().Path(path)); }
  // n drive recordings a minute apart, the first at 10:00.
  static std::vector<std::string> Drive(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      char p[64];
      std::snprintf(p, sizeof p, "/mnt/mmc/INF/20240501_%02d%02d00_INF_1.avi", 10 + i / 60, i % 60);
      out.push_back(p);
    }
    return out;
  }
  // The play list entered as the PLAY start mode enters it.
  static void EnterPlayList() {
    PlayerFileScan(0);
    SetAppID(GUI_APP_PLAY_LIST);
  }

  // The requests posted since the last call (with the play request's path).
  std::vector<Request> Requests() {
    std::vector<Request> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI) > 0) {
      out.push_back({m.id, m.param1});
      if (m.id == GUI_MSG_ID_UI_PLAYER_PLAY && m.payload != nullptr) {
        played_.push_back(static_cast<CORMIRA_INFO*>(m.payload)->filePath[0]);
      }
      if (m.id == GUI_MSG_ID_UI_PLAYER_ZOOM && m.payload != nullptr) zooms_.push_back(*static_cast<CORMIRA_ZOOM*>(m.payload));
      bbMemFree(m.payload);
    }
    return out;
  }
  std::vector<int> RequestIds() {
    std::vector<int> ids;
    for (const Request& r : Requests()) ids.push_back(r.id);
    return ids;
  }

  static void Send(uint32_t id, const void* payload = nullptr, size_t length = 0) {
    GuiIpcHandle(IpcMakeMessage(IPC_QUEUE_CORVIS, id, payload, length));
  }
  // A tap (press and release) at a point of the screen.
  static void Tap(int x, int y) {
    const int32_t xy[] = {x, y};
    Send(IPC_MSG_ID_CORVIS_MOUSE_CLICK, xy, sizeof xy);
  }
  // What corvis sent its own queue, handed to the screen one at a time;
  // how many.
  static int Pump(int at_most = 100) {
    int n = 0;
    IPC_MESSAGE m;
    while (n < at_most && IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) {
      GuiIpcHandle(m);
      ++n;
    }
    return n;
  }
  // A report of cormira with its status record.
  static void Player(uint32_t id, CORMIRA_INFO status) { Send(id, &status, sizeof status); }
  static CORMIRA_INFO Status(int playStatus, int channels = 2, int width = 1920, int height = 1080) {
    CORMIRA_INFO s{};
    s.playStatus = playStatus;
    s.playSpeed = 1;
    s.totalTime = 60000;
    s.chNum = channels;
    for (int c = 0; c < channels && c < 4; ++c) s.chWidth[c] = width, s.chHeight[c] = height;
    s.pipPos = 1;
    s.pipType = 2;
    s.zoom = CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 480, 320};
    return s;
  }

  GUI_PLAYER& P() { return *GetGuiPlayer(); }
  template <class Screen>
  static Screen* App(int id) {
    return dynamic_cast<Screen*>(GuiAppGet(id));
  }

  std::unique_ptr<bb::timer::testing::ManualClock> clock_;
  bbtest::LogCapture log_;
  std::vector<std::string> played_;  // the paths of the play requests
  std::vector<CORMIRA_ZOOM> zooms_;
};

}  // namespace playtest
