// A main menu of play, format, display, settings and return entries. This
// edition never creates it (the live screen's own menu takes its place):
// settings opens the settings screen; return, or a minute without a
// touch, asks corvad to record again; the other entries only log.
#pragma once
#include "app_screen.h"

class CMainMenu : public AppScreen<CApplicationBase> {
 public:
  CMainMenu(int id, const char* name, void* surface, void** fonts);
  ~CMainMenu() override;

  void Init() override;
  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  void ReturnLive();
};
