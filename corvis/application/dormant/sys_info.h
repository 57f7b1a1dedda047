// A service overlay over the live picture: boot counters, date, supply and
// temperature with their extremes, memory and processor load with their
// highest values, three pages in turn every 2 s after a warm-up of five
// ticks. A touch beside its box hides it; over the live picture touches
// step through the camera layouts. This edition never creates it.
#pragma once
#include "app_screen.h"

class CSysInfo : public AppScreen<CApplicationBase> {
 public:
  CSysInfo(int id, const char* name, void* surface, void** fonts);
  ~CSysInfo() override;

  void Init() override;
  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  void ContentsUpdate(int draw, int page);
  void DisplayLive();
  void PIPTypeChange();

  bool Shown() const { return shown_ != 0; }
  int Page() const { return page_; }
  int LayoutType() const { return layoutType_; }
  float VoltMax() const { return voltMax_; }
  float VoltMin() const { return voltMin_; }

 private:
  void ClearExtremes();

  TTF_Font* font_ = nullptr;
  int rearNum_ = 0;
  int layoutType_ = 0;
  int shown_ = 0;
  int boxPressed_ = 0;
  float voltMax_ = 0, voltMin_ = 0;
  int tempMax_ = 0;
  uint32_t memMax_ = 0;
  uint32_t loadMax_ = 0, loadUser_ = 0, loadSystem_ = 0;
  int warmUp_ = 0;
  int page_ = 0;
};
