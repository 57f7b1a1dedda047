/*
 * Offers the recording folders as buttons and opens the play list on the one chosen. Reload shows
 * the menu and starts an idle timer; a release restarts that timer and goes through OnButton to
 * GotoList, GotoSetting or GotoLive. When the timer runs out, the screen goes to GotoLive by
 * itself. Exit stops the timer and drops the window.
 */
#include "playfolder/play_folder_menu.h"

#include "builders/popup_windows.h"
#include "ipc/gui_request.h"
#include "screen/app_switcher.h"
#include "timer/timer.h"

namespace {

constexpr int kExitMs = 60000;

struct Button {
  int id;
  const char* name;
};
constexpr Button kButtons[] = {
    {2300, "PLAY_FOLDERMENU_ID_BACK"},   {2302, "PLAY_FOLDERMENU_ID_ALL"},  {2303, "PLAY_FOLDERMENU_ID_DRIVE"},
    {2304, "PLAY_FOLDERMENU_ID_EVENT"},  {2305, "PLAY_FOLDERMENU_ID_PARK"}, {2306, "PLAY_FOLDERMENU_ID_MANUAL"},
    {2307, "PLAY_FOLDERMENU_ID_SNAPSHOT"}, {2308, "PLAY_FOLDERMENU_ID_SETTING"},
};

}  // namespace

CPlayFolderMenu::CPlayFolderMenu(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_PLAYFOLDERMENU", surface, fonts, true) {}

CPlayFolderMenu::~CPlayFolderMenu() { Destroy(); }

void CPlayFolderMenu::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  window_.reset();
  KillTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT);
}

void CPlayFolderMenu::Reload() {
  Show(GuiComCreatePlayFolderMenuWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH));
  StartTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT, kExitMs);
  exited_ = false;
}

// The source type is the button id less 2302, so button 2304 scans and opens type 2. The scan is
// called before the switch to the play list.
void CPlayFolderMenu::GotoList(int id) {
  Exit();
  if (id < 2302 || id > 2307) {
    AppDebug(-1, "[Error] GotoList. Invalid Folder Type:%d\n", id);
    return;
  }
  PlayerFileScan(id - 2302);
  AppDebug(0, "GotoList. Folder Type:%d\n", id - 2302);
  SetAppID(GUI_APP_PLAY_LIST);
}

void CPlayFolderMenu::GotoLive(int) {
  Exit();
  // Comes after Exit because Exit drops the window. The notice stays in window_ while exited_ is
  // true, so the timer, key and user handlers no longer act.
  Show(GuiComCreateRecordingStartWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH));
  AppDebug(0, "%s ------> Record Start Request.\n", m_name);
  GuiParamCommand(GUI_MSG_ID_UI_EXIT_PLAY_REQUEST, 0);
}

void CPlayFolderMenu::GotoSetting() {
  AppDebug(0, "%s ------> Setting Start Request.\n", m_name);
  SetAppID(GUI_APP_LIST_SETTING);
}

// Ids missing from kButtons, such as 2301, are logged and go no further. With 2300 and 2308
// handled first, GotoList receives only 2302 to 2307.
void CPlayFolderMenu::OnButton(int id) {
  if (id <= 0) return;
  const Button* b = nullptr;
  for (const Button& k : kButtons) {
    if (k.id == id) b = &k;
  }
  if (b == nullptr) {
    AppDebug(-1, "Event ID Error - %d event\n", id);
    return;
  }
  AppDebug(1, "%s event\n", b->name);
  if (id == 2300) return GotoLive(0);
  if (id == 2308) return GotoSetting();
  GotoList(id);
}

void CPlayFolderMenu::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (!TouchReleased(mouse)) return;
  // Restarted by a release anywhere, even beside the buttons. It must come before OnButton: the
  // actions that leave call Exit, which stops the timer, and a later start would leave it running
  // on a closed screen.
  StartTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT, kExitMs);
  OnButton(window_ ? window_->onMouseEvent(mouse) : 0);
}

void CPlayFolderMenu::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  if (timer.timerId == GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT) {
    AppDebug(2, "TIMER event : GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT\n");
    // A minute without a touch has the same effect as the back button.
    GotoLive(0);
  } else {
    AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CPlayFolderMenu::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  if (user.eventId == GUI_MSG_ID_UI_EXIT_PLAY) {
    // Noted in the log only; the screen does not close itself on this event.
    AppDebug(2, "USER event : GUI_MSG_ID_UI_EXIT_PLAY\n");
  } else {
    LogNotice(user);
  }
}

void CPlayFolderMenu::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  LogKey(key);
}

CApplicationBase* MakePlayFolderMenuApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CPlayFolderMenu(id, name, surface, reinterpret_cast<void**>(fonts));
}
