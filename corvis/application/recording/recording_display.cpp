// The live screen's display: the live picture, the menu and the display on
// and off, the screen savers, the overlays handed to the live drawers, the
// blinking ADAS and CO2 warnings, system notices, the park-event summary,
// the reverse-gear view, the record icons, and every timer and event.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_common.h"
#include "board/board.h"
#include "builders/live_windows.h"
#include "builders/popup_windows.h"
#include "ipc/gui_request.h"
#include "recording/recording.h"
#include "resources/resource_paths.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
// The pictures are numbered 1 to 20 and named with two digits.
constexpr int kWallpapers = 20;
// Counts pictures whose file is missing, not repeated draws.
constexpr int kWallpaperTries = 20;
// A random source that keeps repeating the last picture must not hold the
// screen: the draws are bounded too.
constexpr int kWallpaperDraws = 100;

// The clock value is split as UTC, so no time zone of the system is applied to it.
struct tm Now() {
  const time_t now = AppWallClock();
  struct tm t = {};
  gmtime_r(&now, &t);
  return t;
}

// Reads a 32-bit word at a byte offset of the shared record. memcpy keeps this valid for an offset
// that is not aligned; the offset is not checked, so it must lie inside the record.
int32_t Word(const CORVAD_INFO* info, size_t offset) {
  int32_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(info) + offset, sizeof w);
  return w;
}
uint8_t Byte(const CORVAD_INFO* info, size_t offset) { return reinterpret_cast<const uint8_t*>(info)[offset]; }

// The setting that lets each ADAS warning show.
int WarningGate(int id) {
  // Warnings 282 and 283 share one setting. An id without a setting gives -1, which StartWarning
  // takes as a warning it does not show.
  switch (id) {
    case 282: case 283: return 60;
    case 285: return 62;
    case 287: return 61;
    case 294: return 83;
    case 289: return 80;
    default: return -1;
  }
}

bool WarningDrawn(int id) {
  switch (id) {
    case 282: case 283: case 285: case 287: case 289: case 291: case 292: case 294: return true;
    default: return false;
  }
}

}  // namespace

// ---- live view, menu and display ----

void CRecording::DisplayLive(int flag) {
  GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_ON);
  GuiComLiveOnOff(surface_, 1, f_.bpp, kX, kY, kW, kH, flag);
}

// Blanks the live area and enters the LCD-off step. With request below 1 no off request is sent;
// event 228 uses this. The preview is stopped either way, and a second call does nothing.
void CRecording::DisplayOff(int request) {
  if (f_.uiStatus == LIVE_GUI_STEP_LCD_OFF) {
    AppDebug(0, "%s ~~~~~~> Already LCD Off. Request(%d) is cancel.\n", m_name, request);
    return;
  }
  GuiComLiveOnOff(surface_, 0, f_.bpp, kX, kY, kW, kH, 1);
  KillTimers({3, 10, 12, 11, 30, 33, 34});
  f_.uiStatus = LIVE_GUI_STEP_LCD_OFF;
  if (request < 1) {
    AppDebug(0, "%s ======> LCD Off Request skip(%d).\n", m_name, request);
  } else {
    AppDebug(0, "%s ------> LCD Off Request(%d).\n", m_name, request);
    GuiCommand(GUI_MSG_ID_UI_LCD_OFF_REQUEST);
  }
  GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_OFF);
}

// With 1 it opens the menu and asks for the display, with 0 it only opens the menu, as event 227
// does. Any other value, such as 16, only sends the request and leaves uiStatus at LCD off, so the
// caller has to set the next step itself.
void CRecording::DisplayOn(int how) {
  if (f_.uiStatus != LIVE_GUI_STEP_LCD_OFF) {
    AppDebug(0, "%s ~~~~~~> Already LCD On. Request(%d) is cancel.\n", m_name, how);
    return;
  }
  if (how == 1) {
    LiveMenuOn(0, 1);
    AppDebug(0, "%s ------> LCD On Request(%d).\n", m_name, how);
    GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
  } else if (how == 0) {
    LiveMenuOn(0, 1);
    AppDebug(0, "%s ======> LCD On Request skip(%d).\n", m_name, how);
  } else {
    AppDebug(0, "%s ------> Only LCD On Request(%d).\n", m_name, how);
    GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
  }
}

// Starts or stops the idle timer from lcdOffTime and settles what its end will do. A saver is
// chosen only while driving with a positive time; in park mode saverKind is 0, and the LCD-off
// timer then turns the display off.
void CRecording::SetDisplayOff() {
  if (f_.lcdOffTime >= 1) {
    StartTimer(GUI_TIMER_ID_LCD_OFF, f_.lcdOffTime);
  } else {
    KillTimer(GUI_TIMER_ID_LCD_OFF);
  }
  f_.saverKind = !f_.parkMode && f_.lcdOffTime >= 1 ? f_.screenSaverType : 0;
  f_.wallpaperIndex = 1;
  AppDebug(1, "mode:%d, saver:%d, index:%d, offtime:%d\n", f_.parkMode, f_.saverKind, f_.wallpaperIndex,
           f_.lcdOffTime);
}

void CRecording::RecordIconUpdate() { GuiComLiveRecordIcon(surface_, f_.bpp, f_.recordIcon, 1, 1); }

// Returns to the plain live picture. With restart above 0 it also starts the idle time again
// through SetDisplayOff; otherwise the running timers are left alone.
void CRecording::LiveMenuOff(int restart) {
  DisplayLive(1);
  f_.menuOn = 0;
  if (restart > 0) {
    KillTimers({3, 10, 12});
    SetDisplayOff();
  }
  f_.uiStatus = LIVE_GUI_STEP_LIVE;
  // Drawn after DisplayLive, which comes first and would otherwise run after the icon is on the
  // surface.
  RecordIconUpdate();
}

// Draws the live picture first and then the icons, the date line and the buttons on top of it.
// With timers at 0 the timers already running keep their time.
void CRecording::LiveMenuOn(int menu, int timers) {
  DisplayLive(0);
  // DisplayIcon must come before DisplayDateTime: it takes the GPS and CO2 states from the shared
  // record into the fields that the date line then uses.
  DisplayIcon(0);
  DisplayDateTime(LIVE_GUI_STEP_LIVEMENU, 0);
  liveWindow_.reset(GuiComCreateLiveWnd(surface_, fonts_));
  // Without a window the menu step is still entered, so the timers below can still lead back to
  // the live picture.
  if (liveWindow_) {
    liveWindow_->DrawAll(0);
    liveWindow_->Update();
  }
  // Stored one higher than the argument, so that menu 0 counts as on and 0 is left to mean no
  // menu.
  f_.menuOn = menu + 1;
  if (timers > 0) {
    StartTimer(GUI_TIMER_ID_DATETIME, 500);
    // In park mode the menu closes after 10 s whatever the setting. While driving, a time of 0 or
    // less keeps it open.
    const int off = f_.parkMode ? 10000 : f_.liveMenuOffTime;
    if (off > 0) {
      StartTimer(GUI_TIMER_ID_LIVEMENU_OFF, off);
    } else {
      KillTimer(GUI_TIMER_ID_LIVEMENU_OFF);
    }
    KillTimers({12, 11, 27, 30, 33, 34});
  }
  f_.uiStatus = LIVE_GUI_STEP_LIVEMENU;
}

void CRecording::DisplayIcon(int push) {
  f_.gpsState = info_->gpsStatus;
  f_.co2State = info_->co2.state;
  LIVE_ICON_INFO icons = {};
  icons.recordIcon = f_.recordIcon;
  icons.snapshotOn = f_.snapshotOn;
  icons.voiceRecord = f_.voiceRecord;
  icons.rearConnect = f_.rearConnect;
  icons.gpsState = f_.gpsState;
  icons.word5 = f_.titleWord5;
  icons.adasOn = f_.adasOn;
  icons.speakerVolume = f_.speakerVolume;
  icons.push = push;
  icons.co2State = f_.co2State;
  GuiComLiveTitleBarAllIcon(surface_, f_.bpp, icons);
}

void CRecording::DisplayDateTime(int step, int push) {
  DATETIME_INFO d = {};
  d.bpp = f_.bpp;
  d.voltage = info_->voltageLevel;
  d.speed = static_cast<int32_t>(info_->gpsSpeed);
  d.temperature = info_->temperature;
  // The order of these twelve words is the layout the drawer reads, and they are copied as one
  // block. A field added or moved here must match words4to15.
  const int32_t words[12] = {f_.gpsState, f_.voiceRecord, f_.rearNum, f_.parkMode, f_.recordIcon, f_.eventType,
                             f_.adasOn,   f_.pipType,     step,       Byte(info_, 163), Byte(info_, 164),
                             f_.lcdAlwaysOn};
  std::memcpy(d.words4to15, words, sizeof words);
  d.debugForm = Byte(info_, 112);
  d.counterB = Word(info_, 116);
  d.counterF = Word(info_, 120);
  d.word19 = Word(info_, 124);
  d.push = push;
  d.counterE = Word(info_, 68);
  d.co2Ppm = info_->co2.ppm;
  d.co2Show = f_.co2State;
  d.co2Level = info_->co2.level;
  GuiComLiveDateTime(surface_, fonts_, d);
}

// ---- screen saver ----

void CRecording::DisplayScreenSaver(int arg) {
  // A positive arg starts the saver, 0 is the tick of the date timer, and a negative one draws in
  // full without touching the timers or the last picture.
  if (arg >= 1) {
    StartTimer(GUI_TIMER_ID_DATETIME, 500);
    KillTimers({10, 12, 11, 33, 34});
    f_.lastSaverTime = Now();
    f_.wallpaperIndex = 1;
    f_.uiStatus = LIVE_GUI_STEP_SCREEN_SAVER;
    AppSeedRandom(static_cast<unsigned>(AppWallClock() % 1000));
    return DrawScreenSaver(arg);
  }
  if (arg < 0) {
    f_.uiStatus = LIVE_GUI_STEP_SCREEN_SAVER;
    return DrawScreenSaver(arg);
  }
  const struct tm now = Now();
  // The timer ticks twice a second, so the second tick within the same second is dropped here.
  if (now.tm_sec == f_.lastSaverTime.tm_sec) return;
  if (f_.saverKind == 1 || f_.saverKind == 2 || f_.saverKind == 5) return DrawScreenSaver(0);
  if (f_.saverKind == 4) {
    // A new picture once a minute.
    f_.lastSaverTime = now;
    if (now.tm_sec == 0) DrawScreenSaver(0);
  }
}

// Fills one record for the saver drawer and draws the clock or a picture. A nonzero arg marks the
// start or a full redraw and also switches the device over; 0 only refreshes the drawing.
void CRecording::DrawScreenSaver(int arg) {
  SCREENSAVER_INFO s = {};
  s.full = arg;
  s.type = f_.saverKind;
  s.now = WireTmFromTm(Now());
  s.previous = WireTmFromTm(f_.lastSaverTime);
  s.x = kX, s.y = kY, s.w = kW, s.h = kH;
  const int32_t mid[8] = {f_.parkMode, f_.recordIcon, f_.eventType, f_.rearConnect,
                          f_.voiceRecord, f_.adasOn, Word(info_, 276), f_.gpsState};
  std::memcpy(s.words60to67, mid, sizeof mid);
  s.speed = static_cast<int32_t>(info_->gpsSpeed);
  s.maxSpeed = info_->maxSpeed;
  s.distance = info_->distance;
  s.speedUnit = f_.speedUnit & 0xff;
  s.words72to77[0] = f_.warningType;
  s.words72to77[3] = s.speed;
  s.co2Now = info_->co2.ppm;
  s.words79to80[0] = f_.co2State;
  s.words79to80[1] = info_->co2.level;
  s.co2Max = info_->co2.highest;
  s.co2Min = info_->co2.lowest;
  bool drawn = false;
  if (f_.saverKind == 1) {
    GuiComLiveScreenSaver(surface_, fonts_, s);
    // Kept after the drawing, so the next record carries this time as its previous one and the
    // tick test waits for a new second.
    f_.lastSaverTime = Now();
    drawn = true;
  } else if (f_.saverKind == 4) {
    int tries = 0;
    // A repeated number uses up a draw but no try, while a missing file uses up both. The loop
    // ends at the first picture found, after 20 missing files or after 100 draws.
    for (int draws = 0; draws < kWallpaperDraws && tries < kWallpaperTries; ++draws) {
      // Gives 1 to 20: a random value of 47 leaves 7 and picks picture 8, file 08.png.
      const int n = static_cast<int>(AppRandom() % kWallpapers) + 1;
      if (n == f_.wallpaperIndex) continue;  // never the same picture twice
      // Stored before the file is looked for, so a missing picture is not drawn again on the very
      // next round.
      f_.wallpaperIndex = n;
      std::snprintf(s.path, sizeof s.path, "%s%02d.png", GUI_WALLPAPER_DIR, n);
      // The mapped path serves only this check; the drawer is handed the unmapped s.path.
      if (::access(bb::board::Path(s.path).c_str(), F_OK) == 0) {
        AppDebug(0, "Wallpaper Image is %s\n", s.path);
        GuiComLiveScreenSaver(surface_, fonts_, s);
        drawn = true;
        break;
      }
      AppDebug(-1, "Wallpaper Image open error. retry:%d, path:%s\n", tries, s.path);
      ++tries;
    }
    if (!drawn) AppDebug(-1, "Wallpaper Image is not found\n");
  }
  if (arg == 0) return;
  // The preview stops even when nothing could be drawn, but the saver mode is set only for a saver
  // that is really on the screen.
  if (drawn) SetScreenSaverMode(1);
  GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_OFF);
}

// ---- ADAS warnings ----

// A warning takes the screen: the menu, a notice and the summary go, and
// its blink timer runs.
void CRecording::BeginBlink(int timer, int step) {
  // An always-on menu is the only menu a warning may cover, so it is closed here. LiveMenuOff and
  // the calls below may change the screen, which is why the new step is set last.
  if (f_.menuAlwaysOn > 0) LiveMenuOff(1);
  StopSystemNoti(0);
  StopParkEventNoti(0);
  StartTimer(timer, 500);
  f_.uiStatus = step;
}

// Shows an ADAS warning when its setting is on and the screen is free for it. A warning arriving
// during another one replaces its type and starts the blinking over.
void CRecording::StartWarning(int id) {
  const int gate = WarningGate(id);
  if (gate < 0 || GetAdasTypeValue(gate) <= 0) return;
  const int step = f_.uiStatus;
  // Of the menu states, only the always-on menu gives way; a menu the user opened stays, and the
  // warning is logged and skipped.
  if (!(step == LIVE_GUI_STEP_LIVE || step == LIVE_GUI_STEP_WARNING_NOTI ||
        (step == LIVE_GUI_STEP_LIVEMENU && f_.menuAlwaysOn > 0))) {
    AppDebug(-1, "ADAS Warning display is skip. display mode is live.(%d)\n", step);
    return;
  }
  BeginBlink(GUI_TIMER_ID_WARNING_NOTI, LIVE_GUI_STEP_WARNING_NOTI);
  f_.warningType = id;
  // Zero makes the direct call below the first, odd tick, so the warning appears at once and not
  // half a second later.
  f_.warningTick = 0;
  DisplayWarningNoti();
}

// One half-second step of the blinking: every call redraws the live picture, and only odd ticks
// put the warning on top, so even ticks show the picture alone.
void CRecording::DisplayWarningNoti() {
  f_.warningTick += 1;
  const bool overSaver = f_.uiStatus == LIVE_GUI_STEP_SAVER_WARNING_NOTI;
  if (!overSaver) DisplayLive(0);
  // A warning whose end event does not come is stopped at tick 20, as 500 * 20 is 10000. The first
  // tick comes at once, so that is about 9.5 s after the start.
  if (500 * f_.warningTick > 9999) {
    AppDebug(0, "ADAS Warning is too long.(What?) GUI stop.\n");
    StopWarning(0);
    // StopWarning(0) clears only the timer and the type, so the step has to be set here.
    if (!overSaver) f_.uiStatus = LIVE_GUI_STEP_LIVE;
  } else if (f_.warningTick % 2 == 1) {
    if (!WarningDrawn(f_.warningType)) {
      AppDebug(-1, "ADAS type error:%d\n", f_.warningType);
    } else if (overSaver) {
      DisplayScreenSaver(-1);
    } else {
      GuiComLiveWarningInfo(surface_, fonts_, f_.warningType);
    }
  }
  Update();
}

// Ends the warning, and kind decides what comes next: 1 opens the menu, 2 returns to what uiStatus
// says was there, and anything else leaves the screen to the caller. Callers that put up their own
// display use 0.
void CRecording::StopWarning(int kind) {
  AppDebug(1, "ADAS Warning stop. Mode:%d, Step:%d, uiStatus:%d, type:%d\n", f_.parkMode, kind, f_.uiStatus,
           f_.warningType);
  KillTimer(GUI_TIMER_ID_WARNING_NOTI);
  if (f_.warningType == 0) AppDebug(0, "ADAS Warning is already stopped.type:%d\n", f_.warningType);
  f_.warningType = 0;
  f_.warningTick = 0;
  if (kind == 1) return LiveMenuOn(0, 1);
  if (kind != 2) return;
  switch (f_.uiStatus) {
    case LIVE_GUI_STEP_LCD_OFF:
    // A dark display or a running saver is not disturbed by a late end event.
    case LIVE_GUI_STEP_SCREEN_SAVER:
      return;
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
      return DisplayScreenSaver(1);
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
      // The timers argument is 0, so the time the menu has left is not started again.
      return LiveMenuOn(0, 0);
    default:
      return f_.menuAlwaysOn >= 1 ? LiveMenuOn(0, 0) : LiveMenuOff(1);
  }
}

// ---- CO2 warnings ----

void CRecording::StartCO2Warning(int level) {
  if (level < 2 || level > 4) return;
  const int step = f_.uiStatus;
  // Unlike an ADAS warning, this one may also break into the screen saver.
  if (!(step == LIVE_GUI_STEP_LIVE || step == LIVE_GUI_STEP_SCREEN_SAVER || step == LIVE_GUI_STEP_CO2_WARNING_NOTI ||
        (step == LIVE_GUI_STEP_LIVEMENU && f_.menuAlwaysOn > 0))) {
    AppDebug(-1, "CO2 Warning display is skip. display mode is live.(%d)\n", step);
    return;
  }
  BeginBlink(GUI_TIMER_ID_CO2_WARNING_NOTI, LIVE_GUI_STEP_CO2_WARNING_NOTI);
  f_.co2Level = level;
  f_.co2Tick = 0;
  DisplayCO2WarningNoti();
}

void CRecording::DisplayCO2WarningNoti() {
  DisplayLive(0);
  // The tick is tested before it is counted here, so the stop comes on the 21st call, 10 s after
  // the first one.
  if (500 * f_.co2Tick > 9999) {
    AppDebug(0, "CO2 Warning is too long.(What?) GUI stop.\n");
    StopCO2Warning(2);
    f_.uiStatus = LIVE_GUI_STEP_LIVE;
  } else {
    f_.co2Tick += 1;
    if (f_.co2Tick % 2 == 1) GuiComLiveCO2WarningInfo(surface_, fonts_, f_.co2Level);
  }
  Update();
}

// Clears the warning; kinds 1 and 2 then restore the screen, and other values leave it to the
// caller.
void CRecording::StopCO2Warning(int kind) {
  KillTimer(GUI_TIMER_ID_CO2_WARNING_NOTI);
  if (f_.co2Level != 0) {
    f_.co2Level = 0;
    f_.co2Tick = 0;
    if (kind != 1 && kind != 2) return;
  } else {
    f_.co2Tick = 0;
    AppDebug(0, "CO2 Warning is already stopped.type:%d\n", kind);
    // With no warning running, kind 2 on a dark display ends here, so that a late stop does not
    // light it up; kind 1 still opens the menu.
    if (!(kind == 1 || (kind == 2 && f_.uiStatus != LIVE_GUI_STEP_LCD_OFF))) return;
  }
  // Kind 2 goes back to the live picture, or to the menu when that is set to stay on.
  if (kind == 2 && f_.menuAlwaysOn < 1) return LiveMenuOff(1);
  LiveMenuOn(0, 1);
}

// ---- system notices ----

void CRecording::StartSystemNoti(int id) {
  // Clears the way for a notice and then puts it up. Whatever was blinking or shown is stopped
  // with kind 0, so that no menu is drawn in between.
  AppDebug(0, "System Notification Start. type:%d, uiStatus:%d\n", id, f_.uiStatus);
  // 16 only asks for the display; the step stays at LCD off until the notice sets its own at the
  // end.
  if (f_.uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(16);
  if (f_.uiStatus == LIVE_GUI_STEP_LIVEMENU) LiveMenuOff(1);
  StopWarning(0);
  StopCO2Warning(0);
  StopParkEventNoti(0);
  StopParkEventNoti(0);
  systemNoticeWindow_.reset();
  switch (id) {
    case 406: GuiComCreateFrontSensorErrorWnd(surface_, fonts_, kX, kY, kW, kH); break;
    case 407: GuiComCreateRearSensorErrorWnd(surface_, fonts_, kX, kY, kW, kH); break;
    case 408: GuiComCreateNoRearCameraWnd(surface_, fonts_, kX, kY, kW, kH); break;
    // These ids take the notice step without drawing a window here.
    case 409: case 412: case 413: case 422: break;
    default:
      AppDebug(-1, "System Notification Error. Unknown type\n");
      return;
  }
  // Only the three notices drawn above go away by themselves, after 60 s.
  if (id >= 406 && id <= 408) StartTimer(GUI_TIMER_ID_SYSTEM_NOTI, 60000);
  f_.systemNoticeType = id;
  // Reached only for a known id; an unknown one has cleared the other displays by then but leaves
  // uiStatus as it was.
  f_.uiStatus = LIVE_GUI_STEP_SYSTEM_ERROR_NOTI;
}

// Kind 1 opens the menu and kind 2 returns to the live picture or the always-on menu. Other values
// only clear the notice, for callers that draw next.
void CRecording::StopSystemNoti(int kind) {
  AppDebug(1, "System Notification Stop. type:%d\n", f_.systemNoticeType);
  f_.systemNoticeType = 0;
  systemNoticeWindow_.reset();
  KillTimer(GUI_TIMER_ID_SYSTEM_NOTI);
  if (kind == 1) return LiveMenuOn(0, 1);
  if (kind == 2) return f_.menuAlwaysOn < 1 ? LiveMenuOff(1) : LiveMenuOn(0, 1);
}

// ---- park-event summary ----

int CRecording::ParkEventCheck() {
  const int g = info_->parkGsensorEventNum, m = info_->parkMotionEventNum;
  if (g < 1 && m < 1) return 0;
  // The counts and times are handed on before the window is made, so they are set even if no
  // window comes back.
  SetParkEventInfo(g, m, info_->parkStartTime, info_->parkEndTime);
  char from[128], to[128];
  for (auto [text, t] : {std::pair<char*, const BB_TM*>{from, &info_->parkStartTime}, {to, &info_->parkEndTime}}) {
    std::snprintf(text, 128, "%04d/%02d/%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                  t->second);
  }
  DisplayParkEventNoti(g, m, from, to);
  return 1;
}

void CRecording::DisplayParkEventNoti(int g, int m, const char* from, const char* to) {
  // Kind 0 removes the other overlays without redrawing the menu, which would otherwise lie under
  // the summary.
  StopSystemNoti(0);
  StopWarning(0);
  StopCO2Warning(0);
  DisplayLive(1);
  // If nobody answers within 10 s, the timer calls StopParkEventNoti(1), which opens the menu.
  StartTimer(GUI_TIMER_ID_PARK_EVENT_NOTI, 10000);
  parkEventWindow_.reset(GuiComLiveEventInfo(surface_, fonts_, g, m, from, to));
  if (parkEventWindow_) {
    parkEventWindow_->DrawAll(0);
    parkEventWindow_->Update();
  }
  f_.uiStatus = LIVE_GUI_STEP_PARK_EVENT_NOTI;
}

// The kinds work as in StopSystemNoti: 1 for the menu, 2 for the live picture or the always-on
// menu, others for clearing alone.
void CRecording::StopParkEventNoti(int kind) {
  KillTimer(GUI_TIMER_ID_PARK_EVENT_NOTI);
  parkEventWindow_.reset();
  if (kind == 1) return LiveMenuOn(0, 1);
  if (kind == 2) return f_.menuAlwaysOn < 1 ? LiveMenuOff(1) : LiveMenuOn(0, 1);
}

// ---- reverse gear ----

int CRecording::DisplayRearGearStatus() {
  if (f_.rearPresent == 0) {
    AppDebug(-1, "DisplayRearGearStatus. there is no rear camera.\n");
    return 0;
  }
  // f_.pipType keeps the user's layout; DisapearRearGearStatus sends it again afterwards.
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, 3);
  if (f_.uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(16);
  StopSystemNoti(0);
  StopWarning(0);
  StopCO2Warning(0);
  StopParkEventNoti(0);
  KillTimers({4, 10, 12, 11, 5, 6, 7, 8, 27, 29, 30, 33, 34});
  // No display time-out while the driver looks back.
  f_.lcdOffTime = 0;
  LiveMenuOff(1);
  return 1;
}

// Undoes the reverse view. Mode below 1 only starts the idle timer again, while 1 also redraws the
// live picture.
int CRecording::DisapearRearGearStatus(int mode) {
  if (f_.rearPresent == 0) {
    AppDebug(-1, "DisapearRearGearStatus. there is no rear camera.\n");
    return 0;
  }
  if (f_.uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(16);
  // Restored first, because both branches below start the idle timer from it.
  f_.lcdOffTime = f_.lcdOffTimeSaved;
  if (mode < 1) {
    SetDisplayOff();
  } else {
    LiveMenuOff(1);
  }
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, f_.pipType);
  return 1;
}

// ---- record and event icons ----

void CRecording::EventStart(int kind) {
  const char* mode = ModeName();
  switch (kind) {
    case 1:
      AppDebug(0, "%s(ui:%d, menu:%d) ------> %s GSENSOR Started.\n", m_name, f_.uiStatus, f_.menuOn, mode);
      f_.eventType = 1;
      // Only the G-sensor icon depends on the mode: 3 when parked, 1 when driving.
      f_.recordIcon = f_.parkMode ? 3 : 1;
      break;
    case 2:
      AppDebug(0, "%s(ui:%d, menu:%d) ------> MOTION Started.\n", m_name, f_.uiStatus, f_.menuOn);
      f_.eventType = 2;
      f_.recordIcon = 4;
      break;
    case 3:
      AppDebug(0, "%s(ui:%d, menu:%d) ------> MANUAL Started.\n", m_name, f_.uiStatus, f_.menuOn);
      f_.eventType = 3;
      f_.recordIcon = 5;
      break;
    case 4:
      AppDebug(0, "%s(ui:%d, menu:%d) ------> SNAPSHOT Started.\n", m_name, f_.uiStatus, f_.menuOn);
      // A snapshot leaves eventType alone, so EventStop can bring back the icon of an event still
      // running beneath it.
      f_.snapshotOn = 1;
      f_.recordIcon = 6;
      break;
    default:
      AppDebug(-1, "EventStart type error:%d\n", kind);
      return;
  }
  // In other steps a window, a notice or the saver has the screen, and the icon would be drawn
  // over it.
  if (f_.uiStatus == LIVE_GUI_STEP_LIVE || f_.uiStatus == LIVE_GUI_STEP_LIVEMENU || f_.uiStatus == 24) {
    GuiComLiveRecordIcon(surface_, f_.bpp, f_.recordIcon, f_.uiStatus != LIVE_GUI_STEP_LIVEMENU, 1);
  }
}

void CRecording::EventStop(int kind) {
  if (kind < 1 || kind > 4) return;
  static const char* const kWhat[] = {"GSENSOR", "MOTION", "MANUAL", "SNAPSHOT"};
  if (kind == 1) {
    AppDebug(0, "%s(ui:%d, menu:%d) ------> %s GSENSOR Stopped.\n", m_name, f_.uiStatus, f_.menuOn, ModeName());
  } else {
    AppDebug(0, "%s(ui:%d, menu:%d) ------> %s Stopped.\n", m_name, f_.uiStatus, f_.menuOn, kWhat[kind - 1]);
  }
  if (kind <= 3) {
    f_.eventType = 0;
    // Back to the plain recording icon of the mode, 2 when parked and 0 when driving.
    f_.recordIcon = f_.parkMode ? 2 : 0;
  } else {
    // The icon shows the event that still runs.
    f_.snapshotOn = 0;
    // If a snapshot ends during a manual event, for example, eventType is still 3 and the icon
    // goes from 6 back to 5.
    switch (f_.eventType) {
      case 2: f_.recordIcon = 4; break;
      case 3: f_.recordIcon = 5; break;
      case 1: f_.recordIcon = f_.parkMode ? 3 : 1; break;
      default: f_.recordIcon = f_.parkMode ? 2 : 0;
    }
  }
  if (f_.uiStatus == LIVE_GUI_STEP_LIVE || f_.uiStatus == LIVE_GUI_STEP_LIVEMENU || f_.uiStatus == 24) {
    GuiComLiveRecordIcon(surface_, f_.bpp, f_.recordIcon, f_.uiStatus != LIVE_GUI_STEP_LIVEMENU, 1);
  }
}

// ---- timers ----

void CRecording::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  // The step is read once, before a handler changes it.
  const int step = f_.uiStatus;
  switch (timer.timerId) {
    // One half-second timer serves both the date line of the menu and the screen saver; the step
    // decides which is refreshed.
    case GUI_TIMER_ID_DATETIME:
      if ((step == LIVE_GUI_STEP_LIVEMENU && f_.menuOn > 0) || step == 25) {
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME (%d)\n", step);
        DisplayDateTime(step, 1);
        GuiComLiveTemp(surface_, fonts_, info_->temperature);
      } else if (step == LIVE_GUI_STEP_SCREEN_SAVER) {
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME - Update Screen Saver\n");
        DisplayScreenSaver(0);
      } else if (step == LIVE_GUI_STEP_SAVER_WARNING_NOTI) {
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME - LIVE_GUI_STEP_SAVER_WARNING_NOTI\n");
        DisplayScreenSaver(0);
      }
      return;
    case GUI_TIMER_ID_EVENT_OFF:
    case GUI_TIMER_ID_PARK_ON_OFF_NOTI:
    case GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT:
      AppDebug(1, "TIMER event : %s\n", GuiTimerName(timer.timerId));
      return;
    case GUI_TIMER_ID_WARNING_NOTI:
      // A tick that arrives after the warning has left the screen is dropped.
      if (step == LIVE_GUI_STEP_WARNING_NOTI || step == LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI ||
          step == LIVE_GUI_STEP_SAVER_WARNING_NOTI) {
        DisplayWarningNoti();
      }
      return;
    case GUI_TIMER_ID_CO2_WARNING_NOTI:
      if (step == LIVE_GUI_STEP_CO2_WARNING_NOTI) DisplayCO2WarningNoti();
      return;
    case GUI_TIMER_ID_PARK_EVENT_NOTI:
      return StopParkEventNoti(1);
    case GUI_TIMER_ID_SYSTEM_NOTI:
      return StopSystemNoti(2);
    case GUI_TIMER_ID_RECORD_STOP_WAIT:
      // The wait for the answer ends here. The screen goes on through the same StopRecord as
      // events 267 and 273, so a missing answer does not hold it up.
      KillTimer(GUI_TIMER_ID_RECORD_STOP_WAIT);
      AppDebug(-1, "TIMER event : GUI_TIMER_ID_RECORD_STOP_WAIT. no %s stop answer, going on\n", ModeName());
      return StopRecord(f_.parkMode);
    case GUI_TIMER_ID_LIVEMENU_OFF:
      AppDebug(1, "TIMER event : GUI_TIMER_ID_LIVEMENU_OFF\n");
      // While driving, the menu gives way to the live picture. With an always-on menu the idle
      // time counts as over at once, so the saver starts, or the display goes off if no saver is
      // chosen.
      if (!f_.parkMode) {
        LiveMenuOff(1);
        if (f_.menuAlwaysOn > 0) return f_.screenSaverType != 0 ? DisplayScreenSaver(1) : DisplayOff(1);
        return;
      }
      // In park mode the display goes dark with the menu, unless it is set to stay on; then only
      // the idle timer is set anew.
      if (f_.lcdAlwaysOn == 0) return DisplayOff(1);
      SetDisplayOff();
      if (f_.menuAlwaysOn > 0) return f_.screenSaverType != 0 ? DisplayScreenSaver(1) : DisplayOff(1);
      return;
    case GUI_TIMER_ID_LCD_OFF:
      // saverKind comes from SetDisplayOff, which has already cleared it for park mode or without
      // an idle time.
      if (!f_.parkMode && f_.saverKind != 0) {
        AppDebug(1, "TIMER event : GUI_TIMER_ID_LCD_OFF - Start Screen Saver\n");
        return DisplayScreenSaver(1);
      }
      AppDebug(1, "TIMER event : GUI_TIMER_ID_LCD_OFF\n");
      return DisplayOff(1);
    case GUI_TIMER_ID_MAINMENU_EXIT:
    case GUI_TIMER_ID_SYSINFO_EXIT:
      return LiveMenuOn(0, 1);
    case GUI_TIMER_ID_SECRET_ERROR:
    case GUI_TIMER_ID_SECRET_TIMEOUT:
      KillTimer(timer.timerId);
      return;
    // Started for one second by events 253 to 256; when it ends, the menu is opened again.
    case 47:
      KillTimer(47);
      return LiveMenuOn(0, 1);
    case 26:
    case 28:
      return;
    default:
      AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

// ---- events ----

void CRecording::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  // Any event ends a mode change; event 278 sets the flag again below.
  f_.modeChanging = 0;
  const int id = user.eventId;
  if (const char* name = GuiMsgName(id)) {
    AppDebug(2, "USER event : %s. status:%d, on:%d\n", name, f_.uiStatus, f_.menuOn);
  }
  switch (id) {
    case 216: return TouchOn();
    // The display is treated as on already, so DisplayOn(0) opens the menu without sending a
    // request.
    case 227:
      f_.tempState = 0;
      return DisplayOn(0);
    case 228:
      // A display set to stay on ignores this event altogether; otherwise the screen follows it
      // without asking for the off itself.
      if (f_.lcdAlwaysOn == 0) {
        f_.tempState = 1;
        DisplayOff(0);
      }
      return;
    case 229:
      f_.tempState = 4;
      return;
    case 233: case 234: case 235:
      // 233 gives state 1, 234 gives 0 and 235 gives 2. The state is stored in any step, but the
      // icon is drawn only while the menu shows it.
      f_.gpsState = id == 233 ? 1 : id == 234 ? 0 : 2;
      if (f_.uiStatus == LIVE_GUI_STEP_LIVEMENU && f_.menuOn > 0) GuiComLiveGPSIcon(surface_, f_.bpp, f_.gpsState, 1);
      return;
    case 238: case 239: case 240:
      // The three ids map straight to states 0, 1 and 2.
      f_.co2State = id - 238;
      if (f_.uiStatus == LIVE_GUI_STEP_LIVEMENU && f_.menuOn > 0) GuiComLiveCO2Icon(surface_, f_.bpp, f_.co2State, 1);
      return;
    case 241:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_CO2_SENSOR_UPDATE(level:%d)\n", user.param[0]);
      // A new level sets the icon to state 2 in any case; StartCO2Warning then decides whether the
      // level also calls for a warning.
      f_.co2State = 2;
      if (f_.uiStatus == LIVE_GUI_STEP_LIVEMENU && f_.menuOn > 0) GuiComLiveCO2Icon(surface_, f_.bpp, f_.co2State, 1);
      return StartCO2Warning(user.param[0]);
    case 251: DisplayRearGearStatus(); return;
    case 252: DisapearRearGearStatus(1); return;
    case 253: case 254: case 255: case 256:
      // Each of these events starts the second anew, and timer 47 then opens the menu.
      StartTimer(47, 1000);
      return;
    case 264: case 270:
      AppDebug(0, "%s ------> %s Started.\n", m_name, id == 264 ? "DRIVE" : "PARK");
      return;
    case 267: return StopRecord(0);
    case 273: return StopRecord(1);
    case 278:
      f_.modeChanging = 1;
      // Both overlays are taken down with kind 2, which brings back the live picture or the
      // always-on menu.
      StopSystemNoti(2);
      return StopParkEventNoti(2);
    case 282: case 283: case 285: case 287: case 289: case 294:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_EVENT_ADAS(%d)\n", id);
      return StartWarning(id);
    // The end ids are not compared with warningType: any of them ends the warning being shown.
    case 284: case 286: case 288: case 290: case 295:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_EVENT_ADAS END(%d)\n", id);
      return StopWarning(2);
    case 296: return EventStart(1);
    case 298: return EventStop(1);
    case 299: return EventStart(2);
    case 301: return EventStop(2);
    case 302: return EventStart(3);
    case 304: return EventStop(3);
    case 305: return EventStart(4);
    case 307: return EventStop(4);
    case 361: case 429:
      // Starts the idle time over. With a time of 0, as during the reverse view, nothing is
      // started.
      if (f_.lcdOffTime > 0) StartTimer(GUI_TIMER_ID_LCD_OFF, f_.lcdOffTime);
      return;
    case 367: return MainMenuOn();
    case 406: case 407: case 408: return StartSystemNoti(id);
    case 430:
      if (f_.uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(1);
      return;
    // Known events that need nothing here; they are listed so that they do not end up in the log
    // as unused.
    case 203: case 204: case 230: case 231: case 232: case 236: case 237: case 409:
      return;
    default:
      AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(id));
  }
}
