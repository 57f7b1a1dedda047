// The live screen's life cycle, its entry, the dispatch of key and touch
// input by step, and the way out through a record stop.
#include "app_common.h"
#include "builders/live_windows.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"
#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "recording/recording.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr int kMenuExitMs = 60000;
// How long a record stop waits for corvad's answer before going on.
constexpr int kStopWaitMs = 15000;

// Names the steps that Release logs through this table; a step without a case comes out as the
// bare "LIVE_GUI_STEP", so a new step logged this way needs its own line here.
const char* StepName(int step) {
  switch (step) {
    case LIVE_GUI_STEP_FORMAT_WAIT: return "LIVE_GUI_STEP_FORMAT_WAIT";
    case LIVE_GUI_STEP_PLAY_RECORD_STOP: return "LIVE_GUI_STEP_PLAY_RECORD_STOP";
    case LIVE_GUI_STEP_SETTING_RECORD_STOP: return "LIVE_GUI_STEP_SETTING_RECORD_STOP";
    case LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP: return "LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP";
    case LIVE_GUI_STEP_TOUCH_RECORD_STOP: return "LIVE_GUI_STEP_TOUCH_RECORD_STOP";
    case LIVE_GUI_STEP_SYSTEM_RESET: return "LIVE_GUI_STEP_SYSTEM_RESET";
    case LIVE_GUI_STEP_WARNING_NOTI: return "LIVE_GUI_STEP_WARNING_NOTI";
    case LIVE_GUI_STEP_CO2_WARNING_NOTI: return "LIVE_GUI_STEP_CO2_WARNING_NOTI";
    case LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI: return "LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI";
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI: return "LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI";
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI: return "LIVE_GUI_STEP_SAVER_WARNING_NOTI";
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI: return "LIVE_GUI_STEP_SYSTEM_ERROR_NOTI";
    case LIVE_GUI_STEP_PARK_ON_OFF_NOTI: return "LIVE_GUI_STEP_PARK_ON_OFF_NOTI";
    case LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI: return "LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI";
    case LIVE_GUI_STEP_SYSINFO: return "LIVE_GUI_STEP_SYSINFO";
    default: return "LIVE_GUI_STEP";
  }
}

// A press (of a key or a touch), not a release.
bool Pressed(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  // Type 1 means a key and any other value a touch. The message of the other kind is an empty one
  // made by onKeyEvent or onMouseEvent, so its event id must not decide anything.
  return type == 1 ? key.eventId == GUI_MSG_ID_UI_KEY_DOWN : mouse.eventId == GUI_MSG_ID_UI_MOUSE_DOWN;
}

// The play list each kind of the park-event summary opens.
int PlayListType(int playKind) {
  // Start sets playKind to 0, so a stop for playback without a summary kind opens list 0. The
  // mapping is not in order: kind 3 gives list 1, while kind 1 gives list 2.
  switch (playKind) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    case 4: return 7;
    default: return 0;
  }
}

}  // namespace

CRecording::CRecording(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_RECORDING", surface, fonts, false) {}

CRecording::~CRecording() { Destroy(); }

// Safe to repeat, because a window is built only when its pointer is empty. After Exit or Reset
// has dropped the windows, the next Start gets new ones through here.
void CRecording::Init() {
  AppDebug(0, "Init\n");
  f_.bpp = GuiGetBpp(surface_);
  if (!liveWindow_) liveWindow_.reset(GuiComCreateLiveWnd(surface_, fonts_));
  if (!mainMenuWindow_) mainMenuWindow_.reset(GuiComCreateMainMenuWnd(surface_, fonts_, kX, kY, kW, kH));
}

// The old windows were built on the previous surface and fonts, so they are dropped as soon as the
// new ones are stored. Nothing is rebuilt here; that waits for Init in the next Start.
void CRecording::Reset(void* surface, void** fonts) {
  AppDebug(0, "Reset\n");
  surface_ = static_cast<SDL_Surface*>(surface);
  fonts_ = reinterpret_cast<TTF_Font**>(fonts);
  DeleteWindows();
}

// The list has to name every window the screen can own, since both Exit and Reset rely on it.
// Resetting an empty pointer does nothing, so windows that were not opened need no test.
void CRecording::DeleteWindows() {
  for (auto* w : {&liveWindow_, &mainMenuWindow_, &warningSettingWindow_, &recordStopWindow_, &sdPopupWindow_,
                  &sdFormatWaitWindow_, &prepareWaitWindow_, &parkEventWindow_, &sysInfoWindow_,
                  &systemNoticeWindow_}) {
    w->reset();
  }
}

void CRecording::KillTimers(std::initializer_list<int> ids) {
  for (int id : ids) KillTimer(id);
}

void CRecording::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  KillTimers({4, 3, 10, 12, 11, 5, 6, 7, 8, 26, 27, 29, 30, 33, 34, 38, 40, 41, 46, GUI_TIMER_ID_RECORD_STOP_WAIT});
  // With the flag down, a stop answer that arrives after the screen has closed is skipped by
  // StopRecord and cannot switch to another application.
  f_.stopWaiting = false;
  DeleteWindows();
}

void CRecording::Update() { GuiUpdateArea(surface_, kX, kY, kW, kH); }

// Opens on the live view, as load type 0 asks for no menu. The exited_ mark is taken back only
// once Start has finished, so the screen counts as left while its state is still being rebuilt.
void CRecording::Reload() {
  Start(0);
  exited_ = false;
}

void CRecording::Reload(int loadType) {
  Start(loadType);
  exited_ = false;
}

// Rebuilds the whole state from the shared info record and the settings, then picks what to show
// first. A positive menu asks for the main menu, but in drive mode a due park-event summary goes
// before it.
void CRecording::Start(int menu) {
  AppDebug(0, "Start. menuOn:%d\n", menu);
  f_.tempState = 0;
  Init();
  f_.modeChanging = 0;
  // The record has to be fetched before the lines below, which copy their first values from it,
  // and parkMode must be known before the display-off time and the record icon are chosen.
  info_ = GetBlackBoxAppInfo();
  f_.uiStatus = LIVE_GUI_STEP_LIVE;
  // Any record mode other than 0 counts as park, so parkMode is just 0 or 1 from here on.
  f_.parkMode = info_->recordMode != 0 ? 1 : 0;
  f_.adasOn = 0;
  // One of these keys with a value above 0 is enough to set adasOn, so the search ends at the
  // first.
  for (int k : {60, 61, 62, 83, 86}) {
    if (GetAdasTypeValue(k) > 0) {
      f_.adasOn = 1;
      break;
    }
  }
  f_.co2State = info_->co2.state;
  f_.gpsState = info_->gpsStatus;
  f_.rearConnect = info_->rearConnect;
  f_.rearNum = info_->rearNum;
  f_.rearPresent = info_->rearNum;
  // Read by byte offset and not by field name, so the index 245 depends on the layout of the info
  // record and must be checked when that layout changes.
  f_.titleWord5 = reinterpret_cast<const uint8_t*>(info_)[245];
  f_.lcdAlwaysOn = info_->lcdAlwaysOn;
  f_.voiceRecord = GetVoiceRecordValue();
  f_.recordIcon = f_.parkMode ? 2 : 0;
  f_.pipType = GetPIPTypeValue(f_.rearNum);
  f_.pipPos = GetPIPPosValue();
  f_.speedUnit = GetGpsSpeedTypeValue();
  // A timer left running from an earlier stay would otherwise fire into the counters and flags
  // that the next lines set back to zero.
  KillTimers({4, 5, 6, 8, 27, 29, 30, 33, 34, 40, 41, 46, GUI_TIMER_ID_RECORD_STOP_WAIT});
  f_.eventType = f_.warningTick = f_.warningType = f_.snapshotOn = 0;
  f_.co2Tick = f_.co2Level = f_.systemNoticeType = f_.playKind = f_.adasSettingRequested = 0;
  f_.stopWaiting = false;
  // Zero stands for no display-off time and is forced when the display is set to stay on;
  // otherwise the time depends on whether the unit is in park or drive.
  f_.lcdOffTime = f_.lcdAlwaysOn ? 0 : GetLcdOffTimeDurationValue(f_.parkMode);
  f_.screenSaverType = GetScreenSaverTypeValue();
  f_.lcdOffTimeSaved = f_.lcdOffTime;
  f_.menuAlwaysOn = GetMenuAlwaysOnValue();
  // A menu that stays on follows the display-off time, and the others close after 10000 ms. If the
  // display also stays on, the result is 0, which LiveMenuOP takes as no timer at all.
  f_.liveMenuOffTime = f_.menuAlwaysOn > 0 ? f_.lcdOffTime : 10000;
  AppDebug(0, "Start - %s(Gps:%d,Ch:%d,Saver:%d,LcdOff:%d,PIP:%d,PIPPos:%d,MIC:%d,lcdOn:%d,rearChanged:%d)\n",
           ModeName(), f_.gpsState, f_.rearConnect, f_.screenSaverType, f_.liveMenuOffTime, f_.pipType, f_.pipPos,
           f_.voiceRecord, f_.lcdAlwaysOn, info_->rearChanged);
  f_.speakerVolume = GetSpeakerVolumeValue();
  AppDebug(0, "When recording app is staterd, Request lcd on. ------> LCD On Request.\n");
  // Waking from sleep in park keeps the display dark.
  if (!(GetWakeupfromSleep() != 0 && f_.parkMode)) GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
  // The wake-up mark serves one start: it is read just above and then cleared, so that a later
  // start in park asks for the display again.
  SetWakeupfromSleep(0);
  if (!f_.parkMode) {
    bool summary = false;
    // The summary is offered once per drive period. The flag is set even when both counts are 0,
    // so events counted later do not bring it up on the next start; only a start in park clears
    // it.
    if (f_.parkEventShown == 0 && GetParkEventNotiTypeValue() > 0) {
      f_.parkEventShown = 1;
      const int g = info_->parkGsensorEventNum, m = info_->parkMotionEventNum;
      if (g > 0 || m > 0) {
        ParkEventCheck();
        AppDebug(0, "%s ------> Park Event Notification Request(G:%d, M:%d).\n", m_name, g, m);
        Gui2ParamCommand(GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION, g, m);
        summary = true;
      }
    }
    // A requested summary takes the place of both menus, even when the caller asked for the main
    // menu.
    if (!summary) {
      if (menu > 0) {
        MainMenuOn();
      } else {
        LiveMenuOn(0, 1);
      }
    }
  } else {
    f_.parkEventShown = 0;
    if (menu > 0) {
      // In park a requested menu wins over sleep; without one, a unit in sleep mode turns its
      // display off instead of opening the live menu.
      MainMenuOn();
    } else if (f_.sleepMode > 0) {
      DisplayOff(1);
    } else {
      LiveMenuOn(0, 1);
    }
  }
  KillTimer(26);
  // Cleared last, because the park branch above still has to read it.
  f_.sleepMode = 0;
}

// ---- input ----

void CRecording::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  onInputEvent(1, key, MOUSE_MESSAGE{});
}

void CRecording::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (Exited("onMouseEvent")) return;
  onInputEvent(0, KEY_MESSAGE{}, mouse);
}

int CRecording::Forward(CWindowBase* window, int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  // A missing window answers 0, the same as a touch that hits nothing, so callers can test for a
  // positive hit without first checking that their window exists.
  if (window == nullptr) return 0;
  return type == 1 ? window->onKeyEvent(key) : window->onMouseEvent(mouse);
}

void CRecording::onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  if (Exited("onInputEvent")) return;
  // While the mode changes, presses and releases of both kinds are dropped, as the state they
  // would act on is about to be replaced.
  if (f_.modeChanging > 0) {
    AppDebug(-1, "System mode changing... onMouseEvent. Skip\n");
    return;
  }
  const bool isKey = type == 1;
  const int event = isKey ? key.eventId : mouse.eventId;
  // After this check and the next one, an event is either a down or an up of its own kind. That is
  // why whatever is not a press can go straight to Release.
  if (isKey && event != GUI_MSG_ID_UI_KEY_DOWN && event != GUI_MSG_ID_UI_KEY_UP) {
    AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(event));
    return;
  }
  if (!isKey && event != GUI_MSG_ID_UI_MOUSE_DOWN && event != GUI_MSG_ID_UI_MOUSE_UP) {
    AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(event));
    return;
  }
  if (Pressed(type, key, mouse)) {
    if (isKey) {
      AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d). status:%d\n", key.key, f_.uiStatus);
    } else {
      AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d). status:%d\n", mouse.x, mouse.y, f_.uiStatus);
    }
    return Press(type, key, mouse);
  }
  if (isKey) {
    AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d). status:%d\n", key.key, f_.uiStatus);
  } else {
    AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d). status:%d\n", mouse.x, mouse.y, f_.uiStatus);
  }
  AppDebug(2, " uimode (%d) \n", f_.uiStatus);
  Release(type, key, mouse);
}

void CRecording::Press(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  // Presses are mostly just handed to the window of the step, and the action waits for the
  // release. Two cases act at once: a warning over the live menu ends, and a press beside the
  // park-event summary closes it. Steps not listed ignore presses.
  switch (f_.uiStatus) {
    case LIVE_GUI_STEP_LIVEMENU:
      return LiveMenuOP(type, key, mouse, 1);
    case LIVE_GUI_STEP_MAINMENU:
    case LIVE_GUI_STEP_LIVEOFF_SETTING:
      return MainMenuOP(type, key, mouse);
    case LIVE_GUI_STEP_SCREEN_SAVER:
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
      // A key press arrives here with the empty touch message, so its key value plays no part in
      // the check.
      GuiComLiveScreenSaverCheck(mouse.eventId, mouse.x, mouse.y);
      return;
    case LIVE_GUI_STEP_WARNING_SETTING:
      Forward(warningSettingWindow_.get(), type, key, mouse);
      return;
    case LIVE_GUI_STEP_SD_POPUP:
      Forward(sdPopupWindow_.get(), type, key, mouse);
      return;
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
      StopWarning(1);
      return LiveMenuOP(type, key, mouse, 0);
    case LIVE_GUI_STEP_PARK_EVENT_NOTI:
      return ParkEventOP(type, key, mouse);
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI:
      Forward(systemNoticeWindow_.get(), type, key, mouse);
      return;
    case LIVE_GUI_STEP_SYSINFO:
      if (int hit = Forward(sysInfoWindow_.get(), type, key, mouse); hit > 0) {
        AppDebug(-1, "Ui step ID Error - %d event\n", hit);
      }
      return;
    case 34:
      Forward(liveWindow_.get(), type, key, mouse);
      return;
    default:
      return;
  }
}

// Steps 4 and 19: a hit on the saver's menu, anything else ends the saver.
void CRecording::SaverRelease(int, KEY_MESSAGE, MOUSE_MESSAGE mouse, bool warning) {
  // The release is tested against the saver's own menu first. A hit keeps the saver's menu action,
  // and a miss, which includes a key, asks for the saver to go off and opens the live menu.
  const int hit = GuiComLiveScreenSaverCheck(mouse.eventId, mouse.x, mouse.y);
  if (hit > 0) {
    // The warning has to be ended before the action runs, since the action may move the screen to
    // another step.
    if (warning) StopWarning(1);
    SaverMenuAction(hit);
    return;
  }
  AppDebug(0, "%s ------> Screensaver Off Request(%d).\n", m_name, 0);
  GuiCommand(GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST);
  LiveMenuOn(0, 1);
}

void CRecording::Release(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  // The step is held in a local, so the shared cases and their log lines keep using the step the
  // event came in on, even if a handler changes uiStatus.
  const int step = f_.uiStatus;
  switch (step) {
    case LIVE_GUI_STEP_LCD_OFF:
      AppDebug(1, "Event : LIVE_GUI_STEP_LCD_OFF\n");
      return DisplayOn(1);
    case LIVE_GUI_STEP_LIVE:
      // Until the snapshot is finished a release is ignored, so neither the menu nor the display
      // state can change under it.
      if (f_.snapshotOn) {
        AppDebug(-1, "Event : LIVE_GUI_STEP_LIVE\n");
        AppDebug(-1, "snapshot is not finished. wait...\n");
        return;
      }
      // A key and a touch accepted by PIPClickCheck take the same route; any other touch on the
      // live view opens the live menu.
      if (type == 1) return SetDisplayOff();
      if (PIPClickCheck(mouse.x, mouse.y)) return SetDisplayOff();
      AppDebug(1, "Event : LIVE_GUI_STEP_LIVE\n");
      return LiveMenuOn(0, 1);
    case LIVE_GUI_STEP_LIVEMENU:
      return LiveMenuOP(type, key, mouse, 1);
    case LIVE_GUI_STEP_MAINMENU:
    case LIVE_GUI_STEP_LIVEOFF_SETTING:
      return MainMenuOP(type, key, mouse);
    case LIVE_GUI_STEP_SCREEN_SAVER:
      AppDebug(1, "Event : LIVE_GUI_STEP_SCREEN_SAVER\n");
      return SaverRelease(type, key, mouse, false);
    case LIVE_GUI_STEP_WARNING_SETTING:
    case LIVE_GUI_STEP_SD_POPUP: {
      // Every release keeps the popup up for another minute.
      StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, kMenuExitMs);
      const bool sd = step == LIVE_GUI_STEP_SD_POPUP;
      const int hit = Forward(sd ? sdPopupWindow_.get() : warningSettingWindow_.get(), type, key, mouse);
      // A hit of 0 or less means no button was met: the popup stays, with only its timer renewed.
      if (hit <= 0) return;
      return sd ? SdPopupAction(hit) : WarningSettingAction(hit);
    }
    case LIVE_GUI_STEP_FORMAT_WAIT:
    case LIVE_GUI_STEP_PLAY_RECORD_STOP:
    case LIVE_GUI_STEP_SETTING_RECORD_STOP:
    case LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP:
    case LIVE_GUI_STEP_TOUCH_RECORD_STOP:
    case LIVE_GUI_STEP_SYSTEM_RESET:
    case LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI:
    case LIVE_GUI_STEP_PARK_ON_OFF_NOTI:
    case LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI:
      // These steps wait for something outside the user's control, so the release is logged and
      // dropped. Acting on it could start a second route while the first is still under way.
      AppDebug(1, "Event : %s\n", StepName(step));
      return;
    case LIVE_GUI_STEP_WARNING_NOTI:
      AppDebug(1, "Event : %s\n", StepName(step));
      return StopWarning(1);
    case LIVE_GUI_STEP_CO2_WARNING_NOTI:
      AppDebug(1, "Event : %s\n", StepName(step));
      return StopCO2Warning(1);
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
      AppDebug(1, "Event : %s\n", StepName(step));
      // The warning goes first and then the same touch is offered to the live menu. The last
      // argument of 0 keeps a touch that only meant to dismiss the warning from closing the menu
      // as well.
      StopWarning(1);
      return LiveMenuOP(type, key, mouse, 0);
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
      AppDebug(1, "Event : %s\n", StepName(step));
      return SaverRelease(type, key, mouse, true);
    case LIVE_GUI_STEP_PARK_EVENT_NOTI:
      return ParkEventOP(type, key, mouse);
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI: {
      AppDebug(1, "Event : %s\n", StepName(step));
      // A notice without a window ends on any release. With a window, only the hits 452 and 1309
      // end it, and other touches leave it up.
      if (!systemNoticeWindow_) return StopSystemNoti(1);
      const int hit = Forward(systemNoticeWindow_.get(), type, key, mouse);
      if (hit == 452 || hit == 1309) StopSystemNoti(1);
      return;
    }
    case 26:
      return;
    case LIVE_GUI_STEP_SYSINFO: {
      AppDebug(1, "Event : %s\n", StepName(step));
      StartTimer(GUI_TIMER_ID_SYSINFO_EXIT, kMenuExitMs);
      const int hit = Forward(sysInfoWindow_.get(), type, key, mouse);
      if (hit == 1303) {
        AppDebug(1, "Event : SETTING_SYS_INFO_ID_BACK\n");
        return MainMenuOn();
      }
      if (hit > 0) AppDebug(-1, "Ui step ID Error - %d event\n", hit);
      return;
    }
    default:
      AppDebug(-1, "Ui step ID Error - %d event\n", step);
  }
}

void CRecording::LiveMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse, int closeOnMiss) {
  // closeOnMiss matters for releases only; a press goes to the window and its answer is not used.
  if (Pressed(type, key, mouse)) {
    if (f_.menuOn >= 1) Forward(liveWindow_.get(), type, key, mouse);
    return;
  }
  if (f_.menuOn < 1) return;
  // Each release, hit or miss, gives the menu its full time again. A time of 0 means the menu must
  // stay, so a timer that may still run is killed instead.
  if (f_.liveMenuOffTime > 0) {
    StartTimer(GUI_TIMER_ID_LIVEMENU_OFF, f_.liveMenuOffTime);
  } else {
    KillTimer(GUI_TIMER_ID_LIVEMENU_OFF);
  }
  const int hit = Forward(liveWindow_.get(), type, key, mouse);
  if (hit >= 100 && hit <= 134) return LiveMenuAction(hit);
  if (hit > 0) {
    AppDebug(-1, "Event ID Error - %d event\n", hit);
    return;
  }
  // Only a touch can close the menu by missing it; a key that meets nothing leaves it open, and so
  // does a touch inside the picture that PIPClickCheck knows.
  if (type == 0 && closeOnMiss > 0 && !PIPClickCheck(mouse.x, mouse.y)) {
    LiveMenuOff(1);
    // Where the menu is set to stay on, closing it by hand also turns the display off.
    if (f_.menuAlwaysOn > 0) DisplayOff(1);
  }
}

void CRecording::MainMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  if (Pressed(type, key, mouse)) {
    Forward(mainMenuWindow_.get(), type, key, mouse);
    return;
  }
  // Restarted before the hit is known, so even a touch that meets no button gives the menu another
  // full minute.
  StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, kMenuExitMs);
  const int hit = Forward(mainMenuWindow_.get(), type, key, mouse);
  if (hit >= 200 && hit <= 218) return MainMenuAction(hit);
  if (hit > 0) AppDebug(-1, "Event ID Error - %d event\n", hit);
}

void CRecording::ParkEventOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  if (Pressed(type, key, mouse)) {
    if (!parkEventWindow_) return;
    // Here the press itself decides: a miss closes the summary at once, while a hit waits for its
    // release.
    if (Forward(parkEventWindow_.get(), type, key, mouse) <= 0) StopParkEventNoti(1);
    return;
  }
  AppDebug(1, "Event : LIVE_GUI_STEP_PARK_EVENT_NOTI\n");
  if (!parkEventWindow_) return StopParkEventNoti(1);
  // A release on the summary gives it another 10 seconds, and only the ids 423 to 429 are passed
  // on as actions.
  StartTimer(GUI_TIMER_ID_PARK_EVENT_NOTI, 10000);
  const int hit = Forward(parkEventWindow_.get(), type, key, mouse);
  if (hit >= 423 && hit <= 429) return ParkEventAction(hit);
  if (hit > 0) AppDebug(-1, "Ui step ID Error - %d event\n", hit);
}

// ---- the way out: recording stops first ----

void CRecording::LeaveFor(int step) {
  // First half of the way out. The caller's step names the destination, the stop window covers the
  // wait, and StopRecord does the actual switch once the stop is answered.
  KillTimers({3, 10, 12, 11});
  recordStopWindow_.reset(GuiComCreateRecordingStopWnd(surface_, fonts_, kX, kY, kW, kH));
  if (recordStopWindow_) {
    recordStopWindow_->DrawAll(0);
    recordStopWindow_->Update();
  }
  // The step must be set before the request goes out, because StopRecord reads the destination
  // from uiStatus alone.
  f_.uiStatus = step;
  StopRecordRequest(f_.parkMode, step);
}

void CRecording::StopRecordRequest(int park, int step) {
  AppDebug(0, "%s ------> %s Stop Request.(stopType:%d)\n", m_name, park ? "PARK" : "DRIVE", step);
  GuiCommand(park ? GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST : GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST);
  // corvad of this edition never answers: the wait is bounded.
  f_.stopWaiting = true;
  // StopRecord kills this timer and lowers stopWaiting together, so one request leads to one
  // switch: an answer after 3 seconds cancels the timer, and a second answer is skipped.
  StartTimer(GUI_TIMER_ID_RECORD_STOP_WAIT, kStopWaitMs);
}

void CRecording::StartRecordRequest(int park) {
  // The mode appears only in the log line; the same start request is sent for park and drive.
  AppDebug(0, "%s ------> %s Start Request.\n", m_name, park ? "PARK" : "DRIVE");
  GuiCommand(GUI_MSG_ID_UI_RECORD_START_REQUEST);
}

void CRecording::StopRecord(int park) {
  // Without this test a stop nobody asked for, or a second answer to the same request, would run
  // the switch below again.
  if (!f_.stopWaiting) {
    AppDebug(0, "%s ------> %s Stopped, but no stop was waited for. Skip\n", m_name, park ? "PARK" : "DRIVE");
    return;
  }
  f_.stopWaiting = false;
  KillTimer(GUI_TIMER_ID_RECORD_STOP_WAIT);
  AppDebug(0, "%s ------> %s Stopped. (status:%d)\n", m_name, park ? "PARK" : "DRIVE", f_.uiStatus);
  switch (f_.uiStatus) {
    case LIVE_GUI_STEP_PLAY_RECORD_STOP:
      prepareWaitWindow_.reset(GuiComCreatePrepareWaitWnd(surface_, fonts_, kX, kY, kW, kH));
      if (prepareWaitWindow_) {
        prepareWaitWindow_->DrawAll(0);
        prepareWaitWindow_->Update();
      }
      // The summary kind is turned into a list number first: kind 4 scans list 7. The scan is
      // asked for before the switch, while the wait window is up.
      PlayerFileScan(PlayListType(f_.playKind));
      SetAppID(GUI_APP_PLAY_LIST);
      return;
    case LIVE_GUI_STEP_SETTING_RECORD_STOP:
      if (f_.adasSettingRequested) {
        // Cleared before the call, so that the next stop for the settings goes to the ordinary
        // settings list again.
        f_.adasSettingRequested = 0;
        GotoAdasSettingAppFromRecordingApp();
        // That route opens nothing in this edition: back to live, and the
        // recording starts again.
        StartRecordRequest(f_.parkMode);
        LiveMenuOn(0, 1);
        return;
      }
      SetAppID(GUI_APP_LIST_SETTING);
      return;
    case LIVE_GUI_STEP_DEBUG_RECORD_STOP:
      SetAppID(GUI_APP_DEBUG_SETTING);
      return;
    case LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP:
      GotoKSIntegrityFromRecordingApp(3);
      return;
    case LIVE_GUI_STEP_TOUCH_RECORD_STOP:
      GotoTouchCalibrationFromRecordingApp();
      return;
    default:
      return;
  }
}

CApplicationBase* MakeRecordingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  // The object is returned as a plain pointer, so its deletion falls to the caller.
  return new CRecording(id, name, surface, reinterpret_cast<void**>(fonts));
}
