// What the screen tests share: a board with the display set up, the real
// screens of corvis/application in their slots and spies in the others,
// the settings at their defaults, the timers on a manual clock whose
// expiries reach the active screen, and the requests the screens post.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app_makers.h"
#include "app_testing.h"
#include "corvis_test.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_receive.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "spy_screens.h"
#include "support/log_capture.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace screentest {

// A request as the request thread takes it.
struct Request {
  int id, p1, p2;
  bool operator==(const Request& o) const { return id == o.id && p1 == o.p1 && p2 == o.p2; }
};
inline void PrintTo(const Request& r, std::ostream* os) { *os << "{" << r.id << ", " << r.p1 << ", " << r.p2 << "}"; }

class ScreenTest : public corvistest::DisplayTest {
 protected:
  bb::sim::BoardOptions Options() const override {
    bb::sim::BoardOptions o;
    o.cardMounted = true;
    return o;
  }
  void SetUp() override {
    DisplayTest::SetUp();
    SettingSetDebeg(0, "KT-71A", "test");
    MakeDefaultSetting();
    ClearSettingUpdate();
    GuiRecordsClear();
    SetWakeupfromSleep(0);
    IPCMessageInit(0, "screens-test");
    clock_ = std::make_unique<bb::timer::testing::ManualClock>();
    ASSERT_EQ(TimerInit("Gui", kGuiTimerCount, Expire), 1);
    // The screens' lines of level 1 (the events they act on) are seen.
    for (const char* v : {"BB_DEBUG_NOTIFICATION", "BB_DEBUG_RECORDING", "BB_DEBUG_SETTING", "BB_DEBUG_KSINTEGRITY"}) {
      ::setenv(v, "1", 1);
    }
    GuiAppDestroy();
    for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, corvistest::MakeSpy);
    InstallScreens();
    GuiAppInit();
    GuiIpcReset();
    corvistest::Calls().Take();
    SystemMessageClear(0);
  }
  void TearDown() override {
    GuiAppDestroy();
    for (int id = 0; id < kGuiAppSlots; ++id) GuiAppSetMaker(id, nullptr);
    TimerDestroy();
    clock_.reset();
    SystemMessageClear(0);
    corvis::testing::SetWallClock(nullptr);
    corvis::testing::SetRandom(nullptr);
    DisplayTest::TearDown();
  }

  // The real screens into their slots, over the spies. The play screens
  // have tests of their own (play_fixture.h); here they stay spies, so that
  // the ways into them are seen.
  virtual void InstallScreens() {
    GuiApplicationInstall();
    for (int id : {GUI_APP_PLAY_FOLDER_MENU, GUI_APP_PLAY_LIST, GUI_APP_PLAY_VIDEO}) {
      GuiAppSetMaker(id, corvistest::MakeSpy);
    }
  }

  // A timer's expiry, as the receive thread hands it on.
  static void Expire(int id) {
    if (CApplicationBase* app = GuiAppGet(GetAppID())) app->onTimerEvent(TIMER_MESSAGE{id});
  }
  void Advance(uint64_t ms) { clock_->Advance(ms); }

  // The requests posted since the last call.
  static std::vector<Request> Requests() {
    std::vector<Request> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI) > 0) {
      out.push_back({m.id, m.param1, m.param2});
      bbMemFree(m.payload);
    }
    return out;
  }
  static std::vector<int> RequestIds() {
    std::vector<int> ids;
    for (const Request& r : Requests()) ids.push_back(r.id);
    return ids;
  }

  // A queue-2000 message through the receive dispatch.
  static void Send(uint32_t id, std::vector<int32_t> words = {}) {
    GuiIpcHandle(IpcMakeMessage(IPC_QUEUE_CORVIS, id, words.data(), words.size() * 4));
  }
  // A tap (press and release) at a point of the screen.
  static void Tap(int x, int y) { Send(2113, {x, y}); }
  static void User(int event, int p1 = 0) {
    USER_MESSAGE u = {event, {p1, 0, 0, 0}};
    GuiAppGet(GetAppID())->onUserEvent(u);
  }

  template <class Screen>
  static Screen* App(int id) {
    return dynamic_cast<Screen*>(GuiAppGet(id));
  }

  std::unique_ptr<bb::timer::testing::ManualClock> clock_;
  bbtest::LogCapture log_;
};

}  // namespace screentest
