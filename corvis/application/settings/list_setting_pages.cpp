// The settings screen's date and time page and its ADAS line calibration.
#include <algorithm>

#include "app_common.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"
#include "ipc/gui_request.h"
#include "settings/list_setting.h"
#include "settings/setting_time.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr int kExitMs = 60000;
// How long the calibration waits for corvad's live-view answers.
constexpr int kLiveWaitMs = 15000;
constexpr int kKeyHorizon = 56, kKeyBonnet = 58, kKeyCentre = 59;
constexpr int kStep = 5;

// The bounds of the lines (the bonnet's cannot be met on this screen: its
// stored value is kept in the capture's coordinates).
bool BonnetInBounds(int bonnet) { return bonnet >= 972 && bonnet < kH - 24; }
bool CentreInBounds(int centre) { return centre >= kW / 2 - 480 && centre <= kW / 2 + 480; }

}  // namespace

// ---- Date and time ----

void CListSetting::TimePage() {
  time_ = SettingTimeFromClock(AppWallClock());
  SetTimeSetTm(time_);
  Show(GuiComCreateListSettingTimeValueWnd(surface_, fonts_, kX, kY, kW, kH));
}

void CListSetting::TimeButton(int id) {
  AppDebug(1, "Event : SETTING_TIME_VALUE_ID_TIME_YEAR_UP - %d\n", id);
  // The step returns a mask rather than one field, because a year or month button can also lower
  // the day. Month up (1129) on 31 January gives bits 1 and 2, so the loop below updates fields
  // 1118 and 1119.
  const int redraw = SettingTimeStep(&time_, id);
  SetTimeSetTm(time_);
  for (int field = kTimeYearField; field <= kTimeMinuteField; ++field) {
    if ((redraw & (1 << (field - kTimeYearField))) != 0 && window_) window_->Update(GUI_COMPONENT_BUTTON, field);
  }
  timeChanged_ = true;
}

// The page edits the clock's own time (UTC): timegm gives it back unshifted
// whatever the time zone of the process.
void CListSetting::SetSystemTime() {
  // A copy, since timegm normalises the struct it is given and would otherwise rewrite the page's
  // time_.
  struct tm t = time_;
  t.tm_sec = 0;
  const time_t seconds = timegm(&t);
  // With the seconds at 0 a real result is a multiple of 60, so -1 can only mean that timegm
  // failed. On either failure the method returns before the command below, and corvad is not told
  // of a change that did not happen.
  if (seconds == static_cast<time_t>(-1) || AppSetWallClock(seconds) != 0) {
    AppDebug(-1, "[ERROR] %s : the clock could not be set to %04d-%02d-%02d %02d:%02d\n", m_name,
             time_.tm_year + 1900, time_.tm_mon + 1, time_.tm_mday, time_.tm_hour, time_.tm_min);
    return;
  }
  GuiCommand(GUI_MSG_ID_UI_TIME_CHANGE);
}

// ---- ADAS lines ----

void CListSetting::AdasEnter() {
  KillTimer(GUI_TIMER_ID_SETTING_EXIT);
  exitHeld_ = true;
  liveOn_ = true;
  AppDebug(0, "%s ------> Live On Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_ON);
  liveWait_ = LiveWait::kStart;
  StartTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT, kLiveWaitMs);
  horizon_ = GetSettingValue(kKeyHorizon);
  bonnet_ = GetSettingValue(kKeyBonnet);
  centre_ = GetSettingValue(kKeyCentre);
  AppDebug(0, "read Horizon:%d, Bonnet:%d, Center:%d\n", horizon_, bonnet_, centre_);
  // Lines out of bounds start from their defaults in the page only: the
  // stored ones change on SAVE alone.
  if (!BonnetInBounds(bonnet_)) {
    // The horizon falls back together with the bonnet although only the bonnet was tested, so the
    // two come from the same set of defaults. The centre is judged on its own.
    horizon_ = GetSettingDefaultValue(kKeyHorizon);
    bonnet_ = GetSettingDefaultValue(kKeyBonnet);
  }
  if (!CentreInBounds(centre_)) centre_ = GetSettingDefaultValue(kKeyCentre);
  // The setters take the old and the new position; on entry there is no move yet, so both are the
  // same.
  SetWarningHorizonLine(horizon_, horizon_);
  SetWarningBonnetLine(bonnet_, bonnet_);
  SetWarningCenterLine(centre_, centre_);
  AppDebug(0, "check Horizon:%d, Bonnet:%d, Center:%d\n", horizon_, bonnet_, centre_);
  Show(GuiComCreatePrepareWaitWnd(surface_, fonts_, kX, kY, kW, kH));
}

// Ends the wait begun in AdasEnter. The timer must go first, or it could still fire while the user
// is adjusting the lines.
void CListSetting::AdasShow() {
  KillTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT);
  liveWait_ = LiveWait::kNone;
  Show(GuiComCreateSettingWarningCalibrationWnd(surface_, fonts_, kX, kY, kW, kH));
}

// Moves one line by one step in the page's copies; the store is untouched until AdasLeave. The old
// positions are kept so that the end of the method can tell what really moved, including a bonnet
// pushed along by the horizon.
void CListSetting::AdasMove(int id) {
  AppDebug(1, "Warning Live Move Before. Horizon:%d, Bonnet:%d, Center:%d\n", horizon_, bonnet_, centre_);
  const int horizon = horizon_, bonnet = bonnet_, centre = centre_;
  int redraw = 0;
  switch (id) {
    case 1235:
      // The clamp makes the last step shorter: 3 above the limit, a press moves the line by 3 and
      // lands on it. At the limit nothing changes, so nothing is redrawn.
      if (horizon_ > kH / 4) horizon_ = std::max(horizon_ - kStep, kH / 4);
      break;
    case 1236:
      if (horizon_ < 3 * kH / 4) horizon_ = std::min(horizon_ + kStep, 3 * kH / 4);
      // Keeps the bonnet's value greater than the horizon's. If it was 3 greater, a step of 5
      // would carry the horizon past it, so the bonnet is set to 1 more than the new horizon and
      // both images are redrawn.
      if (bonnet_ <= horizon_) bonnet_ = horizon_ + 1;
      break;
    case 1238:
      if (bonnet_ >= 973) bonnet_ = std::max(bonnet_ - kStep, 972);
      break;
    case 1239:
      if (bonnet_ < kH - 25) bonnet_ = std::min(bonnet_ + kStep, kH - 25);
      break;
    case 1240:
      // The same as being greater than kW / 2 - 480, the lowest value CentreInBounds accepts, so a
      // move never leaves the range checked on entry.
      if (centre_ >= kW / 2 - 479) centre_ = std::max(centre_ - kStep, kW / 2 - 480);
      break;
    case 1241:
      if (centre_ <= kW / 2 + 479) centre_ = std::min(centre_ + kStep, kW / 2 + 480);
      break;
  }
  if (horizon_ != horizon) {
    SetWarningHorizonLine(horizon, horizon_);
    redraw |= 1;
  }
  if (bonnet_ != bonnet) {
    SetWarningBonnetLine(bonnet, bonnet_);
    redraw |= 2;
  }
  if (centre_ != centre) {
    SetWarningCenterLine(centre, centre_);
    // Shares the bonnet's bit because both lines are redrawn through image 1237.
    redraw |= 2;
  }
  if (window_ && (redraw & 1) != 0) window_->Update(GUI_COMPONENT_IMAGE, 1234);
  if (window_ && (redraw & 2) != 0) window_->Update(GUI_COMPONENT_IMAGE, 1237);
  AppDebug(1, "Warning Live Move After. Horizon:%d, Bonnet:%d, Center:%d\n", horizon_, bonnet_, centre_);
}

void CListSetting::AdasLeave(bool save) {
  // Compares with the store, not with the values at entry: defaults put in for lines out of bounds
  // count as a change and are saved even if no button was pressed.
  if (save && (horizon_ != GetSettingValue(kKeyHorizon) || bonnet_ != GetSettingValue(kKeyBonnet) ||
               centre_ != GetSettingValue(kKeyCentre))) {
    SaveSettingValue(kKeyHorizon, horizon_);
    SaveSettingValue(kKeyBonnet, bonnet_);
    SaveSettingValue(kKeyCentre, centre_);
    settingsChanged_ = true;
  }
  // With no live view to stop there is no answer to wait for, so the screen goes straight back to
  // the list.
  if (!liveOn_) return AdasDone();
  AppDebug(0, "%s ------> Live Off Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
  liveOn_ = false;
  Show(GuiComCreatePrepareWaitWnd(surface_, fonts_, kX, kY, kW, kH));
  liveWait_ = LiveWait::kStop;
  StartTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT, kLiveWaitMs);
}

// Common end of the calibration, reached directly or after the live view's stop; it undoes the
// timer and exitHeld_ changes made by AdasEnter.
void CListSetting::AdasDone() {
  KillTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT);
  liveWait_ = LiveWait::kNone;
  exitHeld_ = false;
  StartTimer(GUI_TIMER_ID_SETTING_EXIT, kExitMs);
  // Category 6, position 3 is the ADAS lines entry in the settings tree; moving that row means
  // changing these numbers.
  GotoList(0, 0, 6, 3);
}
