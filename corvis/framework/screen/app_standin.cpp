/*
 * Builds placeholder screens that answer their calls with a debug line and draw nothing. A class
 * template supplies the calls common to all screens on top of the screen class it is given, and
 * small subclasses add the extra entry points of the typed screens. The factory at the end picks
 * the class by app id, so that the base pointer it returns can still be cast to the typed screen
 * the switcher looks for.
 */
#include "screen/app_standin.h"

#include <cstdio>

#include "mem/bb_mem.h"
#include "screen/app_screens.h"

namespace {

// Deriving from the template argument instead of directly from CApplicationBase lets one body
// implement the common virtuals for each typed screen class.
template <class Screen>
class StandIn : public Screen {
 public:
  using Screen::Reload;
  StandIn(int id, const char* name) : id_(id) {
    // The 128 bytes include the terminator, so snprintf cuts a longer name to 127 characters. The
    // buffer comes from bbMemAlloc and has to go back through bbMemFree, which the destructor
    // does. It is filled before AppDebug because the log line prints it.
    this->m_name = static_cast<char*>(bbMemAlloc(128));
    std::snprintf(this->m_name, 128, "%s", name);
    this->m_debugLevel = 0;
    this->AppDebug("%s, ID:%d: not there yet\n", this->m_name, id_);
  }
  ~StandIn() override { bbMemFree(this->m_name); }

  int GetId() override { return id_; }
  char* GetName() override { return this->m_name; }
  void Init() override { NotThere("Init()"); }
  void Reset(void*, void**) override { NotThere("Reset()"); }
  void Exit() override { NotThere("Exit()"); }
  void Update() override { NotThere("Update()"); }
  void Reload() override { NotThere("Reload()"); }
  void onKeyEvent(KEY_MESSAGE k) override { this->AppDebug("onKeyEvent(%d, %d): not there yet\n", k.eventId, k.key); }
  void onTimerEvent(TIMER_MESSAGE t) override { this->AppDebug("onTimerEvent(%d): not there yet\n", t.timerId); }
  void onMouseEvent(MOUSE_MESSAGE m) override {
    this->AppDebug("onMouseEvent(%d, %d, %d, %d): not there yet\n", m.eventId, m.x, m.y, m.pressTimeMs);
  }
  void onUserEvent(USER_MESSAGE u) override {
    this->AppDebug("onUserEvent(%d, %d, %d, %d, %d): not there yet\n", u.eventId, u.param[0], u.param[1], u.param[2],
                   u.param[3]);
  }

 protected:
  void NotThere(const char* call) { this->AppDebug("%s: not there yet\n", call); }

 private:
  int id_;
};

class NotificationStandIn : public StandIn<CNotificationScreen> {
 public:
  using StandIn::StandIn;
  using StandIn::Reload;
  // Declaring this overload would hide the plain Reload() of the base; the using-declaration above
  // keeps both callable on this class.
  void Reload(int kind, int param) override { AppDebug("Reload(%d, %d): not there yet\n", kind, param); }
};

class RecordingStandIn : public StandIn<CRecordingScreen> {
 public:
  using StandIn::StandIn;
  using StandIn::Reload;
  void Reload(int loadType) override { AppDebug("Reload(%d): not there yet\n", loadType); }
  void SetSleepMode(int on) override { AppDebug("SetSleepMode(%d): not there yet\n", on); }
  void MainMenuOn() override { NotThere("MainMenuOn()"); }
};

class CalibrationStandIn : public StandIn<CCalibrationScreen> {
 public:
  using StandIn::StandIn;
  void SetStartApp(int id) override { AppDebug("SetStartApp(%d): not there yet\n", id); }
};

class PlayListStandIn : public StandIn<CPlayListScreen> {
 public:
  using StandIn::StandIn;
  void FileScan() override { NotThere("FileScan()"); }
};

class ListSettingStandIn : public StandIn<CListSettingScreen> {
 public:
  using StandIn::StandIn;
  void DisplayOn(int page) override { AppDebug("DisplayOn(%d): not there yet\n", page); }
  void SysInfoOn(int page) override { AppDebug("SysInfoOn(%d): not there yet\n", page); }
  void GotoLive() override { NotThere("GotoLive()"); }
};

class KSIntegrityStandIn : public StandIn<CKSIntegrityScreen> {
 public:
  using StandIn::StandIn;
  using StandIn::Reload;
  void Reload(int kind) override { AppDebug("Reload(%d): not there yet\n", kind); }
  void SetStartApp(int id) override { AppDebug("SetStartApp(%d): not there yet\n", id); }
};

}  // namespace

// The caller owns the new object. The listed ids need their typed class because GuiAppInit finds
// those screens with dynamic_cast: id 4 gives a PlayListStandIn, whose FileScan() can then be
// reached, while id 3 falls to the default and offers the common calls only.
CApplicationBase* GuiAppStandIn(int id, const char* name) {
  switch (id) {
    case 0: return new NotificationStandIn(id, name);
    case 1: return new RecordingStandIn(id, name);
    case 2: return new CalibrationStandIn(id, name);
    case 4: return new PlayListStandIn(id, name);
    case 6: return new ListSettingStandIn(id, name);
    case 9: return new KSIntegrityStandIn(id, name);
    default: return new StandIn<CApplicationBase>(id, name);
  }
}
