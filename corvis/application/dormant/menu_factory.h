// The factory test menu: a status block and nine buttons that start an
// endless aging cycle (microphone test, camera layouts, display colours),
// an automatic and a manual microphone test, the LED toggle, a camera
// layout step, the colour test, a finish step and an exit. This edition
// never creates it (the factory line has the factory check); input is
// taken only from 2 s after each entry.
#pragma once
#include "dormant/locked_screen.h"

class CMenuFactory : public CLockedScreen {
 public:
  CMenuFactory(int id, const char* name, void* surface, void** fonts);
  ~CMenuFactory() override;

  void Init() override;
  void Exit() override;
  void Update() override { AppDebug(0, "Update\n"); }
  void Reload() override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  void ContentsUpdate(int draw);
  void MenuButton(int update);
  void LCD_TEST();
  int PIPTypeChange(int next, int type);
  void LiveOn(int enable);

  int Selected() const { return selected_; }
  int Mode() const { return mode_; }
  int TestStep() const { return testStep_; }
  int LayoutType() const { return layoutType_; }

 private:
  void ClearScreen();
  void BlackScreen();
  void Led(int state);
  void Release();
  void MicTestEnd();
  void Step();

  int selected_ = -1;
  int mode_ = -1;      // 0 aging, 1 automatic test
  int testStep_ = -1;  // 2 microphone test, 3 automatic test ending, 5 camera cycle, 6 colours, 7 finished, 8 left
  int colourStep_ = 1;
  int rearNum_ = 0;
  int layoutType_ = 4;
  int ledState_ = 0;
};
