/*
 * Runs a hand-operated test screen as a small state machine. A press only marks a button in
 * selected_; the release starts its test, and mode_ and testStep_ then decide what later touches,
 * timer ticks and the microphone-end message do. Reload has to run on entry: it starts the timers
 * and puts mode_ and testStep_ back to -1, the idle state in which the status block is redrawn. A
 * test moves on through Step on timer 53, through MicTestEnd on message 221 and through Release on
 * touches.
 */
#include "dormant/menu_factory.h"

#include <cstdio>
#include <ctime>

#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "ipc/gui_senders.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kW = kAppScreenW, kH = kAppScreenH;
constexpr int kButtons = 9;
// 180 x 60 each; they overlap, and a press in several takes the last.
constexpr int kButtonAt[kButtons][2] = {{370, 159}, {10, 212}, {130, 212}, {250, 212}, {370, 212},
                                        {10, 265},  {130, 265}, {250, 265}, {370, 265}};
constexpr const char* kLabels[kButtons] = {"AGING", "AUTO", "MIC", "LED", "CALI", "CAMERA", "COLOR", "FINISH", "EXIT"};
// The values index kButtonAt and kLabels, so the three must keep one order. Release also relies on
// the first three being the tests that keep their button lit.
enum : int { kAging, kAuto, kMic, kLed, kCali, kCamera, kColor, kFinish, kExit };

// Timers of the menu.
constexpr int kTimerEnable = GUI_TIMER_ID_MENU_FACTORY_ENABLE, kTimerContents = 52, kTimerTest = 53;
// Requests and the message without a receiver in this edition.
constexpr int kLedRequest = 220, kFinishRequest = 222, kMicTestMessage = 1221, kMicTestEnd = 221;

UI_RECT ButtonRect(int i) { return AppRect(kButtonAt[i][0], kButtonAt[i][1], 180, 60); }

bool InButton(int i, int x, int y) {
  return x >= kButtonAt[i][0] && x < kButtonAt[i][0] + 180 && y >= kButtonAt[i][1] && y < kButtonAt[i][1] + 60;
}

// The colour test's steps: fill, label and its colour.
struct ColourTest {
  int fill;
  const char* label;
  int text;
};
// colourStep_ is the index. fill goes through GetGuiColorByIndex and text through AppColour, two
// separate lookups. Both the aging and the COLOR button show entries 2 to 6: black, blue, green,
// red, white.
constexpr ColourTest kColourSteps[] = {{0, "WHITE", 0}, {0, "WHITE", 1}, {1, "BLACK", 0}, {4, "BLUE", 3},
                                       {3, "GREEN", 2}, {2, "RED", 0},   {0, "WHITE", 1}};

}  // namespace

CMenuFactory::CMenuFactory(int id, const char* name, void* surface, void** fonts)
    : CLockedScreen(id, name, "BB_DEBUG_MENU_FACTORY", surface, fonts, false) {
  Init();
}

CMenuFactory::~CMenuFactory() { Destroy(); }

void CMenuFactory::Init() {
  AppDebug(0, "Init\n");
  OpenFont();
  selected_ = mode_ = testStep_ = -1;
  colourStep_ = 1;
  rearNum_ = 0;
  layoutType_ = 4;
  ledState_ = 0;
}

void CMenuFactory::Exit() {
  AppDebug(0, "Exit\n");
  enabled_ = false;
  // Makes onTimerEvent drop a tick that still arrives after its timer was killed.
  exited_ = true;
  for (int t : {kTimerEnable, kTimerContents, kTimerTest}) KillTimer(t);
}

void CMenuFactory::Reload() {
  AppDebug(0, "Reload\n");
  GetBlackBoxAppInfo();
  mode_ = testStep_ = -1;
  enabled_ = false;
  exited_ = false;
  Led(0);
  StartTimer(kTimerEnable, 2000);
  ClearScreen();
  ContentsUpdate(1);
  StartTimer(kTimerContents, 500);
}

void CMenuFactory::ClearScreen() {
  const UI_RECT all = AppRect(0, 0, kW, kH);
  // 0 is passed as the colour itself, not as an index: index 0 is what the colour test labels
  // WHITE.
  GuiDrawFillRect(surface_, all, 0);
  GuiUpdateRect(surface_, all);
}

void CMenuFactory::BlackScreen() {
  const UI_RECT all = AppRect(0, 0, kW, kH);
  GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, 1));
  GuiUpdateRect(surface_, all);
}

void CMenuFactory::Led(int state) {
  ledState_ = state;
  GuiParamCommand(kLedRequest, state);
}

// Buttons are painted in index order, so where two overlap the later one lies on top, the same one
// a press there selects. update 0 leaves the flush to the caller, so ContentsUpdate shows text and
// buttons in one go.
void CMenuFactory::MenuButton(int update) {
  for (int i = 0; i < kButtons; ++i) {
    const UI_RECT r = AppOnScreen(ButtonRect(i));
    GuiDrawFillRect(surface_, r, GetGuiColorByIndex(surface_, i == selected_ ? 3 : 0));
    GuiDrawStringAlign(surface_, r, font_, kLabels[i], AppColour(1), 1, 1);
  }
  if (update > 0) GuiUpdateRect(surface_, AppRect(0, 0, kW, kH));
}

void CMenuFactory::ContentsUpdate(int draw) {
  if (draw == 0) return;
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  const time_t now = AppWallClock();
  struct tm t;
  gmtime_r(&now, &t);
  GuiDirectDrawClear(surface_, AppRect(0, 0, kW, kH), 0);
  char lines[6][128];
  std::snprintf(lines[0], sizeof lines[0], "S/W ver: %d.%d.%d(%d%d%d)     MODEL: %s", 1, 0, 0, 0, 0, 0, "KT-71A");
  std::snprintf(lines[1], sizeof lines[1], "Time: %04d/%02d/%02d %02d:%02d:%02d OK     Volume: %d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, GetSpeakerVolumeValue() + 1);
  std::snprintf(lines[2], sizeof lines[2], "Temp: %d.0'C     Gsens: X:%1.2f Y:%1.2f Z:%1.2f", a->temperature,
                static_cast<double>(a->gsensorX), static_cast<double>(a->gsensorY), static_cast<double>(a->gsensorZ));
  std::snprintf(lines[3], sizeof lines[3], "%s",
                a->gpsStatus == 1 ? "GPS: CONNECT" : a->gpsStatus == 2 ? "GPS: RECEIVE" : "GPS: DISCONNECT");
  std::snprintf(lines[4], sizeof lines[4], "Clk: %02d, LongClk: %02d", 0, 0);
  std::snprintf(lines[5], sizeof lines[5], "Vol: %2.2fV", static_cast<double>(a->voltageLevel));
  for (int i = 0; i < 6; ++i) {
    GuiDrawStringAlign(surface_, AppRect(30, 30 + 50 * i, kW - 30, 50), font_, lines[i], AppColour(0), 0, 0);
  }
  MenuButton(0);
  GuiUpdateRect(surface_, AppRect(0, 0, kW, kH));
}

void CMenuFactory::LCD_TEST() {
  const ColourTest& s = kColourSteps[colourStep_ < 0 || colourStep_ > 6 ? 6 : colourStep_];
  // Steps 0 and 1 also ask for the display to go off and on; the tests in this class pass neither,
  // as they draw from step 2.
  if (colourStep_ == 0) {
    AppDebug(0, "%s ------> LCD Off Request(%d).\n", m_name, colourStep_);
    GuiCommand(GUI_MSG_ID_UI_LCD_OFF_REQUEST);
  } else if (colourStep_ == 1) {
    AppDebug(0, "%s ------> LCD On Request(%d).\n", m_name, colourStep_);
    GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
  }
  AppDebug(0, "[LCD_TEST] %d %s\n", colourStep_, s.label);
  const UI_RECT all = AppRect(0, 0, kW, kH);
  GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, s.fill));
  GuiDrawStringAlign(surface_, all, fonts_ != nullptr ? fonts_[GetFontIndex(30)] : nullptr, s.label,
                     AppColour(s.text), 1, 1);
  GuiUpdateRect(surface_, all);
}

// With next set, type is ignored and the layout goes round 4, 3, 7, 2 and back to 4; any other
// value joins at 4. With next 0, type is taken as it is. The value sent is read back through
// GetPIPTypeValue for the current rearNum, so the setting has to be stored before the request.
int CMenuFactory::PIPTypeChange(int next, int type) {
  rearNum_ = GetBlackBoxAppInfo()->rearNum;
  if (next != 0) {
    switch (layoutType_) {
      case 3: layoutType_ = 7; break;
      case 4: layoutType_ = 3; break;
      case 7: layoutType_ = 2; break;
      default: layoutType_ = 4; break;
    }
  } else {
    layoutType_ = type;
  }
  SetPIPTypeValue(layoutType_);
  SetSettingUpdate();
  AppDebug(0, "%s ------> PIP Type Change Request(rearNum:%d) : %d/%d\n", m_name, rearNum_, layoutType_,
           GetPIPTypeValue(rearNum_));
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, GetPIPTypeValue(rearNum_));
  return layoutType_;
}

void CMenuFactory::LiveOn(int enable) {
  AppDebug(0, "%s ------> Live %s Request\n", m_name, enable != 0 ? "ENABLE" : "DISABLE");
  if (enable != 0) {
    ClearScreen();
    return;
  }
  const UI_RECT all = AppRect(0, 0, kW, kH);
  GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, kGuiKeyColor));
  GuiUpdateRect(surface_, all);
}

void CMenuFactory::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (Refused("onMouseEvent") || !Touched(mouse, &press)) return;
  if (!press) return Release();
  // While a test runs selected_ must not move, because the lit button belongs to that test.
  if (testStep_ != -1) return;
  // No break, so the last match wins: a press at (260, 268) lies in buttons 2, 3, 6 and 7 and
  // selects 7, FINISH.
  for (int i = 0; i < kButtons; ++i) {
    if (InButton(i, mouse.x, mouse.y)) selected_ = i;
  }
  MenuButton(1);
}

// Acts on selected_, not on the release position: sliding off a button still starts it. The checks
// go from a running test down to the idle menu, so a button is looked at only when mode_ and
// testStep_ are both -1.
void CMenuFactory::Release() {
  if (mode_ == 0) {  // any touch ends the aging
    KillTimer(kTimerTest);
    if (testStep_ == 5) PIPTypeChange(0, 4);
    if (testStep_ == 6) ClearScreen();
    Led(0);
    selected_ = mode_ = testStep_ = -1;
    // The aging had killed the contents timer; without this the menu would not come back.
    StartTimer(kTimerContents, 500);
    return;
  }
  if (mode_ == 1) return;
  if (testStep_ == 6) {
    // COLOR starts at 2, so four releases show steps 3 to 6 and the fifth makes 7 and ends the
    // test. The contents timer was never stopped and redraws the menu on its next tick.
    if (++colourStep_ <= 6) {
      LCD_TEST();
    } else {
      testStep_ = -1;
    }
    return;
  }
  // Covers the manual microphone test and steps 7 and 8, which hold the screen shut until Reload.
  if (testStep_ != -1) return;
  const int button = selected_;
  // The three tests that begin with the microphone keep their button lit until they end; the
  // others, and a release with nothing selected, clear the mark first.
  if (button < kAging || button > kMic) {
    selected_ = -1;
    MenuButton(1);
  }
  switch (button) {
    case kAging:
      AppDebug(1, "Event : FACTORY_BUTTON_AGING\n");
      KillTimer(kTimerContents);
      ClearScreen();
      mode_ = 0, testStep_ = 2;
      GuiAppIPCCommand(kMicTestMessage);
      Led(28);
      StartTimer(kTimerTest, 2000);
      return;
    case kAuto:
      AppDebug(1, "Event : FACTORY_BUTTON_AUTO\n");
      KillTimer(kTimerContents);
      mode_ = 1, testStep_ = 2;
      GuiAppIPCCommand(kMicTestMessage);
      return;
    case kMic:
      AppDebug(1, "Event : FACTORY_BUTTON_MIC\n");
      testStep_ = 2;
      GuiAppIPCCommand(kMicTestMessage);
      return;
    case kLed:
      AppDebug(1, "Event : FACTORY_BUTTON_LED\n");
      return Led(ledState_ == 0 ? 1 : 0);
    case kCali:
      AppDebug(1, "Event : FACTORY_BUTTON_CALI\n");
      return;
    case kCamera:
      AppDebug(1, "Event : FACTORY_BUTTON_CAMERA\n");
      PIPTypeChange(1, 0);
      return;
    case kColor:
      AppDebug(1, "Event : FACTORY_BUTTON_COLOR\n");
      testStep_ = 6, colourStep_ = 2;
      return LCD_TEST();
    case kFinish:
      AppDebug(1, "Event : FACTORY_BUTTON_FINISH\n");
      // The timers stop first, or a contents tick could paint the menu over the black screen.
      Exit();
      BlackScreen();
      testStep_ = 7;
      GuiCommand(kFinishRequest);
      return;
    case kExit:
      AppDebug(1, "Event : FACTORY_BUTTON_EXIT\n");
      Exit();
      ClearScreen();
      testStep_ = 8;
      return;
    default:
      AppDebug(-1, "Event ID Error - %d event\n", button);
  }
}

// The aging goes on to the camera cycle. The automatic test lights the LED for one 2 s tick and
// leaves the ending to Step. With no mode set the manual test is over and all goes back to idle.
void CMenuFactory::MicTestEnd() {
  if (mode_ == 0) {
    testStep_ = 5;
    StartTimer(kTimerTest, 2000);
  } else if (mode_ == 1) {
    Led(1);
    testStep_ = 3;
    StartTimer(kTimerTest, 2000);
  } else {
    selected_ = mode_ = testStep_ = -1;
  }
}

// Timer 53: the next step of the aging or the automatic test.
void CMenuFactory::Step() {
  if (mode_ == 0) {
    switch (testStep_) {
      case 5:
        // From layout 4 the ticks set 3, 7, 2 and 4, and the fourth one opens the colour stage;
        // started from 7 it takes two. colourStep_ is 1 here because the next tick raises it
        // before drawing.
        if (PIPTypeChange(1, 0) == 4) testStep_ = 6, colourStep_ = 1;
        return;
      case 6:
        // Five ticks draw steps 2 to 6; the sixth makes 7 and sends the aging back to the
        // microphone test, so it never ends by itself.
        if (++colourStep_ < 7) return LCD_TEST();
        AppDebug(0, "TIMER event : FACTORY_STATUS_COLOR:%d\n", colourStep_);
        ClearScreen();
        testStep_ = 2;
        GuiAppIPCCommand(kMicTestMessage);
        return;
      case 2: return;
      default: AppDebug(-1, "TIMER event : factory aging_auto type error(%d)\n", testStep_); return;
    }
  }
  if (mode_ == 1) {
    switch (testStep_) {
      case 2: return;
      case 3:
        KillTimer(kTimerTest);
        Led(0);
        selected_ = mode_ = testStep_ = -1;
        StartTimer(kTimerContents, 500);
        return;
      default: AppDebug(-1, "TIMER event : factory aging_auto type error(%d)\n", testStep_); return;
    }
  }
}

void CMenuFactory::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  switch (timer.timerId) {
    case kTimerEnable:
      AppDebug(0, "TIMER event : GUI_TIMER_ID_MENU_FACTORY_ENABLE\n");
      KillTimer(kTimerEnable);
      enabled_ = true;
      return;
    case kTimerContents:
      // A running test owns the screen. The MIC and COLOR tests leave this timer on, so without
      // the check the status block would paint over them.
      if (testStep_ == -1) return ContentsUpdate(1);
      AppDebug(-1, "TIMER event : factory contents update type error(%d)\n", testStep_);
      return;
    case kTimerTest: return Step();
    default: AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CMenuFactory::onUserEvent(USER_MESSAGE user) {
  if (UserHandled(user)) return;
  if (user.eventId != kMicTestEnd) return LogNotice(user);
  AppDebug(2, "USER event : GUI_MSG_ID_UI_FACTORY_MIC_TEST_END\n");
  MicTestEnd();
}
