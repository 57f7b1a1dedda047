// What the play folder menu, the play list and the playback screen share
// beyond their interface: the id, the name block and log level, the surface
// and fonts they draw with, the exited flag, the main window, and the log
// lines of keys and of the notices every screen names.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdio>
#include <memory>

#include "ipc/gui_msg.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"
#include "window/window_base.h"

// The whole display.
constexpr int kPlayScreenW = 480, kPlayScreenH = 320;

// The notices every screen takes note of (SD, heat, GPS, record and event
// notices); true for them.
bool PlayScreenNotice(int eventId);

template <class Interface>
class PlayScreen : public Interface {
 public:
  int GetId() override { return id_; }
  char* GetName() override { return this->m_name; }
  void Init() override { this->AppDebug(0, "Init\n"); }
  void Reset(void* surface, void** fonts) override {
    this->AppDebug(0, "Reset\n");
    surface_ = static_cast<SDL_Surface*>(surface);
    fonts_ = reinterpret_cast<TTF_Font**>(fonts);
    DropWindows();
  }
  void Update() override {}
  bool IsExited() const { return exited_; }
  const CWindowBase* Window() const { return window_.get(); }

 protected:
  // debugModule: "PLAYLIST" reads BB_DEBUG_PLAYLIST.
  PlayScreen(int id, const char* name, const char* debugModule, SDL_Surface* surface, TTF_Font** fonts)
      : id_(id), surface_(surface), fonts_(fonts) {
    this->m_name = static_cast<char*>(bbMemAlloc(128));
    if (this->m_name != nullptr) std::snprintf(this->m_name, 128, "%s", name);
    this->m_debugLevel = bb::LogLevelFromEnv(debugModule);
    this->AppDebug(0, "%s, ID:%d, Dbg:%d\n", name, id_, this->m_debugLevel);
  }
  ~PlayScreen() override { bbMemFree(this->m_name); }
  // The derived screen's destructor calls it: its Exit is out of the
  // base's reach by then.
  void Destroy() {
    this->AppDebug(0, "~%s\n", this->m_name);
    this->Exit();
  }
  virtual void DropWindows() { window_.reset(); }
  // A handler called once the screen has exited: logged, true.
  bool Exited(const char* handler) {
    if (exited_) this->AppDebug(-1, "%s. Already exit. Skip\n", handler);
    return exited_;
  }
  // Makes window the main window, drawn and shown.
  void Show(CWindowBase* window) {
    window_.reset(window);
    RedrawAll();
  }
  void RedrawAll() {
    if (!window_) return;
    window_->DrawAll(0);
    window_->Update();
  }
  void Redraw(int kind, int identifier) {
    if (window_) window_->Update(kind, identifier);
  }
  void LogKey(KEY_MESSAGE key) {
    if (key.eventId == GUI_MSG_ID_UI_KEY_DOWN) {
      this->AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", key.key);
    } else if (key.eventId == GUI_MSG_ID_UI_KEY_UP) {
      this->AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", key.key);
    } else {
      this->AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(key.eventId));
    }
  }
  // A notice by its name; any other event is not used.
  void LogNotice(USER_MESSAGE user) {
    if (!PlayScreenNotice(user.eventId)) {
      this->AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
    } else if (const char* name = GuiMsgName(user.eventId)) {
      this->AppDebug(2, "USER event : %s\n", name);
    } else {
      this->AppDebug(2, "USER event : %d\n", user.eventId);
    }
  }

  int id_;
  bool exited_ = true;
  SDL_Surface* surface_;
  TTF_Font** fonts_;
  std::unique_ptr<CWindowBase> window_;
};
