/*
 * Shows a menu window and keeps a one-minute timer running while it is open. Reload draws the
 * window and starts the timer, and each release on the menu starts it again. When it runs out, or
 * on the return entry, corvad is asked to record again. Exit drops the window, and the next Reload
 * builds a new one.
 */
#include "dormant/main_menu.h"

#include "builders/setting_windows.h"
#include "ipc/gui_request.h"
#include "screen/app_switcher.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kExitMs = 60000;

}  // namespace

CMainMenu::CMainMenu(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_MAINMENU", surface, fonts, false) {
  Init();
}

CMainMenu::~CMainMenu() { Destroy(); }

void CMainMenu::Init() {
  AppDebug(0, "Init\n");
  // Both the constructor and Reload come here; a window that still exists is kept.
  if (!window_) {
    window_.reset(GuiComCreateMainMenuWnd(surface_, fonts_, kAppScreenX, kAppScreenY, kAppScreenW, kAppScreenH));
  }
}

void CMainMenu::Reload() {
  GetBlackBoxAppInfo();
  if (!window_) Init();
  window_->DrawAll(0);
  window_->Update();
  StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, kExitMs);
  exited_ = false;
}

void CMainMenu::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  window_.reset();
  KillTimer(GUI_TIMER_ID_MAINMENU_EXIT);
}

// Stops the timer first, so that it cannot send a second request. The screen only asks here; it
// does not mark itself as exited.
void CMainMenu::ReturnLive() {
  KillTimer(GUI_TIMER_ID_MAINMENU_EXIT);
  AppDebug(0, "%s ------> Record Start Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_RECORD_START_REQUEST);
}

void CMainMenu::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  if (timer.timerId != GUI_TIMER_ID_MAINMENU_EXIT) {
    AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
    return;
  }
  AppDebug(0, "TIMER event : GUI_TIMER_ID_MAINMENU_EXIT\n");
  ReturnLive();
}

void CMainMenu::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (!TouchReleased(mouse) || !window_) return;
  // Comes before the hit test, so a touch beside the entries also extends the minute.
  StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, kExitMs);
  const int id = window_->onMouseEvent(mouse);
  if (id < 1) return;
  switch (id) {
    case 200: AppDebug(0, "MAINMENU_ID_PLAY event\n"); return;
    case 203: AppDebug(0, "MAINMENU_ID_FORMAT event\n"); return;
    case 204: AppDebug(0, "MAINMENU_ID_DISPLAY event\n"); return;
    case 205:
      AppDebug(0, "MAINMENU_ID_SETTING event\n");
      // Without this the minute could run out behind the settings screen and ask for recording.
      KillTimer(GUI_TIMER_ID_MAINMENU_EXIT);
      return SetAppID(GUI_APP_LIST_SETTING);
    case 206:
      AppDebug(0, "MAINMENU_ID_RETURN event\n");
      return ReturnLive();
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}

void CMainMenu::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CMainMenu::onUserEvent(USER_MESSAGE user) {
  if (!Exited("onUserEvent")) LogNotice(user);
}
