/*
 * Runs the playback screen for videos and snapshots: it asks the player to start, pause, change
 * speed and stop, and shows what the player reports. Requests go out as messages and the answers
 * come back later through onUserEvent, which reads their figures from the status block and copies
 * them into the GUI_PLAYER record. Moving to another file, deleting one and going back to the list
 * normally stop the player first: the wish is kept as a number in stopCause_, and StopDone carries
 * it out once the player has stopped, ended or failed. Timers stand in for answers that do not
 * come, so a silent player cannot hold the screen for good.
 */
#include "playvideo/play_video.h"

#include <cstring>

#include "builders/builder_kit.h"
#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "display/gui_types.h"
#include "filelist/file_list.h"
#include "ipc/gui_request.h"
#include "ipc/gui_senders.h"
#include "ipc/ids_cormira.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"
#include "window/window_records.h"

namespace {

namespace kit = corvis::builders;

// Delays of the timers in order: back to the list when idle, hiding the controls, no answer to a
// play request, no answer to a stop, and no sign of life during playback. The last one is started
// afresh by each player update, so updates must come more often than every 4000 ms.
constexpr int kExitMs = 60000, kInfoMs = 10000, kStartMs = 15000, kStopMs = 5000, kBeatMs = 4000;
constexpr UI_RECT kMoreArea = {420, 180, 60, 90};

// Doubles as the list of accepted buttons: OnButton refuses an id that gets nullptr here. A new
// button therefore needs an entry in this table as well as a case in OnButton.
const char* ButtonName(int id) {
  static constexpr struct {
    int id;
    const char* name;
  } kNames[] = {
      {2101, "PLAY_VIDEO_ID_BG"},          {2103, "PLAY_VIDEO_ID_BACK"},
      {2104, "PLAY_VIDEO_ID_PREV"},        {2105, "PLAY_VIDEO_ID_REW(Up)"},
      {2106, "PLAY_VIDEO_ID_PLAY"},        {2107, "PLAY_VIDEO_ID_PAUSE"},
      {2109, "PLAY_VIDEO_ID_FF(Up)"},      {2110, "PLAY_VIDEO_ID_NEXT"},
      {2111, "PLAY_VIDEO_ID_CH"},          {2112, "PLAY_VIDEO_ID_GOTO_ZOOM"},
      {2113, "PLAY_VIDEO_ID_GOTO_ZOOM_ORIGINAL"}, {2114, "PLAY_VIDEO_ID_DELETE"},
      {2115, "PLAY_VIDEO_ID_MORE"},
      {2117, "PLAY_VIDEO_ID_ZOOM_BG"},     {2118, "PLAY_VIDEO_ID_ZOOM"},
      {2119, "PLAY_VIDEO_ID_ZOOM_INIT"},   {2120, "PLAY_VIDEO_ID_ZOOM_IN"},
      {2121, "PLAY_VIDEO_ID_ZOOM_OUT"},    {2122, "PLAY_VIDEO_ID_ZOOM_DOWN"},
      {2123, "PLAY_VIDEO_ID_ZOOM_UP"},     {2124, "PLAY_VIDEO_ID_ZOOM_LEFT"},
      {2125, "PLAY_VIDEO_ID_ZOOM_RIGHT"},  {2127, "PLAY_VIDEO_ID_ZOOM_CAPTURE"},
      {2201, "PLAY_SNAPSHOT_ID_BACK"},     {2202, "PLAY_SNAPSHOT_ID_PREV"},
      {2203, "PLAY_SNAPSHOT_ID_NEXT"},     {2204, "PLAY_SNAPSHOT_ID_DELETE"},
      {2205, "PLAY_SNAPSHOT_ID_GOTO_ZOOM"}, {2206, "PLAY_SNAPSHOT_ID_ZOOM"},
      {2207, "PLAY_SNAPSHOT_ID_ZOOM_INIT"}, {2208, "PLAY_SNAPSHOT_ID_ZOOM_IN"},
      {2209, "PLAY_SNAPSHOT_ID_ZOOM_OUT"}, {2210, "PLAY_SNAPSHOT_ID_ZOOM_DOWN"},
      {2211, "PLAY_SNAPSHOT_ID_ZOOM_UP"},  {2212, "PLAY_SNAPSHOT_ID_ZOOM_LEFT"},
      {2213, "PLAY_SNAPSHOT_ID_ZOOM_RIGHT"}, {402, "DELETE_POPUP_ID_YES"},
      {403, "DELETE_POPUP_ID_NO"},
  };
  for (const auto& n : kNames) {
    if (n.id == id) return n.name;
  }
  return nullptr;
}

// Stops the three timers that watch the player. The idle exit timer and the timer that hides the
// controls keep running.
void KillPlayTimers() {
  KillTimer(GUI_TIMER_ID_PLAY_START_ERROR);
  KillTimer(GUI_TIMER_ID_PLAY_STOP_ERROR);
  KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
}

// File numbers run from 1 to total and go round at both ends: with 5 files, 6 becomes 1 and 0
// becomes 5.
int Wrap(int n, int total) { return n > total ? 1 : n < 1 ? total : n; }

}  // namespace

CPlayVideo::CPlayVideo(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_PLAYVIDEO", surface, fonts, false), player_(GetGuiPlayer()) {}

CPlayVideo::~CPlayVideo() { Destroy(); }

void CPlayVideo::Reset(void* surface, void** fonts) {
  AppScreen::Reset(surface, fonts);
  // The popup was built on the earlier surface and fonts, so it must not outlive them.
  more_.reset();
}

void CPlayVideo::DropWindows() {
  window_.reset();
  more_.reset();
}

void CPlayVideo::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  // Counts through the ids, so it relies on the play timers being numbered in one unbroken run
  // from the exit timer to the heart beat timer.
  for (int t = GUI_TIMER_ID_PLAY_EXIT; t <= GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR; ++t) KillTimer(t);
  DropWindows();
}

void CPlayVideo::Reload() {
  player_ = GetGuiPlayer();
  // Every player answer is read through this pointer, so it has to be set before the first request
  // goes out.
  status_ = GetBlackBoxPlayerInfo();
  GUI_PLAYER& p = *player_;
  p.pipPos = GetPIPPosValue();
  p.pipType = 2;
  zoomMode_ = 0;
  moreShown_ = false;
  // A stop left pending by an earlier stay would refuse every stop now.
  stopCause_ = 0;
  p.zoom = CORMIRA_ZOOM{0, 2, 0, 0, kAppScreenW, kAppScreenH, kAppScreenW, kAppScreenH, kAppScreenW,
                        kAppScreenH};
  p.playStatus = 1;
  p.playSpeed = 1;
  p.totalTime = 0;
  p.currTime = 0;
  p.playerReady = 0;
  // Has to come before Play, which starts the start time-out that this call would otherwise kill.
  KillPlayTimers();
  Play(true);
  // A snapshot has no end of its own, so the idle timer takes the user back to the list after a
  // minute. A video gets that timer only while it is not playing.
  if (Snapshot()) {
    StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
  } else {
    KillTimer(GUI_TIMER_ID_PLAY_EXIT);
  }
  PlayVideoOn();
  exited_ = false;
}

// Loads path, time and type of file currNum from the list into the shared record. The path buffer
// is zeroed first so that no tail of a longer, earlier path is left behind.
void CPlayVideo::GetPlayFileName() {
  GUI_PLAYER& p = *player_;
  std::memset(p.filePath, 0, sizeof p.filePath);
  GetPlayListFilePath(p.currNum, p.filePath);
  GetPlayListTM(p.currNum, &p.playTm);
  GetPlayListType(p.currNum, &p.playFileType);
}

// Sends the request for file currNum with the speed, picture layout and zoom now in GUI_PLAYER, so
// callers must set those first. The parameter first changes just one thing, the playStatus in the
// request: -1 on entering the screen, 0 afterwards.
void CPlayVideo::Play(bool first) {
  GUI_PLAYER& p = *player_;
  GetPlayFileName();
  CORMIRA_INFO info;
  std::memset(&info, 0, sizeof info);
  const size_t length = ::strnlen(p.filePath, sizeof p.filePath);
  // A path the request cannot hold whole is not sent cut short: it would
  // name another file. The start time-out then moves on.
  const bool fits = length < sizeof info.filePath[0];
  // The length must be strictly smaller than the field: info was zeroed, so the byte after the
  // path ends the string.
  if (fits) {
    std::memcpy(info.filePath[0], p.filePath, length);
  } else {
    AppDebug(-1, "[Error] Play. path of %zu bytes refused:%s\n", length, p.filePath);
  }
  info.playFileType = Snapshot() ? 1 : 0;
  info.playStatus = first ? -1 : 0;
  info.playSpeed = p.playSpeed;
  info.pipPos = p.pipPos;
  info.pipType = p.pipType;
  info.zoom = p.zoom;
  AppDebug(0, "Play:%s, Type:%d, playSpeed:%d, zoomStep:%d, pipPos:%d, pipType:%d, m_guiPlayer->playChNum:%d\n",
           p.filePath, info.playFileType, p.playSpeed, p.zoom.zoomStep, p.pipPos, p.pipType, p.playChNum);
  // Started even when no request is sent, because this time-out is what gets the screen past a
  // refused path. The stop and heart beat timers belong to the previous file and are ended.
  StartTimer(GUI_TIMER_ID_PLAY_START_ERROR, kStartMs);
  KillTimer(GUI_TIMER_ID_PLAY_STOP_ERROR);
  KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
  AppDebug(0, "%s ------> Play Request.\n", m_name);
  if (fits) GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, info);
  // Set ahead of the player's answer. Code that needs the earlier status has to read it before
  // calling Play.
  p.playStatus = 1;
}

// ---- windows ----

void CPlayVideo::PlayVideoOn() {
  PlayVideoPrepare();
  RedrawAll();
}

// Builds the control window without drawing it. The layout number is zoomMode_, raised by 2 for a
// snapshot: with zoomMode_ 0 a video gets 0 and a snapshot gets 2.
void CPlayVideo::PlayVideoPrepare() {
  window_.reset(GuiComCreatePlayVideoWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH,
                                         zoomMode_ + (Snapshot() ? 2 : 0), player_->zoom.zoomStep));
  StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, kInfoMs);
  infoShown_ = true;
  deletePopup_ = false;
}

// Hides the controls but keeps window_; infoShown_ alone decides whether touches reach it. With
// keepVideo 0, or before the player is ready, the screen is filled instead of made transparent,
// since there is no picture to let through.
void CPlayVideo::PlayVideoOff(int keepVideo) {
  AppDebug(1, "PlayVideoOff\n");
  moreShown_ = false;
  more_.reset();
  // Over a playing video the screen turns transparent.
  if (keepVideo > 0 && player_->playerReady != 0) {
    kit::Clear(surface_, 0, 0, kAppScreenW, kAppScreenH);
  } else {
    kit::Fill(surface_, 0, 0, kAppScreenW, kAppScreenH, 1);
  }
  kit::Push(surface_, 0, 0, kAppScreenW, kAppScreenH);
  KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
  infoShown_ = false;
}

void CPlayVideo::PlayVideoUpdate() { RedrawAll(); }

void CPlayVideo::PlayVideoMoreOn() {
  const UI_RECT& a = kMoreArea;
  more_.reset(GuiComCreatePlayVideoMoreWnd(surface_, fonts_, a.x, a.y, a.width, a.height));
  more_->DrawAll(0);
  more_->Update();
  moreShown_ = true;
}

void CPlayVideo::PlayVideoMoreOff() {
  moreShown_ = false;
  more_.reset();
  const UI_RECT& a = kMoreArea;
  // A surface of 3 bytes per pixel has no room for an alpha channel, so the popup's area cannot be
  // made transparent and is painted with a fill colour instead. A null surface takes the other
  // branch.
  if (surface_ != nullptr && surface_->format->BytesPerPixel == 3) {
    kit::Fill(surface_, a.x, a.y, a.width, a.height, 13);
  } else {
    kit::Clear(surface_, a.x, a.y, a.width, a.height);
  }
  kit::Push(surface_, a.x, a.y, a.width, a.height);
}

bool CPlayVideo::IsMoreArea(int x, int y) const {
  const UI_RECT& a = kMoreArea;
  // Both edges count as inside: x from 420 to 480 and y from 180 to 270.
  return x >= a.x && x <= a.x + a.width && y >= a.y && y <= a.y + a.height;
}

// Replaces the controls by the delete question. infoShown_ is set so that touches are passed to
// the new window, and the running countdown is stopped so that it does not take the question away.
// deletePopup_ makes onMouseEvent ignore a release beside the buttons.
void CPlayVideo::DeletePopupOn() {
  moreShown_ = false;
  deletePopup_ = true;
  infoShown_ = true;
  KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
  DropWindows();
  Show(GuiComCreateFileDeleteConfirmWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH));
}

void CPlayVideo::DeleteWait() {
  Show(GuiComCreateFileDeleteWaitWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH));
}

void CPlayVideo::RefreshPlayInfo() {
  Redraw(GUI_COMPONENT_STRING, kPlayTimeText);
  Redraw(GUI_COMPONENT_IMAGE, kPlayProgress);
}

void CPlayVideo::UpdatePlayTime() {
  if (infoShown_) RefreshPlayInfo();
}

// ---- playback controls ----

void CPlayVideo::Pause() {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] Pause error. wait player resoponse.\n");
  if (p.playStatus != 1) return AppDebug(-1, "[Error] Pause error. Not palyed\n");
  p.playStatus = 2;
  StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
  StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, kBeatMs);
  AppDebug(0, "%s ------> Pause Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_PLAYER_PAUSE);
  Redraw(GUI_COMPONENT_IMAGE, kPlayPlayPause);
}

void CPlayVideo::Resume() {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] Resume error. wait player resoponse.\n");
  if (p.playStatus != 2) return AppDebug(-1, "[Error] Resume error. Not paused\n");
  p.playStatus = 1;
  KillTimer(GUI_TIMER_ID_PLAY_EXIT);
  StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, kBeatMs);
  // After a pause at another speed, playback goes on at normal speed: a playSpeed of 10 is set to
  // 1 and sent as a speed command, which takes the place of the resume command.
  if (p.playSpeed == 1) {
    AppDebug(0, "%s ------> Resume Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_PLAYER_RESUME);
  } else {
    AppDebug(0, "%s ------> Resume Request. Speed is not 1x. Force set 1. run FF command.\n", m_name);
    p.playSpeed = 1;
    GuiParamCommand(GUI_MSG_ID_UI_PLAYER_FF, 1);
  }
  Redraw(GUI_COMPONENT_IMAGE, kPlayPlayPause);
}

void CPlayVideo::FFVideo(int) {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] FF error. wait player resoponse.\n");
  if (p.playStatus == 0) return AppDebug(-1, "[Error] FF error. video is stopped.\n");
  // Toggles between normal and fast: 1 becomes 10, while 10 and also -10 become 1. Pressing it
  // during a rewind therefore first brings back normal speed. RewVideo mirrors this with -10.
  p.playSpeed = p.playSpeed == 1 ? 10 : 1;
  AppDebug(0, "%s ------> FF %d Request.\n", m_name, p.playSpeed);
  GuiParamCommand(GUI_MSG_ID_UI_PLAYER_FF, p.playSpeed);
}

void CPlayVideo::RewVideo(int) {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] REW error. wait player resoponse.\n");
  if (p.playStatus == 0) return AppDebug(-1, "[Error] REW error. video is stopped.\n");
  p.playSpeed = p.playSpeed == 1 ? -10 : 1;
  AppDebug(0, "%s ------> REW %d Request.\n", m_name, p.playSpeed);
  GuiParamCommand(GUI_MSG_ID_UI_PLAYER_REW, p.playSpeed);
}

void CPlayVideo::SeeKVideo(int position) {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] Seek error. wait player resoponse.\n");
  if (p.playStatus == 0) return AppDebug(-1, "[Error] Seek error. video is stopped.\n");
  AppDebug(0, "%s ------> SEEK %d Request.\n", m_name, position);
  GuiParamCommand(GUI_MSG_ID_UI_PLAYER_SEEK, position);
}

// ---- stops and moves between files ----

int CPlayVideo::StopVideo(int cause) {
  if (stopCause_ != 0) {
    AppDebug(-1, "[Error] Already Stop is requested(%d). New request is cancel.\n", stopCause_);
    return 0;
  }
  if (player_->playerReady == 0) {
    AppDebug(-1, "[Error] Player don't start yet. Wait play(%d)\n", cause);
    return 0;
  }
  return RequestStop(cause);
}

// Returns 1 when the request went out and 0 when another stop is still pending; the first cause is
// kept. The cause stays set until StopDone clears it, and the stop time-out covers a player that
// does not report back.
int CPlayVideo::RequestStop(int cause) {
  if (stopCause_ != 0) {
    AppDebug(-1, "[Error] Already Stop is requested(%d). New request is cancel.\n", stopCause_);
    return 0;
  }
  stopCause_ = cause;
  StartTimer(GUI_TIMER_ID_PLAY_STOP_ERROR, kStopMs);
  AppDebug(0, "%s ------> Stop Request. Cause - %d\n", m_name, cause);
  GuiCommand(GUI_MSG_ID_UI_PLAYER_STOP);
  return 1;
}

void CPlayVideo::HideForStop() {
  KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
  if (infoShown_) PlayVideoOff(0);
}

// The controls are hidden only if the stop was accepted. After a refusal the screen stays as it
// is.
void CPlayVideo::StopWith(int cause) {
  if (StopVideo(cause) != 0) HideForStop();
}

void CPlayVideo::Leave() {
  // Exit comes first, so the timers and windows are gone before the application is switched.
  Exit();
  SetAppID(GUI_APP_PLAY_LIST);
}

// Carries out what the stop was asked for. Causes 1 and 6 leave for the list, 2 and 3 change the
// video, 7 and 8 the snapshot, 4 and 9 delete. Causes 5 and 10 come from time-outs and move on by
// themselves.
void CPlayVideo::StopDone() {
  GUI_PLAYER& p = *player_;
  AppDebug(0, "StopDone. stop cause:%d,Num:%d/%d\n", stopCause_, p.currNum, p.totalNum);
  switch (stopCause_) {
    case 1:
    case 6: Leave(); break;
    case 2: NextVideo(1); break;
    case 3: PrevVideo(1); break;
    case 4: DeleteVideo(); break;
    case 9: DeleteCapture(); break;
    case 7: NextCapture(); break;
    case 8: PrevCapture(); break;
    case 5:
      // Goes on in the direction of play without wrapping round: from file 3 of 5, speed -10 leads
      // to file 2 and speed 1 to file 4, while file 5 at speed 1 leads back to the list.
      if (p.playSpeed < 0 && p.currNum >= 2) {
        PrevVideo(1);
      } else if (p.currNum < p.totalNum) {
        NextVideo(1);
      } else {
        Leave();
      }
      break;
    case 10:
      if (p.currNum < p.totalNum) {
        NextCapture();
      } else {
        Leave();
      }
      break;
    default: AppDebug(-1, "[Error] Invalid stop cause:%d\n", stopCause_);
  }
  // Cleared last because the cause is still read during the switch: DeleteVideo may set it to 1
  // for GotoPlayList.
  stopCause_ = 0;
}

void CPlayVideo::GotoPlayList() {
  const GUI_PLAYER& p = *player_;
  if (p.playStatus == 0) {
    // The player has stopped and nothing else is waiting to be done, so the screen can be left
    // without another stop request.
    if (stopCause_ == 0 || stopCause_ == 1 || stopCause_ == 6) {
      AppDebug(0, "Already player is stopped. Goto list.\n");
      return Leave();
    }
    AppDebug(0,
             "Already request stop. but player is not stoppped yet. wait stop.(stop cause will be chaned for "
             "exit).\n");
    // Only the cause is exchanged and no second stop is sent. The stop already under way then ends
    // in the list and not in its earlier purpose.
    stopCause_ = Snapshot() ? 6 : 1;
    return;
  }
  StopWith(Snapshot() ? 6 : 1);
}

void CPlayVideo::NextVideo(int) { MoveVideo(1); }
void CPlayVideo::PrevVideo(int) { MoveVideo(-1); }

// Shared by both directions; step is 1 or -1 and wraps round the list. Speed is reset before Play
// copies it into the request, and playerReady stays 0 until the player reports the new file, which
// keeps the controls from sending commands too early.
void CPlayVideo::MoveVideo(int step) {
  GUI_PLAYER& p = *player_;
  p.playSpeed = 1;
  p.currNum = Wrap(p.currNum + step, p.totalNum);
  p.currTime = p.totalTime = 0;
  p.playerReady = 0;
  KillTimer(GUI_TIMER_ID_PLAY_EXIT);
  if (zoomMode_ != 0) {
    ZoomModeExit(0);
    // Forces the PlayVideoOn branch below, which builds a new window for the mode now in force.
    infoShown_ = false;
  }
  PlayVideoUpdate();
  // Read before Play, which sets playStatus to 1 and would hide that the button still shows the
  // stopped or paused state.
  const bool playing = p.playStatus == 1;
  Play(false);
  if (!infoShown_) return PlayVideoOn();
  StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, kInfoMs);
  if (!playing) Redraw(GUI_COMPONENT_IMAGE, kPlayPlayPause);
  p.playStatus = 1;
  Redraw(GUI_COMPONENT_IMAGE, kPlayBackground);
  RefreshPlayInfo();
}

void CPlayVideo::NextCapture() { MoveCapture(1); }
void CPlayVideo::PrevCapture() { MoveCapture(-1); }

void CPlayVideo::MoveCapture(int step) {
  GUI_PLAYER& p = *player_;
  p.playerReady = 0;
  p.currNum = Wrap(p.currNum + step, p.totalNum);
  PlayVideoUpdate();
  Play(false);
  // With the controls hidden, the window is only built here. It is drawn when the player reports
  // the start, so it appears together with the new picture.
  if (!infoShown_) return PlayVideoPrepare();
  StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, kInfoMs);
  StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
  Redraw(GUI_COMPONENT_IMAGE, kPlayBackground);
  Redraw(GUI_COMPONENT_STRING, kPlayTimeText);
}

// The file deleted, then the one that took its place played; a file that
// cannot be deleted stays and plays again.
void CPlayVideo::DeleteVideo() {
  GUI_PLAYER& p = *player_;
  const bool snapshot = Snapshot();
  moreShown_ = false;
  deletePopup_ = false;
  char name[kFileListPathSize] = "";
  // A result of 0 means the file is still there. No count has been changed yet, so the same number
  // can simply be played again.
  if (DeletePlayListFileReturnFilename(p.currNum, name) == 0) {
    AppDebug(-1, snapshot ? "[Error] DeleteCapture. delete error\n" : "[Error] DeleteVideo. delete error\n");
    PlayVideoOn();
    Play(false);
    if (snapshot) StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
    return;
  }
  --p.totalNum;
  if (p.totalNum > 0 && p.currNum <= p.totalNum) {
    // One step back, because the move below adds one again. Deleting file 2 of 3 leaves total 2
    // and sets currNum to 1; the move makes it 2, the number the former third file now has.
    --p.currNum;
    PlayVideoOn();
    return snapshot ? NextCapture() : NextVideo(1);
  }
  p.currNum = p.totalNum;
  // Reached when the last file of the list was deleted, for example 3 of 3, which leaves currNum
  // at 2. With the player stopped, GotoPlayList leaves at once for cause 1, whereas 4 or 9 would
  // make it wait for a stop report that has already come.
  stopCause_ = 1;
  GotoPlayList();
}

void CPlayVideo::DeleteCapture() { DeleteVideo(); }

// ---- the player's answers ----

void CPlayVideo::TakeStatus(const char* what) {
  GUI_PLAYER& p = *player_;
  const CORMIRA_INFO& s = *status_;
  p.playerReady = 1;
  p.playStatus = s.playStatus;
  p.playSpeed = s.playSpeed;
  p.playChNum = s.chNum;
  p.currTime = s.playTime;
  p.totalTime = s.totalTime;
  p.pipPos = s.pipPos;
  p.pipType = s.pipType;
  p.zoom = s.zoom;
  std::memcpy(p.chWidth, s.chWidth, sizeof p.chWidth);
  std::memcpy(p.chHeight, s.chHeight, sizeof p.chHeight);
  AppDebug(0, "Player Response is %s. status:%d,speed:%d,ch:%d,pipPos:%d,pipType:%d.zoom:%d,time:%d/%d,Num:%d/%d\n",
           what, p.playStatus, p.playSpeed, p.playChNum, p.pipPos, p.pipType, p.zoom.zoomStep, p.currTime,
           p.totalTime, p.currNum, p.totalNum);
  for (int c = 0; c < 4; ++c) AppDebug(0, "CH[%d]=%d X %d\n", c, p.chWidth[c], p.chHeight[c]);
}

void CPlayVideo::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  GUI_PLAYER& p = *player_;
  const CORMIRA_INFO& s = *status_;
  switch (user.eventId) {
    case GUI_MSG_ID_UI_PLAYER_UPDATE:
      AppDebug(3, "USER event : GUI_MSG_ID_UI_PLAYER_UPDATE(%d) %d/%d\n", s.playSpeed, s.playTime, s.totalTime);
      // Renewed before the status is looked at, so updates from a paused player still count as
      // signs of life. The time shown follows them only in status 1.
      StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, kBeatMs);
      if (p.playStatus == 1) {
        p.playSpeed = s.playSpeed;
        p.currTime = s.playTime;
        p.totalTime = s.totalTime;
        UpdatePlayTime();
      }
      return;
    case GUI_MSG_ID_UI_EXIT_PLAY:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_EXIT_PLAY\n");
      KillPlayTimers();
      GuiPlayerIPCCommand(IPC_MSG_ID_CORMIRA_STOP);
      return;
    case GUI_MSG_ID_UI_PLAYER_PLAY_START:
      KillTimer(GUI_TIMER_ID_PLAY_START_ERROR);
      // A snapshot is not watched by the heart beat, so a lack of updates does not end it.
      if (Snapshot()) {
        KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
      } else {
        StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, kBeatMs);
      }
      TakeStatus("play");
      if (!infoShown_) PlayVideoOn();
      PlayVideoUpdate();
      return;
    case GUI_MSG_ID_UI_PLAYER_PLAY_PAUSED:
    case GUI_MSG_ID_UI_PLAYER_PLAY_RESUME:
      p.currTime = s.playTime;
      p.totalTime = s.totalTime;
      p.playStatus = user.eventId == GUI_MSG_ID_UI_PLAYER_PLAY_PAUSED ? 2 : 1;
      if (infoShown_) Redraw(GUI_COMPONENT_IMAGE, kPlayPlayPause);
      return;
    case GUI_MSG_ID_UI_PLAYER_PLAY_STOP:
      AppDebug(0, "USER event : GUI_MSG_ID_UI_PLAYER_PLAY_STOP. cause - %d\n", stopCause_);
      // Must be 0 before StopDone runs: after the last file is deleted, GotoPlayList leaves
      // directly only in this status.
      p.playStatus = 0;
      KillPlayTimers();
      p.totalTime = s.totalTime;
      p.currTime = s.playTime;
      return StopDone();
    case GUI_MSG_ID_UI_PLAYER_END_OF_FILE:
      KillPlayTimers();
      // Moves the time to the full length, so the display ends at the end even if the last update
      // came a little earlier.
      p.currTime = p.totalTime;
      p.playStatus = s.playStatus;
      p.playerReady = 0;
      UpdatePlayTime();
      AppDebug(0, "Player EOS. Num:%d/%d, wait:%d, status:%d, %d/%d\n", p.currNum, p.totalNum, stopCause_,
               p.playStatus, p.currTime, p.totalTime);
      // The file ended before the stop was reported. The end counts as that report, so the pending
      // wish is carried out and not replaced by the automatic move to the next file.
      if (stopCause_ != 0) {
        AppDebug(0, "Player meet EOS. Ui reqeust stop. but player goto EOS.\n");
        return StopDone();
      }
      return p.currNum < p.totalNum ? NextVideo(0) : GotoPlayList();
    case GUI_MSG_ID_UI_PLAYER_BEGINING_OF_FILE:
      KillPlayTimers();
      if (stopCause_ != 0) {
        AppDebug(0, "Player meet begining of file. Ui reqeust stop. but player goto begining.\n");
        return StopDone();
      }
      // Rewinding past the start goes on with the previous file; from file 1 it goes back to the
      // list.
      return p.currNum < 2 ? GotoPlayList() : PrevVideo(0);
    // Also raised by the stop time-out in onTimerEvent, so a pending cause is settled here even if
    // the player stays silent. Without one, playback passes over the failed file, backwards if it
    // was rewinding.
    case GUI_MSG_ID_UI_PLAYER_PLAY_ERROR:
      AppDebug(0, "USER event : GUI_MSG_ID_UI_PLAYER_PLAY_ERROR - %d\n", s.errorStatus);
      AppDebug(0, "Player Response is error(%d). Goto Next. Num:%d/%d\n", s.errorStatus, p.currNum, p.totalNum);
      KillPlayTimers();
      p.playStatus = s.playStatus;
      p.playerReady = 0;
      if (stopCause_ != 0) {
        AppDebug(0, "Player Response is error. Ui reqeust stop. but player is error.\n");
        return StopDone();
      }
      if (Snapshot()) return p.currNum < p.totalNum ? NextCapture() : GotoPlayList();
      if (p.playSpeed < 0) return p.currNum > 1 ? PrevVideo(0) : GotoPlayList();
      return p.currNum < p.totalNum ? NextVideo(0) : GotoPlayList();
    case GUI_MSG_ID_UI_PLAYER_CH_CHANGE:
      TakeStatus("ch change");
      PlayVideoUpdate();
      return;
    case GUI_MSG_ID_UI_PLAYER_CAPTURE_SUCCESS:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_PLAYER_CAPTURE_SUCCESS\n");
      return;
    case GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL\n");
      return;
    default:
      LogNotice(user);
  }
}

// ---- touches, timers, keys ----

void CPlayVideo::OnButton(int id) {
  GUI_PLAYER& p = *player_;
  if (id <= 0) return;
  const char* name = ButtonName(id);
  if (name == nullptr) return AppDebug(-1, "Event ID Error - %d event\n", id);
  if (id == 2115) {
    AppDebug(1, "Event : PLAY_VIDEO_ID_MORE - %d\n", moreShown_ ? 1 : 0);
  } else {
    AppDebug(1, "Event : %s\n", name);
  }
  switch (id) {
    case 2101:
    case 2127: return;
    case 2103:
    // While zoomed, back only leaves the zoom; a second press goes to the list.
    case 2201: return zoomMode_ != 0 ? ZoomModeExit(1) : GotoPlayList();
    case 2104: return StopWith(3);
    case 2105: return RewVideo(0);
    case 2106: return Resume();
    case 2107: return Pause();
    case 2109: return FFVideo(0);
    case 2110: return StopWith(2);
    case 2111:
      PlayVideoMoreOff();
      PIPTypeChange();
      // The controls stay usable while the player applies the layout.
      p.playerReady = 1;
      return;
    case 2112:
      PlayVideoMoreOff();
      return ZoomModeEnter(0);
    case 2113:
      // Refused when 1000 or less is left to play: with a total of 10000 it works up to 8999 and
      // not from 9000 on.
      if (p.playerReady == 0 || p.currTime + 1000 >= p.totalTime) return;
      PlayVideoMoreOff();
      return ZoomModeEnter(2);
    case 2114:
      Pause();
      DeletePopupOn();
      // Pause starts this timer only if it is accepted. A video that is already paused refuses it,
      // so the question gets its time limit here.
      StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
      return;
    case 2115: return moreShown_ ? PlayVideoMoreOff() : PlayVideoMoreOn();
    case 2117: return ZoomModeExit(1);
    case 2118:
    case 2120:
    case 2206:
    case 2208: return ZoomStep(1);
    case 2119:
    case 2207: return ZoomStep(0);
    case 2121:
    case 2209: return ZoomStep(2);
    case 2202: return StopWith(8);
    case 2203: return StopWith(7);
    case 2204:
      DeletePopupOn();
      StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
      return;
    case 2205: return ZoomModeEnter(0);
    case 402:
      // The idle timer must not send the user to the list while the delete is waiting for the
      // stop.
      KillTimer(GUI_TIMER_ID_PLAY_EXIT);
      DeleteWait();
      return StopWith(Snapshot() ? 9 : 4);
    case 403:
      KillTimer(GUI_TIMER_ID_PLAY_EXIT);
      PlayVideoOn();
      if (Snapshot()) {
        StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
      } else {
        // Undoes the pause made when the delete button was pressed. A snapshot was never paused
        // and only gets its idle timer back.
        Resume();
      }
      return;
    default: return ZoomModeMove(id);  // 2122-2125, 2210-2213
  }
}

// A press is only handed to the window under it; actions follow on the release. A release while
// the controls are hidden just brings them back, so a blind touch cannot trigger a button.
void CPlayVideo::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (!Touched(mouse, &press)) return;
  if (press) {
    if (!infoShown_) return AppDebug(2, "Play Info is disappeared. mouse down skip.\n");
    if (moreShown_ && more_ && IsMoreArea(mouse.x, mouse.y)) {
      more_->onMouseEvent(mouse);
    } else if (window_) {
      window_->onMouseEvent(mouse);
    }
    return;
  }
  // Each touch gives a paused or stopped screen a fresh minute. A playing video has no idle timer
  // to renew.
  if (player_->playStatus != 1) StartTimer(GUI_TIMER_ID_PLAY_EXIT, kExitMs);
  if (!infoShown_) {
    // The controls were hidden for the stop, and StopDone decides what is shown next.
    if (stopCause_ != 0) return AppDebug(1, "Stop requested now. Protect Ui Update.\n");
    AppDebug(1, "Show Play Info\n");
    return PlayVideoOn();
  }
  StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, kInfoMs);
  // The popup is asked first. The main window gets the release only if the popup returns no button
  // id.
  int id = moreShown_ && more_ ? more_->onMouseEvent(mouse) : 0;
  if (id <= 0 && window_) id = window_->onMouseEvent(mouse);
  if (id > 0) return OnButton(id);
  if (deletePopup_) return;
  AppDebug(1, "Disappear Play Info\n");
  PlayVideoOff(1);
}

void CPlayVideo::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  const int id = timer.timerId;
  if (id < GUI_TIMER_ID_PLAY_EXIT || id > GUI_TIMER_ID_PLAY_POPUP) {
    return AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(id));
  }
  if (id == GUI_TIMER_ID_PLAY_INFO_DISAPPEAR || id == GUI_TIMER_ID_PLAY_POPUP) {
    AppDebug(2, "TIMER event : %s(%d)\n", GuiTimerName(id), infoShown_ ? 1 : 0);
  } else {
    AppDebug(2, "TIMER event : %s\n", GuiTimerName(id));
  }
  switch (id) {
    case GUI_TIMER_ID_PLAY_EXIT: return GotoPlayList();
    case GUI_TIMER_ID_PLAY_INFO_DISAPPEAR:
      KillTimer(id);
      if (infoShown_) PlayVideoOff(1);
      return;
    case GUI_TIMER_ID_PLAY_START_ERROR:
      KillTimer(id);
      // The player never answered, so there is no answer to wait for: the
      // stop goes out all the same and its report (or its time-out) moves on.
      if (RequestStop(Snapshot() ? 10 : 5) != 0) HideForStop();
      return;
    case GUI_TIMER_ID_PLAY_STOP_ERROR:
      KillTimer(id);
      // Feeds the player's error event to the handler, which finds the pending cause and lets
      // StopDone finish as if the stop had been reported.
      return onUserEvent(USER_MESSAGE{GUI_MSG_ID_UI_PLAYER_PLAY_ERROR, {0, 0, 0, 0}});
    case GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR:
      KillTimer(id);
      // Unlike the start time-out this goes through StopVideo, so nothing happens if the player is
      // not ready, for example while the next file is being opened.
      return StopWith(Snapshot() ? 10 : 5);
    case GUI_TIMER_ID_PLAY_POPUP:
      KillTimer(id);
      if (infoShown_) PlayVideoOff(1);
      PlayVideoOn();
      return Resume();
  }
}

void CPlayVideo::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  LogKey(key);
}

// The new object is not kept here, so it belongs to the caller. The cast only turns the font list
// into the untyped form the constructor takes.
CApplicationBase* MakePlayVideoApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CPlayVideo(id, name, surface, reinterpret_cast<void**>(fonts));
}
