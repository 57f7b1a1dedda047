// What the play screens' tests add to the screens' fixture: the real play
// screens in slots 3 to 5 and spies in all others, the recorded-file list
// and recordings on the card, the play requests' paths and zoom words, and
// cormira's answers put on queue 2000.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builders/gui_player.h"
#include "filelist/file_list.h"
#include "ipc/ids_corvis.h"
#include "playfolder/play_folder_menu.h"
#include "playlist/play_list.h"
#include "playvideo/play_video.h"
#include "records/cormira.h"
#include "screen_fixture.h"

namespace playtest {

using screentest::Request;

class PlayTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    for (const char* v : {"BB_DEBUG_PLAYLIST", "BB_DEBUG_PLAYVIDEO", "BB_DEBUG_PLAYFOLDERMENU"}) ::setenv(v, "1", 1);
    GuiPlayerInit();
    FileListInit();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    FileListDeinit();
  }
  void InstallScreens() override {
    GuiAppSetMaker(GUI_APP_PLAY_FOLDER_MENU, MakePlayFolderMenuApp);
    GuiAppSetMaker(GUI_APP_PLAY_LIST, MakePlayListApp);
    GuiAppSetMaker(GUI_APP_PLAY_VIDEO, MakePlayVideoApp);
  }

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

  // The requests posted since the last call; the paths of the play
  // requests and the zoom words go to played_ and zooms_.
  std::vector<Request> Requests() {
    std::vector<Request> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI) > 0) {
      out.push_back({m.id, m.param1, 0});
      if (m.payload != nullptr && m.id == GUI_MSG_ID_UI_PLAYER_PLAY) {
        played_.push_back(static_cast<CORMIRA_INFO*>(m.payload)->filePath[0]);
      }
      if (m.payload != nullptr && m.id == GUI_MSG_ID_UI_PLAYER_ZOOM) {
        zooms_.push_back(*static_cast<CORMIRA_ZOOM*>(m.payload));
      }
      bbMemFree(m.payload);
    }
    return out;
  }
  std::vector<int> RequestIds() {
    std::vector<int> ids;
    for (const Request& r : Requests()) ids.push_back(r.id);
    return ids;
  }

  using ScreenTest::Send;
  static void Send(uint32_t id, const void* payload, size_t length) {
    GuiIpcHandle(IpcMakeMessage(IPC_QUEUE_CORVIS, id, payload, length));
  }
  // What corvis sent its own queue, handed to the screen one at a time;
  // how many.
  static int Pump(int atMost = 100) {
    int n = 0;
    IPC_MESSAGE m;
    while (n < atMost && IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) {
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

  std::vector<std::string> played_;
  std::vector<CORMIRA_ZOOM> zooms_;
};

}  // namespace playtest
