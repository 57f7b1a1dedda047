// App 4, the play list: pages through the recordings of one source type,
// four rows or six thumbnails a page, and opens the playback screen on the
// file chosen. Its whole state lives in GUI_PLAYER, which the playback
// screen shares, so a return from a playback shows the page of the file
// just played.
#pragma once
#include "builders/gui_player.h"
#include "app_screen.h"
#include "screen/app_screens.h"

class CPlayList : public AppScreen<CPlayListScreen> {
 public:
  CPlayList(int id, const char* name, void* surface, void** fonts);
  ~CPlayList() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;
  // Both cards' recordings into the list: the first card, and the second
  // when the SD-ready mask says it is there.
  void FileScan() override;

  // What a release on button id does (0 or less: nothing).
  void OnButton(int id);
  // how: 0 entering, 1 a source button, 2 a new sort order.
  void ReadFolder(int type, int how);
  void GetFileList();
  int ListMove(int id);
  void GotoPlayVideo(int type, int id, int select);
  void PlayListOn();
  void PlayListTypeChangeOn(int id);
  void GetThumb();
  void StartReadThumb();
  void StopReadThumb();
  void GotoLive(int, int, int);
  void GotoSetting();
  int GotoListMove(int, int) { return 1; }

 private:
  void ThumbStep();
  void PlacePage();

  GUI_PLAYER* player_;
  int popupType_ = -1;
  bool decoderStarted_ = false;
  bool thumbCache_ = false;  // the cache was set up by Reload
};

CApplicationBase* MakePlayListApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
