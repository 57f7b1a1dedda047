// The debug-mode editor (app 14): the debug and log switches of corvad's
// DEBUG_MODE record as a grid of touch cells. A release on a switch flips
// it (the auto-event duration steps through 30, 60, 90 and 120 s), SAVE
// sends the edited record to corvad (which applies it and restarts the
// device), BACK leaves without sending it.
//
// The cells draw from one program-wide table of component id to label and
// value, which the window's draw callback reads; it lives on the receive
// thread, as the screen does.
#pragma once
#include <map>
#include <string>

#include "app_screen.h"
#include "records/debug_mode.h"

struct SDebugComponent {
  std::string label;
  int32_t value = 0;  // -1: an action cell, which shows no value
};
// The table, created empty; an entry missing when looked up is made with
// value 0.
std::map<int, SDebugComponent>& DebugComponents();
SDebugComponent& DebugComponent(int id);

constexpr int kDebugBack = 3090, kDebugSave = 3091, kDebugAutoDuration = 3106;

class CDebugSetting : public AppScreen<CApplicationBase> {
 public:
  // font: the one font the editor draws with, in the font table's place.
  CDebugSetting(int id, const char* name, void* surface, void** font);
  ~CDebugSetting() override;

  void Init() override;
  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  // Shows the switches of a record.
  void Refrash(const DEBUG_MODE& mode);
  // The record the table holds now (auto-event duration 0 while auto events
  // are off).
  DEBUG_MODE SaveDebugSetting();

 private:
  void PutLabels();
  void LoadDebugSetting(const DEBUG_MODE& mode);
  void PrintDebugSettings();
  CWindowBase* DebugModeWnd();
};

CApplicationBase* MakeDebugSettingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** font);
