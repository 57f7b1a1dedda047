/*
 * Draws a page of device status and four buttons, and handles their touches. Reload resets the
 * state, draws at once and starts two timers: one lifts the input lock after 2 s, the other
 * redraws the whole page every 500 ms. A press stores the button in selected_ and highlights it;
 * the release clears it and carries out the action. The drawing reads the settings and device
 * values afresh each time, so a changed setting shows at the next redraw.
 */
#include "dormant/back_door.h"

#include <cstdio>
#include <ctime>

#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kW = kAppScreenW, kH = kAppScreenH;
constexpr int kButtons = 4;
// The third is 370 wide and reaches under the fourth, which is drawn after
// it and takes a press in both.
constexpr UI_RECT kButtonRects[kButtons] = {{10, 212, 180, 60}, {10, 265, 180, 60}, {130, 265, 370, 60},
                                            {370, 265, 180, 60}};

// The right and bottom edges are excluded: the first button takes x from 10 to 189 and y from 212
// to 271.
bool InButton(int i, int x, int y) {
  const UI_RECT& r = kButtonRects[i];
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

}  // namespace

CBackDoor::CBackDoor(int id, const char* name, void* surface, void** fonts)
    : CLockedScreen(id, name, "BB_DEBUG_BACKDOOR", surface, fonts, false) {
  Init();
}

CBackDoor::~CBackDoor() { Destroy(); }

// OpenFont does nothing when the font is already open, so Init may run more than once.
void CBackDoor::Init() {
  AppDebug(0, "Init\n");
  OpenFont();
  rearNum_ = layoutType_ = 0;
}

void CBackDoor::Reload() {
  AppDebug(0, "Reload\n");
  GetBlackBoxAppInfo();
  const UI_RECT all = AppRect(0, 0, kW, kH);
  GuiDrawFillRect(surface_, all, 0);
  GuiUpdateRect(surface_, all);
  rearNum_ = GetBlackBoxAppInfo()->rearNum;
  layoutType_ = GetPIPTypeValue(rearNum_);
  // Must come before ContentsUpdate, which highlights the button selected_ names. Clearing
  // menuStatus_ also lets touches through again after OK.
  selected_ = menuStatus_ = -1;
  enabled_ = false;
  exited_ = false;
  // Draws now, as the update timer fires for the first time only after half a second.
  ContentsUpdate(1);
  StartTimer(GUI_TIMER_ID_BACK_DOOR_ENABLE, 2000);
  StartTimer(GUI_TIMER_ID_BACK_DOOR_UPDATE, 500);
}

void CBackDoor::Exit() {
  AppDebug(0, "Exit\n");
  enabled_ = false;
  exited_ = true;
  KillTimer(GUI_TIMER_ID_BACK_DOOR_ENABLE);
  KillTimer(GUI_TIMER_ID_BACK_DOOR_UPDATE);
}

// Paints the buttons in index order, so a later one covers an earlier one where they overlap. With
// update 0 nothing is pushed to the display; ContentsUpdate does that itself once its page is
// complete.
void CBackDoor::MenuButton(int update) {
  const char* labels[kButtons] = {"12.2/24.4", GetVoiceMentValue() != 0 ? "SND:ON" : "SND:OFF",
                                  GetVoiceRecordValue() != 0 ? "VICREC:ON" : "VICREC:OFF", "OK"};
  for (int i = 0; i < kButtons; ++i) {
    const UI_RECT r = AppOnScreen(kButtonRects[i]);
    GuiDrawFillRect(surface_, r, GetGuiColorByIndex(surface_, i == selected_ ? 3 : 0));
    GuiDrawStringAlign(surface_, r, font_, labels[i], AppColour(1), 1, 1);
  }
  if (update > 0) GuiUpdateRect(surface_, AppRect(0, 0, kW, kH));
}

void CBackDoor::ContentsUpdate(int draw) {
  if (draw == 0) return;
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  const time_t now = AppWallClock();
  struct tm t;
  // gmtime_r adds no time zone, so the time appears just as AppWallClock gives it. tm counts years
  // from 1900 and months from 0, hence the additions below.
  gmtime_r(&now, &t);
  // The old text has to be wiped before the new is drawn over it. This wipes the buttons too,
  // which is why MenuButton runs again on every refresh.
  GuiDirectDrawClear(surface_, AppRect(0, 0, kW, kH), 0);
  char lines[8][128];
  std::snprintf(lines[0], sizeof lines[0], "Version: %d.%d.%d(%d%d%d)     MODEL: %s", 1, 0, 0, 0, 0, 0, "KT-71A");
  std::snprintf(lines[1], sizeof lines[1], "H/W Ver: 1.0      IOT GPS Status: Not Support");
  std::snprintf(lines[2], sizeof lines[2], "Curr Time: %04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::snprintf(lines[3], sizeof lines[3], "Vol: %2.2fV", static_cast<double>(a->voltageLevel));
  std::snprintf(lines[4], sizeof lines[4], "Temp: %d.0'C", a->temperature);
  std::snprintf(lines[5], sizeof lines[5], "Gsens: X:%1.2f Y:%1.2f Z:%1.2f", static_cast<double>(a->gsensorX),
                static_cast<double>(a->gsensorY), static_cast<double>(a->gsensorZ));
  std::snprintf(lines[6], sizeof lines[6], "%s",
                a->gpsStatus == 1 ? "GPS: CONNECT" : a->gpsStatus == 2 ? "GPS: RECEIVE" : "GPS: DISCONNECT");
  std::snprintf(lines[7], sizeof lines[7], "Co2: Not Support");
  const int ys[8] = {35, 65, 100, 135, 170, 205, 240, 275};
  for (int i = 0; i < 8; ++i) {
    GuiDrawStringAlign(surface_, AppRect(30, ys[i], kW - 30, 30), font_, lines[i], AppColour(0), 0, 0);
  }
  MenuButton(0);
  GuiUpdateRect(surface_, AppRect(0, 0, kW, kH));
}

void CBackDoor::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  switch (timer.timerId) {
    case GUI_TIMER_ID_BACK_DOOR_ENABLE:
      AppDebug(0, "TIMER event : GUI_TIMER_ID_BACK_DOOR_ENABLE\n");
      // Stopped at its first firing: the lock is lifted once per entry. The update timer is left
      // running until Exit.
      KillTimer(GUI_TIMER_ID_BACK_DOOR_ENABLE);
      enabled_ = true;
      return;
    case GUI_TIMER_ID_BACK_DOOR_UPDATE:
      AppDebug(4, "TIMER event : GUI_TIMER_ID_BACK_DOOR_UPDATE\n");
      return ContentsUpdate(1);
    default: AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CBackDoor::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (Refused("onMouseEvent")) return;
  // Once OK has set menuStatus_, touches are refused here until the next Reload.
  if (menuStatus_ != -1) {
    AppDebug(-1, "onMouseEvent. not Menu status\n");
    return;
  }
  bool press = false;
  if (!Touched(mouse, &press)) return;
  if (press) {
    for (int i = 0; i < kButtons; ++i) {
      // There is no break, so the last match wins, in line with the drawing order. A press at
      // (400, 280) lies in buttons 2 and 3 and selects 3; one at (150, 300) lies in 1 and 2 and
      // selects 2.
      if (InButton(i, mouse.x, mouse.y)) selected_ = i;
    }
    return MenuButton(1);
  }
  // The button is copied before selected_ is cleared, and the clearing comes before MenuButton so
  // that the highlight goes away. The action follows the button pressed; where the finger lifted
  // is not compared with it.
  const int button = selected_;
  selected_ = -1;
  MenuButton(1);
  switch (button) {
    case 0: AppDebug(1, "Event : BACKDOOR_BUTTON_VOLT\n"); return;
    case 1: {
      AppDebug(1, "Event : BACKDOOR_BUTTON_VOICE_MENT\n");
      // The buttons were repainted just above with the old setting, so the new label appears at
      // the next timed refresh.
      const int on = GetVoiceMentValue() == 0 ? 1 : 0;
      SetVoiceMentValue(on);
      SetSettingUpdate();
      AppDebug(0, "%s ------> Voice Ment Change Request. : %d\n", m_name, on);
      GuiParamCommand(GUI_MSG_ID_UI_VOICE_MENT_CHANGE, 0);
      return;
    }
    case 2: {
      AppDebug(1, "Event : BACKDOOR_BUTTON_VOICE_REC\n");
      const int on = GetVoiceRecordValue() == 0 ? 1 : 0;
      SetVoiceRecordValue(on);
      SetSettingUpdate();
      AppDebug(0, "%s ------> Voice Record Change Request. : %d\n", m_name, on);
      GuiParamCommand(GUI_MSG_ID_UI_VOICE_SETTING_CHANGE, 0);
      return;
    }
    case 3:
      AppDebug(1, "Event : BACKDOOR_BUTTON_OK\n");
      menuStatus_ = 3;
      return;
    // Reached with -1 when the press hit no button.
    default: AppDebug(-1, "Event ID Error - %d event\n", button);
  }
}

void CBackDoor::onUserEvent(USER_MESSAGE user) {
  if (!UserHandled(user)) LogNotice(user);
}
