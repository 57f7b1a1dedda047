// The screens this edition never creates: no slot holds them, and built
// directly each keeps its states: the factory menu's input lock, button
// overlaps and aging loop (the microphone test's end injected, as nothing
// sends it); the main menu's minute; the system information's warm-up,
// extremes and layouts; the engineering screen's lock, OK and overlap.
#include <cstring>

#include "application/screen_fixture.h"
#include "display/display_testing.h"
#include "dormant/back_door.h"
#include "dormant/main_menu.h"
#include "dormant/menu_factory.h"
#include "dormant/sys_info.h"
#include "ipc/gui_request.h"

namespace {

using screentest::Request;

MOUSE_MESSAGE Mouse(int event, int x, int y) { return MOUSE_MESSAGE{event, x, y, 0, {}}; }

// The screens are built on the test's stack and their handlers called directly, so no screen
// switch or dispatch stands between a test and a screen. What a screen asks for is read back from
// two queues: Requests() for the GUI's own requests, ToCorvad() for the messages to corvad.
class DormantTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    // Set before the base set-up runs, so NoSlotHoldsThem finds the slots empty of these screens
    // even with all four variables on.
    for (const char* v : {"BB_DEBUG_MENU_FACTORY", "BB_DEBUG_MAINMENU", "BB_DEBUG_SYSINFO", "BB_DEBUG_BACKDOOR"}) {
      ::setenv(v, "1", 1);
    }
    ScreenTest::SetUp();
  }
  void* Surface() { return surface(); }
  void** Fonts() { return reinterpret_cast<void**>(GuiGetFont()); }
  template <class Screen>
  static void Touch(Screen& s, int x, int y) {
    // Press and release at the same point: the press selects a button and the release acts on it.
    s.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_DOWN, x, y));
    s.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_UP, x, y));
  }
  // Hands the screen a tick at once, whether or not the timer is armed; the tests check the arming
  // separately with IsTimerStart.
  static void Timer(CApplicationBase& s, int id) { s.onTimerEvent(TIMER_MESSAGE{id}); }
  // Replaces the whole shared record, so a field the caller left at zero is zero for the screen
  // too.
  void Status(const CORVAD_INFO& info) { *GetBlackBoxAppInfo() = info; }
  // The messages to corvad since the last call.
  static std::vector<uint32_t> ToCorvad() {
    std::vector<uint32_t> ids;
    // Reading empties the queue, so a second call shows only what was sent in between.
    IPC_MESSAGE m;
    while (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) > 0) ids.push_back(m.id);
    return ids;
  }
};

TEST_F(DormantTest, NoSlotHoldsThem) {
  for (int id = 11; id <= 13; ++id) EXPECT_EQ(GuiAppGet(id), nullptr) << id;
  // Each slot is checked by type as well, since a screen could sit under another id. An empty slot
  // passes: dynamic_cast of a null pointer gives null.
  for (int id = 0; id < kGuiAppSlots; ++id) {
    CApplicationBase* s = GuiAppGet(id);
    EXPECT_TRUE(dynamic_cast<CMenuFactory*>(s) == nullptr && dynamic_cast<CMainMenu*>(s) == nullptr &&
                dynamic_cast<CSysInfo*>(s) == nullptr && dynamic_cast<CBackDoor*>(s) == nullptr)
        << id;
  }
}

TEST_F(DormantTest, TheFactoryMenuTakesInputAfterTwoSecondsAndTheHighestButtonOfAnOverlap) {
  CMenuFactory menu(11, "MenuFactory App", Surface(), Fonts());
  menu.Reload();
  EXPECT_EQ(Requests(), (std::vector<Request>{{220, 0, 0}})) << "the LEDs off";
  Touch(menu, 450, 170);
  EXPECT_TRUE(log_.Has("onMouseEvent. Not Enable. Skip\n"));
  EXPECT_EQ(IsTimerStart(51), 1);
  Timer(menu, 51);
  EXPECT_TRUE(menu.Enabled());
  EXPECT_EQ(IsTimerStart(51), 0);
  // (375, 215) lies in AGING and in CALI: CALI (4), which only logs.
  menu.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_DOWN, 375, 215));
  EXPECT_EQ(menu.Selected(), 4);
  menu.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_UP, 375, 215));
  EXPECT_TRUE(log_.Has("Event : FACTORY_BUTTON_CALI\n"));
  EXPECT_EQ(menu.Selected(), -1);
  // LED toggles; the request has no receiver and is dropped by the thread.
  Touch(menu, 300, 230);
  // The request is taken off the queue here, not through Requests(), because the handler needs the
  // message itself. Its parameter is 1 as Reload asked for 0.
  SYSTEM_MESSAGE m;
  ASSERT_EQ(SystemMessageReceive(&m, GUI_MSG_TYPE_UI), 1);
  EXPECT_EQ(m.id, 220);
  EXPECT_EQ(m.param1, 1);
  GuiRequestHandle(m);
  EXPECT_TRUE(log_.Has("gui Ui msg : Unknown msg - 220\n"));
  EXPECT_TRUE(ToCorvad().empty());
}

TEST_F(DormantTest, TheAgingLoopRunsMicrophoneCameraAndColoursUntilATouch) {
  CMenuFactory menu(11, "MenuFactory App", Surface(), Fonts());
  menu.Reload();
  Timer(menu, 51);
  // Drops the request Reload made, so that the next comparison sees only what AGING asks for.
  Requests();
  Touch(menu, 450, 170);  // AGING
  EXPECT_EQ(menu.Mode(), 0);
  EXPECT_EQ(menu.TestStep(), 2);
  EXPECT_EQ(ToCorvad(), (std::vector<uint32_t>{1221}));
  EXPECT_EQ(Requests(), (std::vector<Request>{{220, 28, 0}}));
  EXPECT_EQ(IsTimerStart(53), 1);
  Timer(menu, 53);
  EXPECT_EQ(menu.TestStep(), 2) << "waits for the microphone test";
  // Only this message moves the loop on from step 2 to step 5; the tick before it changed nothing.
  menu.onUserEvent(USER_MESSAGE{221, {}});
  EXPECT_EQ(menu.TestStep(), 5);
  // The layouts 3, 7, 2, then 4 starts the colours.
  std::vector<int> layouts;
  for (int i = 0; i < 4; ++i) {
    Timer(menu, 53);
    layouts.push_back(menu.LayoutType());
  }
  EXPECT_EQ(layouts, (std::vector<int>{3, 7, 2, 4}));
  EXPECT_EQ(menu.TestStep(), 6);
  // Six ticks go through the colours, and the last returns the loop to step 2, which sends 1221
  // again.
  for (int i = 0; i < 6; ++i) Timer(menu, 53);
  EXPECT_TRUE(log_.Has("[LCD_TEST] 6 WHITE\n"));
  EXPECT_TRUE(log_.Has("TIMER event : FACTORY_STATUS_COLOR:7\n"));
  EXPECT_EQ(menu.TestStep(), 2);
  EXPECT_EQ(ToCorvad(), (std::vector<uint32_t>{1221})) << "the loop starts again";
  Requests();
  // A touch on no particular button ends the loop: mode and step go back to -1, timer 53 gives way
  // to 52 and the LEDs go off.
  Touch(menu, 10, 10);
  EXPECT_EQ(menu.Mode(), -1);
  EXPECT_EQ(menu.TestStep(), -1);
  EXPECT_EQ(IsTimerStart(53), 0);
  EXPECT_EQ(IsTimerStart(52), 1);
  EXPECT_EQ(Requests(), (std::vector<Request>{{220, 0, 0}}));
}

TEST_F(DormantTest, TheMainMenuAsksToRecordAfterAMinuteOrOnReturn) {
  CMainMenu menu(12, "MainMenu App", Surface(), Fonts());
  menu.Reload();
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_MAINMENU_EXIT), 1);
  Touch(menu, 101, 91);  // PLAY
  EXPECT_TRUE(log_.Has("MAINMENU_ID_PLAY event\n"));
  Touch(menu, 5, 5);  // no entry
  // PLAY only logs and the second touch hits nothing, so neither leaves a request.
  EXPECT_TRUE(Requests().empty());
  Timer(menu, GUI_TIMER_ID_MAINMENU_EXIT);
  EXPECT_EQ(RequestIds(), (std::vector<int>{262}));
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_MAINMENU_EXIT), 0);
  menu.Reload();
  Touch(menu, 383, 231);  // RETURN
  EXPECT_EQ(RequestIds(), (std::vector<int>{262}));
  Touch(menu, 101, 231);  // SETTING
  EXPECT_EQ(GetAppID(), GUI_APP_LIST_SETTING);
}

TEST_F(DormantTest, TheSystemInformationWarmsUpForFiveTicksAndKeepsItsExtremes) {
  CORVAD_INFO a = {};
  // 12.5 is exact in a float, so the extremes can be compared for equality.
  a.voltageLevel = 12.5f;
  a.rearNum = 1;
  Status(a);  // and no memory total: the percentages are 0
  SetPIPTypeValue(2);
  CSysInfo info(13, "SysInfo App", Surface(), Fonts());
  int pushes = 0;
  corvis::testing::SetPushObserver([&](UI_RECT) { ++pushes; });
  info.Reload();
  for (int tick = 1; tick <= 4; ++tick) Timer(info, 48);
  EXPECT_EQ(pushes, 0) << "the first four ticks only start the extremes again";
  Timer(info, 48);
  EXPECT_GT(pushes, 0);
  EXPECT_EQ(info.Page(), 1) << "drawn page 0, then the pages turn";
  EXPECT_EQ(info.VoltMin(), 12.5f);
  GetBlackBoxAppInfo()->voltageLevel = 0;
  Timer(info, 48);
  Timer(info, 48);
  EXPECT_EQ(info.VoltMin(), 12.5f) << "a reading of 0 is no minimum";
  EXPECT_EQ(info.VoltMax(), 12.5f);
  // The observer holds a reference to the local count, so it must go before the test returns.
  corvis::testing::SetPushObserver(nullptr);

  // Outside the box: hidden, then the layouts with one rear camera.
  Touch(info, 100, 100);
  EXPECT_FALSE(info.Shown());
  EXPECT_EQ(RequestIds(), (std::vector<int>{280}));
  std::vector<Request> want;
  // The layout starts at 2, set above, so the third touch comes round to 2 and the box is back.
  for (int type : {3, 0, 2}) {
    Touch(info, 100, 100);
    want.push_back({313, type, 0});
  }
  EXPECT_EQ(Requests(), want);
  EXPECT_TRUE(info.Shown());
  Touch(info, 360, 0);  // the box
  EXPECT_TRUE(info.Shown());
}

TEST_F(DormantTest, TheEngineeringScreenLocksTwoSecondsAndEndsItsButtonsWithOk) {
  CBackDoor door(13, "BackDoor App", Surface(), Fonts());
  door.Reload();
  Touch(door, 100, 280);
  EXPECT_TRUE(log_.Has("onMouseEvent. Not Enable. Skip\n"));
  Timer(door, GUI_TIMER_ID_BACK_DOOR_ENABLE);
  ASSERT_TRUE(door.Enabled());
  // Read first, because the test does not set the starting value; SND must turn it to the
  // opposite.
  const int voice = GetVoiceMentValue();
  Touch(door, 100, 280);  // SND
  EXPECT_EQ(GetVoiceMentValue(), voice == 0 ? 1 : 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{{309, 0, 0}}));
  // (400, 280) lies in VICREC and in OK: OK.
  door.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_DOWN, 400, 280));
  EXPECT_EQ(door.Selected(), 3);
  door.onMouseEvent(Mouse(GUI_MSG_ID_UI_MOUSE_UP, 400, 280));
  EXPECT_EQ(door.MenuStatus(), 3);
  Touch(door, 100, 280);
  // Press and release are each refused and logged once, hence two lines, and the voice setting
  // keeps the value SND gave it.
  EXPECT_EQ(log_.Count("onMouseEvent. not Menu status\n"), 2u);
  EXPECT_EQ(GetVoiceMentValue(), voice == 0 ? 1 : 0);
}

}  // namespace
