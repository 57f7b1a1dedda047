// The factory check (app 7): the production line's look at an assembled
// device. Every second a panel of ten lines shows each function's state
// from corvad's status record and the board (version, clock, card, touch,
// G-sensor, GPS, supply, temperature, ACC, rear camera); each touch release
// marks the touch zone it hit and routes the microphone to the speaker for
// a second; every fifth second corvad plays its speaker test. The screen
// has no way out of its own.
#pragma once
#include "app_screen.h"

class CSimpleFactory : public AppScreen<CApplicationBase> {
 public:
  CSimpleFactory(int id, const char* name, void* surface, void** fonts);
  ~CSimpleFactory() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  // Redraws the panel (and starts the speaker test every fifth time).
  void ContensUpdate();

 private:
  void Loop(bool on);

  bool left_ = false, right_ = false, centre_ = false;
  bool touched_ = false;
  bool moved_ = false;
  float prevX_ = 0, prevY_ = 0, prevZ_ = 0;
  int speaker_ = 0;
  bool loopback_ = false;  // the microphone is routed to the speaker
};

CApplicationBase* MakeSimpleFactoryApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
