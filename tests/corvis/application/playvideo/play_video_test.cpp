// The playback screen with cormira's answers put on queue 2000 and its
// timers on the manual clock: moving between files, the end of a file,
// winding, stops and their causes, the time-outs, deletions, snapshots, the
// zoom and the channel layouts.
#include "filelist/file_list.h"
#include "ipc/ids_cormira.h"
#include "play_fixture.h"
#include "playlist/play_list.h"
#include "playvideo/play_video.h"

namespace {

using playtest::Request;

// Control bar centres (video, zoom and snapshot rows).
constexpr int kBarY = 288;
constexpr int kPrev = 79, kRew = 132, kPlayPause = 185, kFF = 238, kNext = 291, kChannel = 344, kBack = 397;
constexpr int kZoomUp = 133, kZoomRight = 292, kZoom = 345;
constexpr int kSnapPrev = 182, kSnapNext = 235;
constexpr int kYesX = 126, kYesY = 262;

class PlayVideoTest : public playtest::PlayTest {
 protected:
  CPlayVideo* Video() { return App<CPlayVideo>(GUI_APP_PLAY_VIDEO); }
  // Plays file n of the drive list, answered by cormira unless told not to.
  void Start(int files, int n, bool answer = true, CORMIRA_INFO status = Status(1)) {
    Put(Drive(files));
    EnterPlayList();
    P().currNum = n;
    P().listSelectIndex = 0;
    SetAppID(GUI_APP_PLAY_VIDEO);
    Requests();
    played_.clear();
    if (answer) Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, status);
  }
  static std::string DriveName(int i) { return Drive(i + 1).back(); }
  // The last play request's file, by its number in the drive list (0 none).
  int PlayedFile() {
    Requests();
    for (int i = 0; i < 60; ++i) {
      if (!played_.empty() && played_.back() == DriveName(i)) return i + 1;
    }
    return 0;
  }
  void Stopped() { Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP, Status(0)); }
};

TEST_F(PlayVideoTest, NextAndPreviousStopFirstAndWrapAtTheEnds) {
  Start(5, 5);
  Tap(kNext, kBarY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Stopped();
  EXPECT_EQ(P().currNum, 1);
  EXPECT_EQ(PlayedFile(), 1);
  // Refused until the player answers.
  Tap(kPrev, kBarY);
  EXPECT_TRUE(log_.Has("[Error] Player don't start yet. Wait play(3)\n"));
  EXPECT_EQ(RequestIds(), std::vector<int>{});
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Tap(kPrev, kBarY);
  Stopped();
  EXPECT_EQ(PlayedFile(), 5);
}

TEST_F(PlayVideoTest, TheEndOfAFilePlaysTheNextAndOfTheLastLeavesToTheList) {
  Start(3, 2);
  Player(IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE, Status(0));
  EXPECT_EQ(PlayedFile(), 3);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Player(IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE, Status(0));
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  EXPECT_EQ(std::make_pair(P().currNum, P().listSelectIndex), std::make_pair(1, 2)) << "the file just played";
}

TEST_F(PlayVideoTest, WindingTogglesAndAResumeAtSpeedTenWindsBackToOne) {
  Start(3, 1);
  const std::pair<int, int> presses[] = {{kFF, 10}, {kFF, 1}, {kRew, -10}, {kRew, 1}, {kFF, 10}, {kRew, 1}, {kFF, 10}};
  std::vector<Request> expected;
  for (auto [x, speed] : presses) {
    Tap(x, kBarY);
    expected.push_back({x == kFF ? GUI_MSG_ID_UI_PLAYER_FF : GUI_MSG_ID_UI_PLAYER_REW, speed, 0});
  }
  EXPECT_EQ(Requests(), expected);
  Tap(kPlayPause, kBarY);
  EXPECT_EQ(Requests(), (std::vector<Request>{{GUI_MSG_ID_UI_PLAYER_PAUSE, 0, 0}}));
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED, Status(2));
  Tap(kPlayPause, kBarY);
  EXPECT_EQ(Requests(), (std::vector<Request>{{GUI_MSG_ID_UI_PLAYER_FF, 1, 0}}));
  EXPECT_EQ(std::make_pair(P().playStatus, P().playSpeed), std::make_pair(1, 1));
  // Only a paused video resumes.
  Video()->Resume();
  EXPECT_TRUE(log_.Has("[Error] Resume error. Not paused\n"));
  Tap(kPlayPause, kBarY);
  Tap(kPlayPause, kBarY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_PAUSE, GUI_MSG_ID_UI_PLAYER_RESUME}));
}

TEST_F(PlayVideoTest, AStopWhileOneIsPendingIsRefusedAndThePendingCauseDecides) {
  Start(4, 2);
  Tap(kNext, kBarY);
  Video()->OnButton(2104);
  EXPECT_TRUE(log_.Has("[Error] Already Stop is requested(2). New request is cancel.\n"));
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Tap(kNext, kBarY);
  EXPECT_TRUE(log_.Has("Stop requested now. Protect Ui Update.\n"));
  Player(IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE, Status(0));  // the end came first
  EXPECT_EQ(PlayedFile(), 3);
  EXPECT_FALSE(Video()->IsStopRequest());

  // Back while stopped with another stop pending: the stop report leaves.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(0));
  Video()->OnButton(2110);
  Video()->OnButton(2103);
  EXPECT_TRUE(log_.Has("wait stop.(stop cause will be chaned for exit).\n"));
  Stopped();
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  // Back while playing asks for a stop first.
  P().currNum = 1;
  SetAppID(GUI_APP_PLAY_VIDEO);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Requests();
  Tap(kBack, kBarY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_VIDEO);
  Stopped();
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  // A stop left pending when corvad's go-to-play switches the screen away
  // does not refuse the stops of the next playback.
  P().currNum = 1;
  SetAppID(GUI_APP_PLAY_VIDEO);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Tap(kNext, kBarY);
  Send(IPC_MSG_ID_CORVIS_GOTO_PLAY);
  P().currNum = 1;
  SetAppID(GUI_APP_PLAY_VIDEO);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Requests();
  Tap(kNext, kBarY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
}

TEST_F(PlayVideoTest, ASilentPlayerIsStoppedAndTheScreenMovesOn) {
  // No answer to the play request: stopped after 15 s, and when that stop
  // is not answered either, 5 s later the next file plays.
  Start(3, 1, false);
  Advance(14999);
  EXPECT_EQ(RequestIds(), std::vector<int>{});
  Advance(1);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Advance(5000);
  EXPECT_EQ(PlayedFile(), 2);
  // Progress reports keep it going; 4 s without one stops it.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  for (int s = 0; s < 3; ++s) {
    Advance(3000);
    Player(IPC_MSG_ID_CORVIS_PLAYER_UPDATE, Status(1));
  }
  EXPECT_EQ(RequestIds(), std::vector<int>{});
  Advance(4000);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Stopped();
  EXPECT_EQ(PlayedFile(), 3);
  // On the last file a silent player leaves to the list.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  Advance(4000);
  Stopped();
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  EXPECT_FALSE(log_.Has("GUI_TIMER_ID_PLAY_POPUP"));
}

TEST_F(PlayVideoTest, APlayerErrorMovesInThePlayingDirection) {
  Start(3, 2);
  Tap(kRew, kBarY);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR, Status(0));
  EXPECT_EQ(PlayedFile(), 1) << "rewinding: the previous file";
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR, Status(0));
  EXPECT_EQ(PlayedFile(), 2);
  // 386 stops the player straight on its queue.
  Send(IPC_MSG_ID_CORVIS_EXIT_PLAY);
  IPC_MESSAGE m;
  ASSERT_GT(IPCMessageReceive(&m, IPC_QUEUE_CORMIRA), 0);
  EXPECT_EQ(m.id, static_cast<uint32_t>(IPC_MSG_ID_CORMIRA_STOP));
}

TEST_F(PlayVideoTest, ADeleteMovesOnToTheFileThatTookItsPlaceOrPlaysAFileThatStays) {
  Start(5, 3);
  Video()->OnButton(2114);  // from the "more" menu, a placeholder in this edition
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_PAUSE}));
  Tap(kYesX, kYesY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Stopped();
  EXPECT_FALSE(Exists(DriveName(2)));
  EXPECT_EQ(P().totalNum, 4);
  EXPECT_EQ(P().currNum, 3);
  EXPECT_EQ(PlayedFile(), 4) << "the file that became number 3";

  // A file the card will not remove stays listed and plays again.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  std::filesystem::remove(board().Path(DriveName(3)));
  Put({DriveName(3) + "/held"});
  Video()->OnButton(2114);
  Tap(kYesX, kYesY);
  Stopped();
  EXPECT_TRUE(log_.Has("[Error] DeleteVideo. delete error\n"));
  EXPECT_EQ(std::make_pair(P().totalNum, P().currNum), std::make_pair(4, 3));
  EXPECT_EQ(PlayedFile(), 4);
  EXPECT_EQ(GetPlayListTotalNum(), 4);

  // Deleting the last file of the list leaves to the list.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1));
  P().currNum = 4;
  Video()->OnButton(2114);
  Video()->OnButton(402);
  Stopped();
  EXPECT_FALSE(Exists(DriveName(4)));
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  EXPECT_EQ(P().totalNum, 3);
}

TEST_F(PlayVideoTest, ZoomOnAFullHdChannel) {
  Start(1, 1);
  Video()->OnButton(2112);  // into zoom mode at 1:1 (from the "more" menu)
  Tap(kZoom, kBarY);
  Tap(kZoom, kBarY);
  Tap(kZoom, kBarY);
  for (int i = 0; i < 3; ++i) Video()->OnButton(2121);
  Requests();
  auto words = [](const CORMIRA_ZOOM& z) { return std::vector<int>{z.zoomStep, z.x, z.y, z.sw, z.sh, z.dw, z.dh}; };
  std::vector<std::vector<int>> got;
  for (const CORMIRA_ZOOM& z : zooms_) got.push_back(words(z));
  const std::vector<int> full = {0, 0, 0, 1920, 1080, 1920, 1080}, one = {1, 360, 190, 1920, 1080, 1200, 700},
                         two = {2, 720, 380, 1920, 1080, 1920, 1080};
  EXPECT_EQ(got, (std::vector<std::vector<int>>{full, one, two, full, two, one, full}));
  EXPECT_EQ(zooms_.back().lw, 480);

  // Panning at step 2: right stops at the edge, up from 20 reaches 0.
  Video()->ZoomStep(2);
  for (int i = 0; i < 20; ++i) Tap(kZoomRight, kBarY);
  EXPECT_EQ(P().zoom.x, 1440);
  P().zoom.y = 20;
  Requests();
  zooms_.clear();
  Tap(kZoomUp, kBarY);
  Tap(kZoomUp, kBarY);
  Requests();
  ASSERT_EQ(zooms_.size(), 1u) << "the second is refused";
  EXPECT_EQ(zooms_[0].y, 0);
  Video()->OnButton(2117);
  EXPECT_EQ(Video()->IsZoom(), 0);
}

TEST_F(PlayVideoTest, ZoomTakesChannelZeroForTypesWithoutAChannelAndNotASmallOne) {
  Start(1, 1, true, Status(1, 2, 1280, 720));
  P().chWidth[1] = 640, P().chHeight[1] = 240;
  P().pipType = 11;
  Video()->ZoomStep(1);
  P().pipType = 3;  // the second channel, smaller than the screen
  Video()->ZoomStep(1);
  Video()->ZoomModeEnter(2);
  Requests();
  ASSERT_EQ(zooms_.size(), 1u);
  EXPECT_EQ(std::vector<int>({zooms_[0].x, zooms_[0].y, zooms_[0].dw, zooms_[0].dh}),
            std::vector<int>({200, 100, 880, 520}));
  EXPECT_EQ(log_.Count("[Error] ZoomStep size error. step:"), 2u);
}

TEST_F(PlayVideoTest, TheChannelButtonCyclesTheLayoutsOfTheRecording) {
  const std::pair<int, std::vector<int>> recordings[] = {
      {2, {3, 2, 3}}, {3, {3, 7, 2}}, {4, {3, 7, 10, 2}}, {1, {}}};
  for (const auto& [channels, layouts] : recordings) {
    SCOPED_TRACE(channels);
    Start(1, 1, true, Status(1, channels));
    std::vector<Request> expected;
    for (int layout : layouts) {
      Tap(kChannel, kBarY);
      expected.push_back({GUI_MSG_ID_UI_PLAYER_PIP_TYPE, layout, 0});
    }
    if (layouts.empty()) Tap(kChannel, kBarY);
    EXPECT_EQ(Requests(), expected);
  }
  EXPECT_TRUE(log_.Has("[Error] PIPTypeChange error. channel is not 2(1)\n"));
}

TEST_F(PlayVideoTest, SnapshotsStepWithTheirOwnCauses) {
  Put({"/mnt/mmc/INF/20240501_090000_INF_1.avi"});
  EnterPlayList();
  // The scan never lists a snapshot: they are put into the list here.
  for (const char* name : {"20240501_100000_JPG_F.jpg", "20240501_100100_JPG_R.jpg"}) {
    FILELIST_ITEM item;
    ASSERT_EQ(FileListMakeItem(10, name, &item), 1);
    ASSERT_EQ(FileListInsert(item), 1);
  }
  App<CPlayList>(GUI_APP_PLAY_LIST)->OnButton(2031);
  ASSERT_EQ(P().totalNum, 2);
  P().currNum = 1;
  SetAppID(GUI_APP_PLAY_VIDEO);
  SYSTEM_MESSAGE m;
  std::vector<int> types;
  while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI) > 0) {
    if (m.id == GUI_MSG_ID_UI_PLAYER_PLAY) types.push_back(static_cast<CORMIRA_INFO*>(m.payload)->playFileType);
    bbMemFree(m.payload);
  }
  EXPECT_EQ(types, std::vector<int>{1});
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1, 1));
  Tap(kSnapNext, kBarY);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Stopped();
  EXPECT_EQ(P().currNum, 2);
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1, 1));
  Tap(kSnapPrev, kBarY);
  Stopped();
  EXPECT_EQ(P().currNum, 1);
  // A minute on one snapshot leaves to the list.
  Player(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Status(1, 1));
  Requests();
  Advance(60000);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_STOP}));
  Stopped();
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
}

}  // namespace
