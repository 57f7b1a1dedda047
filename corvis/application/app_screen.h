// What every screen of corvis/application has beyond its interface of
// app_screens.h: its id, its name block and log level, the surface and
// fonts it draws with, its exited flag, its current window, and the guards
// and log-only handlers they share.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <memory>

#include "app_common.h"
#include "mem/bb_mem.h"
#include "screen/app_screens.h"
#include "window/window_base.h"

template <class Interface>
class AppScreen : public Interface {
 public:
  int GetId() override { return id_; }
  char* GetName() override { return this->m_name; }
  void Init() override { this->AppDebug(0, "Init\n"); }
  // The new surface and fonts; the window goes with the old ones.
  void Reset(void* surface, void** fonts) override {
    this->AppDebug(0, "Reset\n");
    surface_ = static_cast<SDL_Surface*>(surface);
    fonts_ = reinterpret_cast<TTF_Font**>(fonts);
    window_.reset();
  }
  const CWindowBase* Window() const { return window_.get(); }

 protected:
  // debugVariable: the screen's BB_DEBUG_<screen>; initLine: the screen logs
  // "Init" when it is made.
  AppScreen(int id, const char* name, const char* debugVariable, void* surface, void** fonts, bool initLine)
      : id_(id), surface_(static_cast<SDL_Surface*>(surface)), fonts_(reinterpret_cast<TTF_Font**>(fonts)) {
    this->m_name = AppNameCopy(name);
    this->m_debugLevel = AppDebugLevel(debugVariable);
    this->AppDebug(0, "%s, ID:%d, Dbg:%d\n", this->m_name, id_, this->m_debugLevel);
    if (initLine) this->AppDebug(0, "Init\n");
  }
  ~AppScreen() override {
    bbMemFree(this->m_name);
    this->m_name = nullptr;
  }
  // The derived screen's destructor calls it, as its Exit is out of the
  // base's reach by then.
  void Destroy() {
    this->AppDebug(0, "~%s\n", this->m_name);
    this->Exit();
  }
  // A handler called once the screen has exited: logged, true.
  bool Exited(const char* handler) {
    if (exited_) this->AppDebug(-1, "%s. Already exit. Skip\n", handler);
    return exited_;
  }
  void Show(CWindowBase* window) {
    window_.reset(window);
    RedrawAll();
  }
  // The whole window drawn and pushed again, or one component of it.
  void RedrawAll() {
    if (!window_) return;
    window_->DrawAll(0);
    window_->Update();
  }
  void Redraw(int kind, int identifier) {
    if (window_) window_->Update(kind, identifier);
  }
  // A touch's guard and log lines: true for a press or a release (*press
  // tells which), false for a screen exited or another event (logged).
  bool Touched(MOUSE_MESSAGE mouse, bool* press, int releaseLevel = 2) {
    if (Exited("onMouseEvent")) return false;
    *press = mouse.eventId == GUI_MSG_ID_UI_MOUSE_DOWN;
    if (*press) {
      this->AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", mouse.x, mouse.y);
      return true;
    }
    if (mouse.eventId != GUI_MSG_ID_UI_MOUSE_UP) {
      this->AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(mouse.eventId));
      return false;
    }
    this->AppDebug(releaseLevel, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", mouse.x, mouse.y);
    return true;
  }
  // A touch of a screen with one window: the press handed to the window
  // for its look; true for a release, which the caller hands to the window
  // for its id.
  bool TouchReleased(MOUSE_MESSAGE mouse) {
    bool press = false;
    if (!Touched(mouse, &press)) return false;
    if (press && window_) window_->onMouseEvent(mouse);
    return !press;
  }
  // Keys only logged.
  void LogKey(KEY_MESSAGE key) {
    if (key.eventId == GUI_MSG_ID_UI_KEY_DOWN) {
      this->AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", key.key);
    } else if (key.eventId == GUI_MSG_ID_UI_KEY_UP) {
      this->AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", key.key);
    } else {
      this->AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(key.eventId));
    }
  }
  // The notices every screen names; any other event is not used.
  void LogNotice(USER_MESSAGE user) {
    if (const char* name = AppNoticeName(user.eventId)) {
      this->AppDebug(2, "USER event : %s\n", name);
    } else {
      this->AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
    }
  }

  int id_;
  bool exited_ = true;
  SDL_Surface* surface_;
  TTF_Font** fonts_;
  std::unique_ptr<CWindowBase> window_;
};
