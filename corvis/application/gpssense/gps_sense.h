// The GPS sensitivity page (app 10), shown in the live screen's place while
// corvad runs the GPS test: time, position, speed, fix, HDOP, the
// satellites' signal levels as a bar chart (the 15 strongest) and the time
// to the first fix, redrawn with each test record corvad sends, and a
// "Cold Start" button. A touch beside the button swaps the page for the
// live picture; over the live picture touches step through the camera
// layouts, and the front-only layout brings the page back.
#pragma once
#include "app_screen.h"

class CGPSSense : public AppScreen<CApplicationBase> {
 public:
  CGPSSense(int id, const char* name, void* surface, void** fonts);
  ~CGPSSense() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  // GUI_MSG_ID_UI_GPS_SENSE_UPDATE: a new test record.
  void onUserEvent(USER_MESSAGE user) override;

  void ContentsUpdate(int draw);
  void Button(int push);
  void PIPTypeChange();
  void DisplayLive();

  bool PageShown() const { return screen_ != 0; }
  int PipType() const { return pipType_; }

 private:
  TTF_Font* ttfFont_ = nullptr;
  int rearNum_ = 0;
  int pipType_ = 0;
  int screen_ = 0;
  int buttonPressed_ = 0;
};

CApplicationBase* MakeGPSSenseApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
