// App 3, the play folder menu: the recording folders, from which the play
// list opens on one source type. Built with the other screens; nothing of
// this edition switches to it, and its window is a placeholder.
#pragma once
#include "app_screen.h"
#include "screen/app_base.h"

class CPlayFolderMenu : public AppScreen<CApplicationBase> {
 public:
  CPlayFolderMenu(int id, const char* name, void* surface, void** fonts);
  ~CPlayFolderMenu() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  // What a release on button id does (ids 2300-2308; 0 nothing).
  void OnButton(int id);
  void GotoList(int id);
  void GotoLive(int);
  void GotoSetting();
};

CApplicationBase* MakePlayFolderMenuApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
