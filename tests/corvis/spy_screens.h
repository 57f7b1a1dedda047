// Spy screens for the switcher and receive-thread tests: every slot's maker
// gives a screen that records each call it takes as one text line, with
// the app id first ("0 Reload(5, 0)", "4 mouse 212 100 200 0 0", "1 timer 7").
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "screen/app_screens.h"
#include "screen/app_switcher.h"

namespace corvistest {

// Fills every slot of the switcher with a screen that only notes the calls it gets. InstallSpies
// makes MakeSpy the maker of each slot and has GuiAppInit build the screens. Their overrides
// format each call as text and pass it through Spy::Add to the one list behind Calls(), which a
// test empties with Take and compares. That list is locked, so screens may be called on another
// thread while the test reads it; the list of made screens has no lock. RemoveSpies undoes the
// installation.
class SpyCalls {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // The calls so far, forgotten.
  std::vector<std::string> Take() {
    // Swapped out under the lock that Add takes, so a call lands either in this result or in the
    // next one.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

inline SpyCalls& Calls() {
  // One list for the whole program, made on first use, so the spies need no pointer to it.
  static SpyCalls calls;
  return calls;
}

// What each maker was given, in the order they ran.
struct Made {
  int id;
  std::string name;
  TTF_Font** fonts;
};
inline std::vector<Made>& MadeScreens() {
  static std::vector<Made> made;
  return made;
}

// Deriving from the given screen class lets the spies below override the methods that only that
// class has.
template <class Base>
class Spy : public Base {
 public:
  using Base::Reload;
  explicit Spy(int id) : id_(id) {}
  int GetId() override { return id_; }
  char* GetName() override { return nullptr; }
  void Init() override { Add("Init"); }
  void Reset(void*, void**) override { Add("Reset"); }
  void Exit() override { Add("Exit"); }
  void Update() override { Add("Update"); }
  void Reload() override { Add("Reload()"); }
  void onKeyEvent(KEY_MESSAGE k) override { Add(Words("key", {k.eventId, k.key})); }
  void onTimerEvent(TIMER_MESSAGE t) override { Add(Words("timer", {t.timerId})); }
  void onMouseEvent(MOUSE_MESSAGE m) override {
    // Four fixed numbers, then the extra words. In "4 mouse 212 100 200 0 0" the event is 212 at
    // (100, 200), the press time 0 and the last 0 an extra word.
    std::vector<int> w = {m.eventId, m.x, m.y, m.pressTimeMs};
    for (int v : m.words) w.push_back(v);
    Add(Words("mouse", w));
  }
  void onUserEvent(USER_MESSAGE u) override {
    Add(Words("user", {u.eventId, u.param[0], u.param[1], u.param[2], u.param[3]}));
  }

 protected:
  // The id in front tells the screens apart in the shared list.
  void Add(const std::string& call) { Calls().Add(std::to_string(id_) + " " + call); }
  static std::string Words(const char* what, const std::vector<int>& words) {
    std::string s = what;
    for (int w : words) s += " " + std::to_string(w);
    return s;
  }
  // Written like a C++ call: "Reload" with {5, 0} becomes "Reload(5, 0)". Words separates its
  // numbers with spaces alone.
  static std::string Call(const char* what, const std::vector<int>& args) {
    std::string s = std::string(what) + "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + std::to_string(args[i]);
    return s + ")";
  }

 private:
  int id_;
};

class SpyNotification : public Spy<CNotificationScreen> {
 public:
  using Spy::Reload;
  using Spy::Spy;
  // An override hides the other Reload overloads by name; the using declaration keeps the one
  // without arguments callable.
  void Reload(int kind, int param) override { Add(Call("Reload", {kind, param})); }
};
class SpyRecording : public Spy<CRecordingScreen> {
 public:
  using Spy::Reload;
  using Spy::Spy;
  void Reload(int loadType) override { Add(Call("Reload", {loadType})); }
  void SetSleepMode(int on) override { Add(Call("SetSleepMode", {on})); }
  void MainMenuOn() override { Add("MainMenuOn()"); }
};
class SpyCalibration : public Spy<CCalibrationScreen> {
 public:
  using Spy::Spy;
  void SetStartApp(int id) override { Add(Call("SetStartApp", {id})); }
};
class SpyPlayList : public Spy<CPlayListScreen> {
 public:
  using Spy::Spy;
  void FileScan() override { Add("FileScan()"); }
};
class SpyListSetting : public Spy<CListSettingScreen> {
 public:
  using Spy::Spy;
  void DisplayOn(int page) override { Add(Call("DisplayOn", {page})); }
  void SysInfoOn(int page) override { Add(Call("SysInfoOn", {page})); }
  void GotoLive() override { Add("GotoLive()"); }
};
class SpyKSIntegrity : public Spy<CKSIntegrityScreen> {
 public:
  using Spy::Reload;
  using Spy::Spy;
  void Reload(int kind) override { Add(Call("Reload", {kind})); }
  void SetStartApp(int id) override { Add(Call("SetStartApp", {id})); }
};

inline CApplicationBase* MakeSpy(int id, const char* name, SDL_Surface*, TTF_Font** fonts) {
  // Noted before the switch, so slots that get the plain spy are listed too.
  MadeScreens().push_back({id, name, fonts});
  switch (id) {
    case GUI_APP_NOTIFICATION: return new SpyNotification(id);
    case GUI_APP_RECORDING: return new SpyRecording(id);
    case GUI_APP_CALIBRATION: return new SpyCalibration(id);
    case GUI_APP_PLAY_LIST: return new SpyPlayList(id);
    case GUI_APP_LIST_SETTING: return new SpyListSetting(id);
    case GUI_APP_KS_INTEGRITY: return new SpyKSIntegrity(id);
    // Slots without a class of their own record just the calls common to all screens.
    default: return new Spy<CApplicationBase>(id);
  }
}

// Spies in every slot, made and in the table; no screen active, no calls
// recorded yet.
inline void InstallSpies() {
  // The order matters: the old screens go first, the makers are set before GuiAppInit runs them,
  // and the list of made screens is cleared in between so that it holds this round only.
  GuiAppDestroy();
  for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, MakeSpy);
  MadeScreens().clear();
  GuiAppInit();
  // Drops whatever the screens recorded while being set up.
  Calls().Take();
}

inline void RemoveSpies() {
  GuiAppDestroy();
  // A null maker takes MakeSpy out of the slot, so a later GuiAppInit builds no spies.
  for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, nullptr);
}

}  // namespace corvistest
