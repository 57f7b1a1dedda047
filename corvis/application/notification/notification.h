// The notification screen (app 0): a full-screen notice per kind (power
// on and off, SD problems and formatting, firmware upgrade, recording
// start and stop, camera and encoder errors, check questions), its
// animation or self-answer timer, and the answers of its buttons as
// requests to corvad. Other screens and the switcher leave it; it never
// leaves by itself.
#pragma once
#include "app_screen.h"

class CNotification : public AppScreen<CNotificationScreen> {
 public:
  CNotification(int id, const char* name, void* surface, void** fonts);
  ~CNotification() override;

  void Exit() override;
  void Update() override;
  void Reload() override;
  void Reload(int kind, int param) override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  // The kind shown (0 none) and the SD slot a format confirmation keeps.
  int Kind() const { return notiKind_; }
  int Param() const { return notiParam_; }

 private:
  void CreateWnd(int kind, int param);
  void Banner(const char* text);
  void KillAnimations();
  void onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void Answer(int id);

  int notiParam_ = 0;
  int notiKind_ = 0;
};

CApplicationBase* MakeNotificationApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
