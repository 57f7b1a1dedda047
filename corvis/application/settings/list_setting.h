// The settings screen (app 6): the main menu of eight categories, pages of
// five lists and of five choices over the settings tree, and the tree's
// special pages (date and time, SD format, folder emptying, system
// information with the factory reset and the integrity reports, the ADAS
// lines, the touch calibration). A choice is written into the settings
// store at once; the store is saved and corvad told to reload it when the
// screen leaves to the live screen and before a format or reset request.
#pragma once
#include <ctime>

#include "app_screen.h"
#include "records/corvad_info.h"

class CListSetting : public AppScreen<CListSettingScreen> {
 public:
  CListSetting(int id, const char* name, void* surface, void** fonts);
  ~CListSetting() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;
  void DisplayOn(int page) override;
  void SysInfoOn(int page) override;
  void GotoLive() override;

  // What a button or popup answer does: the id a window returns for a
  // release (also for answers this edition has no button for).
  void Action(int id);

  // The screen's state, read on its thread.
  bool SettingsChanged() const { return settingsChanged_; }
  bool TimeChanged() const { return timeChanged_; }
  bool LiveOn() const { return liveOn_; }
  int FormatCard() const { return formatCard_; }
  struct tm EditedTime() const { return time_; }
  void Lines(int* horizon, int* bonnet, int* centre) const { *horizon = horizon_, *bonnet = bonnet_, *centre = centre_; }

 private:
  // Waits for corvad's live-view answers of the ADAS calibration.
  enum class LiveWait { kNone, kStart, kStop };

  void MainMenuOn(int changed);
  void GotoList(int enter, int changed, int main, int position);
  void BackToList(int changed);
  void GotoItem(int list);
  void SystemInfoPage();
  void Page(int id);
  void Choose(int id);
  void AskFormat(int key, int pending);
  void Format();
  void Busy();
  void SysInit();
  void Save();
  void TimePage();
  void SetSystemTime();
  void TimeButton(int id);
  void AdasEnter();
  void AdasMove(int id);
  void AdasLeave(bool save);
  void AdasShow();
  void AdasDone();
  void UnsavedBanner();

  int pending_ = 0;
  int formatCard_ = 0;
  bool liveOn_ = false;
  LiveWait liveWait_ = LiveWait::kNone;
  // The one-minute exit stays stopped while the screen waits for corvad
  // (ADAS view, format, reset, emptying).
  bool exitHeld_ = false;
  int horizon_ = 0, bonnet_ = 0, centre_ = 0;
  struct tm time_ = {};
  bool timeChanged_ = false;
  bool settingsChanged_ = false;
  int folder_ = 0;
  const CORVAD_INFO* info_ = nullptr;
};

CApplicationBase* MakeListSettingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
