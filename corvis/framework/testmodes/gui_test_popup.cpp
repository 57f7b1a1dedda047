/*
 * Runs a fixed series of popups on the caller's thread and returns after the last. Two are window
 * objects that ShowWindow draws, holds and deletes; the others are painted straight onto the
 * surface, so the local helper clears before and pushes after each. Both ways end in Wait, which
 * sets the timing and takes the optional screenshot.
 */
#include "testmodes/gui_test_popup.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "builders/live_windows.h"
#include "builders/popup_windows.h"
#include "display/gui_draw.h"
#include "display/gui_screenshot.h"
#include "display/gui_sdl.h"
#include "resources/resource_tables.h"
#include "shell/gui_log.h"
#include "timer/timer.h"
#include "window/window_base.h"

namespace {

constexpr UI_RECT kScreen = {0, 0, 480, 320};

// Sleeps ms of the program's clock.
void Sleep(uint64_t ms) {
  // The end is fixed once in the program's clock; the 2 ms real sleeps only poll it, so a faster
  // clock ends the wait sooner.
  const uint64_t until = Clock_GetSystemElapseMSEC() + ms;
  while (Clock_GetSystemElapseMSEC() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The screenshot falls in the middle, when the picture has been up for one second.
void Wait(int capture) {
  Sleep(1000);
  if (capture > 0) SaveSreenToBMPFile();
  Sleep(1000);
}

// The display emptied: transparent pixels copied through to the display,
// then the drawing surface left in the colour key.
void Clear(SDL_Surface* s) {
  GuiDrawFillRect(s, kScreen, 0);
  GuiUpdateRect(s, kScreen);
  GuiDrawFillRect(s, kScreen, GetGuiColorByIndex(s, kGuiKeyColor));
  GuiUpdateRect(s, kScreen);
}

// Takes ownership of window, which must not be used afterwards.
void ShowWindow(CWindowBase* window, int capture) {
  window->DrawAll(0);
  window->Update();
  Wait(capture);
  delete window;
}

// A failure is only logged: the caller goes on with the series either way.
void MakeFolder() {
  if (!bb::board::IsMounted("/mnt/mmc")) {
    GuiPrint("[ScreenShot] /mnt/mmc is not mounted.\n");
    return;
  }
  const std::string folder = bb::board::Path("/mnt/mmc/SCREENSHOT");
  // A folder left by an earlier run counts as success.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    GuiPrint("[ScreenShot] mkdir /mnt/mmc/SCREENSHOT error:%d(%s)\n", errno, std::strerror(errno));
  }
}

}  // namespace

void GuiDisplayPopupTest(int capture) {
  SDL_Surface* s = GuiGetSurface();
  TTF_Font** f = GuiGetFont();
  GuiPrint("Popup Display Start\n");
  if (capture > 0) {
    MakeFolder();
    Sleep(1000);
  }
  ShowWindow(GuiComCreateDriveToParkPopupWnd(s, f, 0, 0, 480, 320), capture);
  ShowWindow(GuiComCreateParkToDrivePopupWnd(s, f, 0, 0, 480, 320), capture);
  // The drawers draw straight onto the surface; each picture is pushed.
  auto drawn = [&](auto draw) {
    // Cleared each time, since the surface still holds the popup before this one.
    Clear(s);
    draw();
    GuiUpdateRect(s, kScreen);
    Wait(capture);
  };
  drawn([&] { GuiComLiveCO2WarningInfo(s, f, 2); });
  drawn([&] { GuiComCreateFrontSensorErrorWnd(s, f, 0, 0, 480, 320); });
  drawn([&] { GuiComCreateRearSensorErrorWnd(s, f, 0, 0, 480, 320); });
  drawn([&] { GuiComCreateNoRearCameraWnd(s, f, 0, 0, 480, 320); });
  drawn([&] { GuiComCreateSDErrorFormatRequestWnd(s, f, 0, 0, 480, 320); });
  drawn([&] { GuiComCreateParkOffPopupWnd(s, f, 0, 0, 480, 320, 0); });
  drawn([&] { GuiComCreateParkOnPopupWnd(s, f, 0, 0, 480, 320, 0); });
  GuiPrint("Popup Display End\n");
}
