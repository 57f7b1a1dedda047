// The integrity report (app slot 9, id 6): the deletion check and the
// change check of integrity_checks.h, their summary, and a list of five
// rows a page. It returns to the settings screen's system information page
// or, when it came from the live screen, asks corvad to record again.
#pragma once
#include <vector>

#include "app_screen.h"
#include "integrity/integrity_checks.h"

class CKSIntegrity : public AppScreen<CKSIntegrityScreen> {
 public:
  CKSIntegrity(int id, const char* name, void* surface, void** fonts);
  ~CKSIntegrity() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void Reload(int kind) override;
  void SetStartApp(int app) override { returnApp_ = app; }
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  void ListOn(int kind);
  void ListMove(int id);
  void GotoBack();
  void GotoLive();

  // The report, read on the screen's thread.
  const std::vector<KS_INTEGRITY_ENTRY>& Entries() const { return entries_; }
  int FirstShown() const { return first_; }

 private:
  void FillRows();

  int returnApp_ = 1;
  std::vector<KS_INTEGRITY_ENTRY> entries_;
  KsIntegrityCounts counts_;
  int first_ = 0;
};

CApplicationBase* MakeKSIntegrityApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
