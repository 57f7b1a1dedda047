// The screen base class. Every screen of corvis is one object of a class
// derived from CApplicationBase, created once at start and kept for the
// life of the process; the switcher (app_switcher.h) makes one of them the
// active screen, whose handlers the receive thread calls with every event.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>

#include "ipc/gui_msg.h"

class CApplicationBase {
 public:
  CApplicationBase();
  virtual ~CApplicationBase();
  CApplicationBase(const CApplicationBase&) = delete;
  CApplicationBase& operator=(const CApplicationBase&) = delete;

  virtual int GetId() = 0;
  virtual char* GetName() = 0;
  // One-time set-up.
  virtual void Init() = 0;
  // A new drawing surface and font table.
  virtual void Reset(void* surface, void** fonts) = 0;
  // Leaves the screen: timers stopped, windows deleted, marked exited.
  virtual void Exit() = 0;
  // Redraws the current window.
  virtual void Update() = 0;
  // Enters the screen with its default content.
  virtual void Reload() = 0;
  virtual void onKeyEvent(KEY_MESSAGE key) = 0;
  virtual void onTimerEvent(TIMER_MESSAGE timer) = 0;
  virtual void onMouseEvent(MOUSE_MESSAGE mouse) = 0;
  virtual void onUserEvent(USER_MESSAGE user) = 0;

  // "[name] " and the text, always printed (no name: the text alone).
  void AppDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same when level is not above the screen's debug level.
  void AppDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

 protected:
  char* m_name = nullptr;      // owned by the derived screen (a 128-byte block)
  int32_t m_debugLevel = -1;   // from the screen's BB_DEBUG_<screen>

 private:
  void DebugLineV(const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
};
