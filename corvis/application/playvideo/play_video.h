// App 5, the playback screen: plays file currNum of the play list, a video
// or a snapshot, through cormira (the requests go through the request
// thread, the answers come back as user events with cormira's status in the
// kept CORMIRA_INFO), with play and pause, winding, the next and previous
// file, deletion, three-step zoom with panning and the channel layout.
//
// A stop is a request with a cause; when cormira reports the stop, the cause
// decides what follows. Requests to the player clear playerReady until it
// answers, and controls pressed meanwhile are refused. Time-outs: 15 s for
// the answer to a play request (timer 18), 5 s for a stop (19), 4 s between
// two progress reports (20); each moves on to the next file or the list.
#pragma once
#include "builders/gui_player.h"
#include "app_screen.h"
#include "records/cormira.h"
#include "screen/app_base.h"

// The parts of the control window the screen redraws.
constexpr int kPlayTimeText = 2100, kPlayBackground = 2101, kPlayProgress = 2102, kPlayPlayPause = 2106,
              kPlayZoomBackground = 2117;

class CPlayVideo : public AppScreen<CApplicationBase> {
 public:
  CPlayVideo(int id, const char* name, void* surface, void** fonts);
  ~CPlayVideo() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;
  void Reset(void* surface, void** fonts) override;

  // What a release on button id does (0 or less: nothing).
  void OnButton(int id);
  void Play(bool first);
  void GetPlayFileName();
  void PlayVideoOn();
  void PlayVideoPrepare();
  void PlayVideoOff(int keepVideo);
  void PlayVideoUpdate();
  void PlayVideoMoreOn();
  void PlayVideoMoreOff();
  bool IsMoreArea(int x, int y) const;
  void DeletePopupOn();
  void DeleteWait();
  void Pause();
  void Resume();
  void FFVideo(int);
  void RewVideo(int);
  void SeeKVideo(int position);
  // 1 when the stop was asked for, 0 when refused.
  int StopVideo(int cause);
  void StopDone();
  void NextVideo(int);
  void PrevVideo(int);
  void NextCapture();
  void PrevCapture();
  void DeleteVideo();
  void DeleteCapture();
  void GotoPlayList();
  bool IsStopRequest() const { return stopCause_ != 0; }
  void UpdatePlayTime();
  int CaptureVideo() { return 1; }
  int GetAreaInfo() { return 1; }

  // Zoom and channel layout (play_zoom.cpp). command: 0 back to 1:1, 1 in,
  // 2 out.
  void ZoomStep(int command);
  void ZoomModeEnter(int step);
  void ZoomModeExit(int send);
  // direction: the pan buttons' ids.
  void ZoomModeMove(int direction);
  void PIPTypeChange();
  int IsZoom() const { return zoomMode_; }

 private:
  void DropWindows();
  bool Snapshot() const { return player_->playFileType == 5; }
  // The stop asked for without looking at playerReady.
  int RequestStop(int cause);
  // Stops with cause and, when asked, hides the controls.
  void StopWith(int cause);
  void HideForStop();
  // The player's status into GUI_PLAYER, and its log lines.
  void TakeStatus(const char* what);
  void Leave();
  // The file step away (wrapping at both ends) played.
  void MoveVideo(int step);
  void MoveCapture(int step);
  void RefreshPlayInfo();
  // The zoomed channel's size and layout code of the current pipType.
  void Channel(int* w, int* h, int* code) const;

  GUI_PLAYER* player_;
  int zoomMode_ = 0;
  bool moreShown_ = false;
  int stopCause_ = 0;
  bool infoShown_ = false;
  bool deletePopup_ = false;
  std::unique_ptr<CWindowBase> more_;
  CORMIRA_INFO* status_ = nullptr;
};

CApplicationBase* MakePlayVideoApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
