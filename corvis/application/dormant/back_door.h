// An engineering screen: eight status lines refreshed twice a second and
// four buttons (the cut-off voltage pair, the voice guide, sound
// recording, OK), taking input from 2 s after each entry. This edition
// never creates it; an edition that does must put it behind the debug
// mode, as it has no access check of its own.
#pragma once
#include "dormant/locked_screen.h"

class CBackDoor : public CLockedScreen {
 public:
  CBackDoor(int id, const char* name, void* surface, void** fonts);
  ~CBackDoor() override;

  void Init() override;
  void Exit() override;
  void Update() override { AppDebug(0, "Update\n"); }
  void Reload() override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  void ContentsUpdate(int draw);
  void MenuButton(int update);

  int Selected() const { return selected_; }
  int MenuStatus() const { return menuStatus_; }

 private:
  int rearNum_ = 0, layoutType_ = 0;
  int selected_ = -1;
  int menuStatus_ = -1;
};
