// What the factory menu and the engineering screen share: input only from
// 2 s after each entry (their enable timer), the "Not Enable" and "Already
// exit" lines, the keys and notices they only log, and their own 30-point
// font, opened by Init and closed with the screen.
#pragma once
#include "app_screen.h"

class CLockedScreen : public AppScreen<CApplicationBase> {
 public:
  void onKeyEvent(KEY_MESSAGE key) override {
    if (!Refused("onKeyEvent")) LogKey(key);
  }
  bool Enabled() const { return enabled_; }

 protected:
  using AppScreen::AppScreen;
  ~CLockedScreen() override {
    if (font_ != nullptr) TTF_CloseFont(font_);
  }
  void OpenFont() {
    if (font_ == nullptr) font_ = AppOpenFont(30);
  }
  // A handler refused while locked or once exited (logged).
  bool Refused(const char* handler) {
    if (!enabled_) {
      AppDebug(-1, "%s. Not Enable. Skip\n", handler);
      return true;
    }
    return Exited(handler);
  }
  // A user event refused as above (its lines name it), or the GPS update
  // that both only log: true when nothing more is to be done.
  bool UserHandled(const USER_MESSAGE& user) {
    if (!enabled_ || exited_) {
      AppDebug(-1, "onUserEvent[%d]. %s. Skip\n", user.eventId, !enabled_ ? "Not Enable" : "Already exit");
      return true;
    }
    if (user.eventId == GUI_MSG_ID_UI_GPS_SENSE_UPDATE) {
      AppDebug(2, "USER event : GUI_MSG_ID_UI_GPS_SENSE_UPDATE\n");
      return true;
    }
    return false;
  }

  bool enabled_ = false;
  TTF_Font* font_ = nullptr;
};
