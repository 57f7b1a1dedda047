// The live screen's menus: what each button of the live menu, the main
// menu, the saver menu, the park-event summary, the ADAS setting popup and
// the SD popups does, and the setting changes and requests behind them.
#include "app_common.h"
#include "builders/live_windows.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"
#include "ipc/gui_request.h"
#include "recording/recording.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr int kMenuExitMs = 60000;

struct Name {
  int id;
  const char* name;
};
// Names for the event log, looked up by NameOf. The handlers switch on the number, so an entry
// left out here normally costs only its log line. SaverMenuAction is the exception: it rejects an
// id that has no entry, so the rows 135 to 145 must stay complete.
constexpr Name kNames[] = {
    {100, "LIVEMENU_ID_NONE"},          {101, "LIVEMENU_ID_MANUAL"},
    {102, "LIVEMENU_ID_SNAPSHOT"},      {103, "LIVEMENU_ID_CHANNEL"},
    {104, "LIVEMENU_ID_MENU"},          {105, "LIVEMENU_ID_WARNING"},
    {106, "LIVEMENU_ID_VOICE_OFF"},     {107, "LIVEMENU_ID_VOICE_ON"},
    {109, "LIVEMENU_ID_PLAY"},          {110, "LIVEMENU_ID_SETTING"},
    {111, "LIVEMENU_ID_PARKOFF_OFF"},   {112, "LIVEMENU_ID_PARKOFF_ON"},
    {113, "LIVEMENU_ID_PIP"},           {114, "LIVEMENU_ID_SPEAKER"},
    {115, "LIVEMENU_ID_SPEAKER_OFF"},   {116, "LIVEMENU_ID_SPEAKER_ON"},
    {117, "LIVEMENU_ID_WIFI_OFF"},      {118, "LIVEMENU_ID_WIFI_ON"},
    {119, "LIVEMENU_ID_VOLTAGE"},       {120, "LIVEMENU_ID_360_MODE"},
    {121, "LIVEMENU_ID_360_MODE_MENU"}, {127, "LIVEMENU_ID_SD_FORMAT"},
    {128, "LIVEMENU_ID_DRIVE"},         {129, "LIVEMENU_ID_PARK"},
    {130, "LIVEMENU_ID_REC_START"},     {133, "LIVEMEMU_ID_LIVEVIEW_SETTING"},
    {134, "LIVEMEMU_ID_LIVEOFF_SETTING"},
    {135, "SAVERMENU_ID_MANUAL"},       {136, "SAVERMENU_ID_VOICE_OFF"},
    {137, "SAVERMENU_ID_VOICE_ON"},     {138, "SAVERMENU_ID_PARKOFF_OFF"},
    {139, "SAVERMENU_ID_PARKOFF_ON"},   {140, "SAVERMENU_ID_PLAY"},
    {141, "SAVERMENU_ID_SETTING"},      {142, "SAVERMENU_ID_REAR_VIEW"},
    {143, "SAVERMENU_ID_SPEAKER"},      {144, "SAVERMENU_ID_WIFI_OFF"},
    {145, "SAVERMENU_ID_WIFI_ON"},
    {200, "MAINMENU_ID_PLAY"},          {201, "MAINMENU_ID_VOICE_OFF"},
    {202, "MAINMENU_ID_VOICE_ON"},      {204, "MAINMENU_ID_DISPLAY"},
    {205, "MAINMENU_ID_SETTING"},       {206, "MAINMENU_ID_RETURN"},
    {207, "MAINMENU_ID_WARNING"},       {208, "MAINMENU_ID_OBD"},
    {209, "MAINMENU_ID_MANUAL"},        {210, "MAINMENU_ID_SYSINFO"},
    {211, "MAINMENU_ID_TOUCH"},         {212, "MAINMENU_ID_KS_INTEGRITY"},
    {213, "MAINMENU_ID_FRONT_REAR"},    {214, "MAINMENU_ID_FRONT"},
    {215, "MAINMENU_ID_REAR"},          {216, "MAINMENU_ID_ADAS"},
    {217, "MAINMENU_ID_REAR2"},         {218, "MAINMENU_ID_SPEAKER"},
    {400, "FORMAT_POPUP_ID_YES"},       {401, "FORMAT_POPUP_ID_NO"},
    {406, "SD_SELECT_POPUP_ID_0"},      {407, "SD_SELECT_POPUP_ID_1"},
    {408, "SD_SELECT_POPUP_ID_2"},      {409, "SD_SELECT_POPUP_ID_CANCEL"},
    {423, "PARK_EVENT_INFO_ID_OK"},     {424, "PARK_EVENT_INFO_ID_LIVE"},
    {425, "PARK_EVENT_INFO_ID_RETURN"}, {426, "PARK_EVENT_INFO_ID_EVENT"},
    {427, "PARK_EVENT_INFO_ID_MOTION"}, {428, "PARK_EVENT_INFO_ID_PARK_EVT"},
    {429, "PARK_EVENT_INFO_ID_PARK_ALL"},
    {1223, "SETTING_WARNING_VALUE_ID_OFF"}, {1224, "SETTING_WARNING_VALUE_ID_LDWS"},
    {1225, "SETTING_WARNING_VALUE_ID_FCWS"}, {1228, "SETTING_WARNING_VALUE_ID_ALL"},
    {1229, "SETTING_WARNING_VALUE_ID_LIVE"}, {1230, "SETTING_WARNING_VALUE_ID_BACK"},
};

// Searches the table from the top and returns nullptr for an id without an entry, such as 108 or
// 203; callers must test the result before printing it.
const char* NameOf(int id) {
  for (const Name& n : kNames) {
    if (n.id == id) return n.name;
  }
  return nullptr;
}

// The layout after a "next layout" tap for each current one.
int NextPipType(int type, int rearNum) {
  switch (type) {
    case 0: return 1;
    case 1: case 4: case 6: case 8: case 9: case 13: return 2;
    case 2: return 3;
    case 3: return rearNum < 2 ? 0 : 7;
    case 5: return 6;
    case 7: return rearNum < 3 ? 4 : 10;
    case 10: return rearNum < 4 ? 9 : 11;
    case 11: return 12;
    case 12: return 13;
    default: return type;
  }
}

// Both edges count as inside: x = 10 with w = 100 accepts 10 to 110. Rectangles that touch
// therefore share a border line, and the caller's loop decides which of them wins there.
bool Inside(const SETTING_RECT& r, int x, int y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

// ---- pages ----

void CRecording::Page(std::unique_ptr<CWindowBase>& slot, CWindowBase* window, int step) {
  slot.reset(window);
  if (slot) {
    slot->DrawAll(0);
    slot->Update();
  }
  f_.uiStatus = step;
}

// Besides stopping timers 3, 10 and 11, this starts the main menu exit timer afresh, so each page
// opened through it gets the full 60000 again.
void CRecording::MenuTimersOff() {
  KillTimers({3, 10, 11});
  StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, kMenuExitMs);
}

void CRecording::MainMenuOn() {
  MenuTimersOff();
  Page(mainMenuWindow_, GuiComCreateMainMenuWnd(surface_, fonts_, kX, kY, kW, kH), LIVE_GUI_STEP_MAINMENU);
}

void CRecording::WarningSettingOn() {
  MenuTimersOff();
  Page(warningSettingWindow_, GuiComCreateSettingWarningValueWnd(surface_, fonts_, kX, kY, kW, kH),
       LIVE_GUI_STEP_WARNING_SETTING);
}

// The ids 400 and 401 given to the window are the ones SdPopupAction handles as yes and no. The
// card in formatSdNum is the one SDFormat will name in its request, so it has to be chosen before
// the yes button is pressed.
void CRecording::SDFormatConfirmOn() {
  MenuTimersOff();
  Page(sdPopupWindow_, GuiComCreateSDFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 400, 401),
       LIVE_GUI_STEP_SD_POPUP);
  AppDebug(0, "%s ------> SD%d Format Confirm.\n", m_name, f_.formatSdNum);
}

// Uses the same slot as the format confirmation, so opening either popup replaces the other. Its
// four ids, 406 to 409, also come back through SdPopupAction.
void CRecording::SDSelectOn() {
  MenuTimersOff();
  Page(sdPopupWindow_, GuiComCreateSDSelectWnd(surface_, fonts_, kX, kY, kW, kH, 406, 407, 408, 409),
       LIVE_GUI_STEP_SD_POPUP);
}

// Stops timer 12 as well as the three menu timers and starts no exit timer, so the wait page is
// not put on the 60000 limit the menus have. The page is drawn before the request goes out.
void CRecording::SDFormat() {
  KillTimers({3, 10, 12, 11});
  Page(sdFormatWaitWindow_, GuiComCreateSDFormatWaitWnd(surface_, fonts_, kX, kY, kW, kH, 1),
       LIVE_GUI_STEP_FORMAT_WAIT);
  AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, f_.formatSdNum);
  GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, f_.formatSdNum);
}

// Opens no window of its own: it only moves to the record-stop step that leads to the settings and
// asks for the front live picture to go off. The step is set before the request is sent.
void CRecording::LiveViewSettingOn() {
  KillTimers({3, 10, 12, 11});
  f_.uiStatus = LIVE_GUI_STEP_SETTING_RECORD_STOP;
  GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
}

// Shows an ordinary main menu window, but under its own step, so uiStatus is what tells the two
// uses of mainMenuWindow_ apart. Timer 11 is left alone and no exit timer is started.
void CRecording::LiveOffSettingOn() {
  KillTimers({3, 10});
  Page(mainMenuWindow_, GuiComCreateMainMenuWnd(surface_, fonts_, kX, kY, kW, kH), LIVE_GUI_STEP_LIVEOFF_SETTING);
}

// Has an exit timer of its own in place of the main menu's, with the same length. The argument is
// ignored.
void CRecording::DisplaySysinfo(int) {
  KillTimers({3, 10, 11, 12});
  StartTimer(GUI_TIMER_ID_SYSINFO_EXIT, kMenuExitMs);
  Page(sysInfoWindow_, GuiComCreateSettingSystemInfoWnd(surface_, fonts_, kX, kY, kW, kH), LIVE_GUI_STEP_SYSINFO);
}

// The kind is stored before LeaveFor because only the step is passed on; the kind picks the list
// to play. The live menu uses 0 and 3, and ParkEventAction uses 0 to 4.
void CRecording::PlayOn(int kind) {
  f_.playKind = kind;
  LeaveFor(LIVE_GUI_STEP_PLAY_RECORD_STOP);
}
void CRecording::SettingOn() { LeaveFor(LIVE_GUI_STEP_SETTING_RECORD_STOP); }
// Leaves by the same step as SettingOn; the flag set first is the only difference between the two,
// so it must be in place before LeaveFor runs.
void CRecording::AdasOn() {
  f_.adasSettingRequested = 1;
  LeaveFor(LIVE_GUI_STEP_SETTING_RECORD_STOP);
}
// Does nothing but log unless debug mode is enabled in the application info, so callers may call
// it without checking first.
void CRecording::DebugMenuOn() {
  const int debug = GetBlackBoxAppInfo()->debugMode.enable;
  if (debug == 0) {
    AppDebug(1, "DebugMenuOn. is not debug mode(%d)\n", debug);
    return;
  }
  LeaveFor(LIVE_GUI_STEP_DEBUG_RECORD_STOP);
}
void CRecording::KSIntegrityOn() { LeaveFor(LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP); }
void CRecording::TouchOn() { LeaveFor(LIVE_GUI_STEP_TOUCH_RECORD_STOP); }

// ---- requests ----

void CRecording::EventRequest(int kind) {
  switch (kind) {
    case 1:
      AppDebug(0, "%s ------> %s GSENSOR Start Request.\n", m_name, ModeName());
      GuiCommand(GUI_MSG_ID_UI_EVENT_GSENSOR_START_REQUEST);
      return;
    case 2:
      AppDebug(0, "%s ------> MOTION Start Request.\n", m_name);
      GuiCommand(GUI_MSG_ID_UI_EVENT_MOTION_START_REQUEST);
      return;
    case 3:
      AppDebug(0, "%s ------> MANUAL Start Request.\n", m_name);
      GuiCommand(GUI_MSG_ID_UI_EVENT_MANUAL_START_REQUEST);
      return;
    case 4:
      AppDebug(0, "%s ------> SNAPSHOT Start Request.\n", m_name);
      GuiCommand(GUI_MSG_ID_UI_EVENT_SNAPSHOT_START_REQUEST);
      return;
    default:
      return;
  }
}

void CRecording::ChangeRecordMode(int mode) {
  if (mode == f_.parkMode) {
    AppDebug(-1, "ChangeRecordMode Error:%d\n", mode);
  } else if (mode == 0) {
    AppDebug(0, "%s ------> goto Drive\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_GOTO_DRIVE_REQUEST);
  } else {
    AppDebug(0, "%s ------> goto Park\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_GOTO_PARK_REQUEST);
  }
}

// The setting changes go with 0: the request thread sends the stored value.
void CRecording::VoiceRecordChange(int on) {
  // Any nonzero argument becomes 1, so the field and the stored setting hold only 0 or 1.
  f_.voiceRecord = on != 0 ? 1 : 0;
  SetSettingUpdate();
  SetVoiceRecordValue(f_.voiceRecord);
  AppDebug(0, "%s ------> Voice Record Change Request. : %d\n", m_name, GetVoiceRecordValue());
  GuiParamCommand(GUI_MSG_ID_UI_VOICE_SETTING_CHANGE, 0);
}

void CRecording::ParkOffChange(int value) {
  SetSettingUpdate();
  SetParkOffValue(value);
  AppDebug(0, "%s ------> ParkOff Change Request. : %d\n", m_name, GetParkOffValue());
  GuiParamCommand(GUI_MSG_ID_UI_PARKOFF_CHANGE, 0);
}

void CRecording::WifiOn(int on) {
  if (on >= 1) {
    AppDebug(0, "%s ------> Wifi On Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_WIFI_ON_REQUEST);
  } else {
    AppDebug(0, "%s ------> Wifi Off Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_WIFI_OFF_REQUEST);
  }
}

void CRecording::SetScreenSaverMode(int on) {
  if (on >= 1) {
    AppDebug(0, "%s ------> Screensaver On Request(%d).\n", m_name, on);
    GuiCommand(GUI_MSG_ID_UI_SCREENSAVER_ON_REQUEST);
  } else {
    AppDebug(0, "%s ------> Screensaver Off Request(%d).\n", m_name, on);
    GuiCommand(GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST);
  }
}

// For a positive argument the request carries the default of setting 121, not the argument itself;
// 0 is sent as 0. So SpeakerVolumeOnOff(1) asks for the default volume, not for volume 1.
void CRecording::SpeakerVolumeOnOff(int on) {
  SetSpeakerVolumeStep(1);
  SetSettingUpdate();
  const int value = on > 0 ? GetSettingDefaultValue(121) : on;
  AppDebug(0, "%s ------> Speaker Volume Change Request(status:%d)\n", m_name, value);
  GuiParamCommand(GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, value);
}

// The volume is read back after the step call, so the request carries the value stored at that
// point. A nonzero redraw repaints the live window; 0 refreshes the screen saver instead.
void CRecording::SpeakerVolumeChange(int redraw) {
  SetSpeakerVolumeStep(1);
  SetSettingUpdate();
  const int volume = GetSpeakerVolumeSettingValue();
  AppDebug(0, "%s ------> Speaker Volume Change Request(volume:%d)\n", m_name, volume);
  GuiParamCommand(GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, volume);
  if (redraw != 0) {
    // The live window may not exist at this moment; then the request has still been sent and only
    // the repaint is skipped.
    if (liveWindow_) {
      liveWindow_->DrawAll(0);
      liveWindow_->Update();
    }
  } else {
    GuiComLiveScreenSaverUpdate(surface_, fonts_, SCREENSAVER_INFO{});
  }
}

// Turns a popup choice into the ADAS settings 60, 61 and 62. 1223 clears all three and 1228 sets
// all three, while a single choice sets its own and leaves the other two as they were: 1224 writes
// 1 to setting 60 only. These choices also bring back the live menu, after adasOn has been
// updated. The request carries 0, not the id.
void CRecording::WarningChange(int id) {
  switch (id) {
    case 1223:
      for (int k : {60, 62, 61}) SetAdasTypeValue(k, 0);
      f_.adasOn = 0;
      break;
    case 1224: SetAdasTypeValue(60, 1); break;
    case 1225: SetAdasTypeValue(62, 1); break;
    case 1226: SetAdasTypeValue(61, 1); break;
    case 1228:
      for (int k : {60, 62, 61}) SetAdasTypeValue(k, 1);
      break;
    default: break;
  }
  if (id == 1224 || id == 1225 || id == 1226 || id == 1228) f_.adasOn = 1;
  if (id == 1223 || id == 1224 || id == 1225 || id == 1226 || id == 1228) LiveMenuOn(0, 1);
  SetSettingUpdate();
  AppDebug(0, "%s ------> Warning Change Request. : %d\n", m_name, id);
  GuiParamCommand(GUI_MSG_ID_UI_WARNING_SETTING_CHANGE, 0);
}

// A type of 0 or more is taken as it is, and a negative one means the next layout for this camera
// count. With type 2 and one rear camera, -1 gives 3, and another -1 gives 0.
void CRecording::PIPTypeChange(int type) {
  f_.pipType = type >= 0 ? type : NextPipType(f_.pipType, f_.rearNum);
  SetPIPTypeValue(f_.pipType);
  SetSettingUpdate();
  AppDebug(0, "%s ------> PIP Type Change Request(setType:%d, rearNum:%d) : %d/%d\n", m_name, type, f_.rearNum,
           f_.pipType, GetPIPTypeValue(f_.rearNum));
  // What is sent is the value read back for the current rear camera count, not f_.pipType, so the
  // new type has to be stored before this line.
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, GetPIPTypeValue(f_.rearNum));
}

// Keeps f_.pipPos and the stored setting equal. PIPDragCheck compares against the field, so a
// position stored by another way would leave drags starting from the wrong corner.
void CRecording::PIPPositionChange(int pos) {
  f_.pipPos = pos;
  SetPIPPosValue(pos);
  SetSettingUpdate();
  AppDebug(0, "%s ------> PIP Position Change Request(position:%d) : %d\n", m_name, pos, GetPIPPosValue());
  GuiParamCommand(GUI_MSG_ID_UI_PIP_POSITION_CHANGE, 0);
}

// Steps through the four positions in the order 0, 1, 3, 2 and back to 0. An unexpected value goes
// to 1 and so rejoins the loop.
void CRecording::PIPPositionChange() {
  switch (f_.pipPos) {
    case 1: return PIPPositionChange(3);
    case 3: return PIPPositionChange(2);
    case 2: return PIPPositionChange(0);
    default: return PIPPositionChange(1);
  }
}

// Returns 1 when the tap fell on a picture and changed the layout, and 0 when the tap was not
// used. It needs a connected rear camera and one of the listed layouts; the second switch must
// have a case for each type let through here, or a tap would be reported as used without any
// change.
int CRecording::PIPClickCheck(int x, int y) {
  if (f_.rearConnect != 1) return 0;
  switch (f_.pipType) {
    case 0: case 1: case 4: case 5: case 6: case 12: case 13: break;
    default: return 0;
  }
  SETTING_RECT rects[3] = {};
  if (GetPipRectValue(f_.rearNum, rects) != 0) return 0;
  int hit = -1;
  // Looks at no more than three rectangles, the size of the array, even with more rear cameras.
  // The first hit wins, so where rectangles overlap the lower index is taken.
  for (int i = 0; i < f_.rearNum && i < 3; ++i) {
    if (Inside(rects[i], x, y)) {
      hit = i;
      break;
    }
  }
  if (hit < 0) return 0;
  switch (f_.pipType) {
    case 1: PIPTypeChange(0); break;
    case 0: PIPTypeChange(1); break;
    // The only layout where it matters which picture was tapped: the first leads to type 3, any
    // other to type 7. The rest switch the same way for each picture, 0 with 1 and 12 with 13
    // being plain toggles.
    case 4: PIPTypeChange(hit == 0 ? 3 : 7); break;
    case 5: PIPTypeChange(7); break;
    case 6: PIPTypeChange(4); break;
    case 12: PIPTypeChange(13); break;
    case 13: PIPTypeChange(12); break;
  }
  return 1;
}

// Finds the position under the start and the end of the drag and moves the picture if the start is
// where it now sits. Returns 1 only when a move was requested. A drag that begins elsewhere, ends
// outside the known positions or ends where it started is logged and gives 0.
int CRecording::PIPDragCheck(int x0, int y0, int x1, int y1) {
  const bool threeCameras = f_.rearNum == 2 && GetSettingValue(101) == 2;
  // Only layouts that pass here can be dragged: types below 2 with one rear camera, 4 to 6 with
  // two, and 12 with three.
  const bool allowed = (f_.rearNum == 1 && f_.pipType < 2) ||
                       (f_.rearNum == 2 && (f_.pipType == 4 || f_.pipType == 5 || f_.pipType == 6)) ||
                       (f_.rearNum == 3 && f_.pipType == 12);
  if (!allowed) {
    if (threeCameras) {
      AppDebug(-1, "[3CH PIPDragCheck] Can't support PIP Drag in %d PIP type\n", f_.pipType);
    } else {
      AppDebug(-1, "[%dCH PIPDragCheck] Can't support PIP Drag in %d PIP type\n", f_.rearNum + 1, f_.pipType);
    }
    return 0;
  }
  int from = -1, to = -1;
  // Runs through all four positions without stopping, so on a shared edge the highest index wins,
  // unlike in PIPClickCheck. Positions whose rectangle cannot be fetched are skipped.
  for (int i = 0; i < 4; ++i) {
    SETTING_RECT r = {};
    if (GetTargetPipRectValue(f_.rearNum, i, &r) != 0) continue;
    // Normally only the current position can be the start. With threeCameras any position is
    // accepted, because the second picture of the pair may be the one being dragged.
    if (Inside(r, x0, y0) && (threeCameras || i == f_.pipPos)) from = i;
    if (Inside(r, x1, y1)) to = i;
    AppDebug(3, "%d - PIP(%d,%d,%d,%d) Drag(%d,%d)->(%d,%d) %d -> %d. Curr Pos:%d\n", i, r.x, r.y, r.w, r.h, x0, y0,
             x1, y1, from, to, f_.pipPos);
  }
  if (threeCameras && from >= 0 && from != f_.pipPos) {
    // The pictures of that layout sit in pairs: 0 with 1, 2 with 3.
    from ^= 1;
    if (to >= 0) to ^= 1;
    SETTING_RECT r = {};
    GetTargetPipRectValue(f_.rearNum, from, &r);
    AppDebug(3, "Final %d - PIP(%d,%d,%d,%d) Drag(%d,%d)->(%d,%d) %d -> %d. Curr Pos:%d\n", from, r.x, r.y, r.w, r.h,
             x0, y0, x1, y1, from, to, f_.pipPos);
  }
  if (from >= 0 && to >= 0 && from == f_.pipPos && from != to) {
    PIPPositionChange(to);
    return 1;
  }
  AppDebug(-1, "PIP Drag Error %d(%d) -> %d\n", from, f_.pipPos, to);
  return 0;
}

// ---- the tables ----

void CRecording::LiveMenuAction(int id) {
  // Ids from 122 up get no line from the table here, even if they have a name; some of their cases
  // log for themselves. 108 does so too, because its line includes the mode.
  if (id != 108 && id < 122) {
    if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  }
  switch (id) {
    case 100: case 119: case 120: case 121: return;
    case 101: EventRequest(3); return LiveMenuOff(1);
    case 102: EventRequest(4); return LiveMenuOff(1);
    case 103:
      // The layout can only be stepped while rearConnect is exactly 1; otherwise the tap is logged
      // and the menu stays open.
      if (f_.rearConnect == 1) return PIPTypeChange(-1);
      AppDebug(-1, "Can't change pip.(%d)\n", f_.rearConnect);
      return;
    case 104: return MainMenuOn();
    case 105: return WarningSettingOn();
    case 106:
      VoiceRecordChange(0);
      LiveMenuOff(1);
      AppDebug(1, "Event : LIVEMENU_ID_DEBUG\n");
      // With debug mode off this returns at once, and the button has then only switched voice
      // recording off and closed the menu.
      return DebugMenuOn();
    case 107: VoiceRecordChange(1); return LiveMenuOff(1);
    case 108:
      AppDebug(1, "Event : LIVEMENU_ID_SCREENSAVER. mode:%d\n", f_.parkMode);
      // In park mode the button turns the display off and shows no screen saver. Otherwise the
      // saver kind is set before DisplayScreenSaver is called.
      if (f_.parkMode) return SetDisplayOff();
      f_.saverKind = 1;
      return DisplayScreenSaver(1);
    case 109: return PlayOn(0);
    case 110: return SettingOn();
    // The stored value runs against the ending of the logged name: 111, logged with PARKOFF_OFF,
    // stores 1, and 112 stores 0. The saver menu does the same with 138 and 139.
    case 111: ParkOffChange(1); return LiveMenuOff(1);
    case 112: ParkOffChange(0); return LiveMenuOff(1);
    case 113: PIPPositionChange(); return LiveMenuOff(1);
    case 114: return SpeakerVolumeChange(1);
    case 115: SpeakerVolumeOnOff(0); return LiveMenuOff(1);
    case 116: SpeakerVolumeOnOff(1); return LiveMenuOff(1);
    case 117: WifiOn(0); return LiveMenuOff(1);
    case 118: WifiOn(1); return LiveMenuOff(1);
    case 122: case 123: case 124: case 125: case 126:
      AppDebug(0, "Event : LIVEMENU_ID_360_MODE\n");
      return LiveMenuOff(1);
    case 127: return SDFormatConfirmOn();
    case 128: ChangeRecordMode(0); return LiveMenuOff(1);
    case 129: ChangeRecordMode(1); return LiveMenuOff(1);
    case 130:
      LiveMenuOff(1);
      // Written after LiveMenuOff so that the live menu step is what remains, whatever step that
      // call left.
      f_.uiStatus = LIVE_GUI_STEP_LIVEMENU;
      return;
    case 131:
      AppDebug(0, "Event : LIVEMENU_ID_REC_STOP\n");
      return LiveMenuOff(1);
    case 132: return PlayOn(3);
    case 133: return LiveViewSettingOn();
    case 134: return LiveOffSettingOn();
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}

void CRecording::MainMenuAction(int id) {
  if (id != 203) {
    if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  }
  // Most quick changes on this page end by going back to the live menu; the choices that open
  // another page do not use this.
  const auto back = [this] { LiveMenuOn(0, 1); };
  switch (id) {
    case 200: return PlayOn(0);
    case 201: VoiceRecordChange(0); return back();
    case 202: VoiceRecordChange(1); return back();
    case 203: {
      const int cards = GetBlackBoxAppInfo()->sdReady;
      AppDebug(1, "Event : MAINMENU_ID_FORMAT. sdNum:%d\n", cards);
      // The card has to be picked only when two or more are ready; with fewer, the confirmation
      // opens directly.
      return cards >= 2 ? SDSelectOn() : SDFormatConfirmOn();
    }
    case 204: return DisplayOff(1);
    case 205: return SettingOn();
    case 206: return back();
    case 207: return WarningSettingOn();
    case 208: return;
    case 209:
      EventRequest(3);
      // After a manual recording request the live menu returns if it is set to stay on; otherwise
      // it is closed.
      return f_.menuAlwaysOn > 0 ? back() : LiveMenuOff(1);
    case 210: return DisplaySysinfo(1);
    case 211: return TouchOn();
    case 212: return KSIntegrityOn();
    case 213:
      // Without a rear camera this falls back to type 2, the same layout the front button picks.
      // Otherwise the camera count decides: four or more give 12, three give 9, two give 4 and one
      // gives 0.
      if (f_.rearConnect <= 0) {
        PIPTypeChange(2);
      } else {
        PIPTypeChange(f_.rearNum > 3 ? 12 : f_.rearNum == 3 ? 9 : f_.rearNum == 2 ? 4 : 0);
      }
      return back();
    case 214: PIPTypeChange(2); return back();
    case 215:
      // Without a rear camera the tap has no effect and the main menu stays up, since back is only
      // called inside the test. Button 217 works the same way but also needs a second rear camera.
      if (f_.rearConnect > 0) {
        PIPTypeChange(3);
        back();
      }
      return;
    case 216: return AdasOn();
    case 217:
      if (f_.rearConnect > 0 && f_.rearNum > 1) {
        PIPTypeChange(7);
        back();
      }
      return;
    case 218: SpeakerVolumeChange(1); return back();
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}

void CRecording::SaverMenuAction(int id) {
  const char* name = NameOf(id);
  // Turns away ids of other menus before the switch, which is why that has no default. An id in
  // range but without a name is refused as well.
  if (id < 135 || id > 145 || name == nullptr) {
    AppDebug(-1, "Event ID Error - %d event\n", id);
    return;
  }
  AppDebug(1, "Event : %s\n", name);
  const auto update = [this] { GuiComLiveScreenSaverUpdate(surface_, fonts_, SCREENSAVER_INFO{}); };
  switch (id) {
    case 135: EventRequest(3); return update();
    case 136: VoiceRecordChange(0); return update();
    case 137: VoiceRecordChange(1); return update();
    case 138: return ParkOffChange(1);
    case 139: return ParkOffChange(0);
    case 140: return PlayOn(0);
    case 141: return SettingOn();
    case 142: return;
    case 143: return SpeakerVolumeChange(1);
    case 144: return WifiOn(0);
    case 145: return WifiOn(1);
  }
}

// Splits the buttons in two groups. 424 and 425 only end the notice, passing 1 to
// StopParkEventNoti. The others pick a list, end the notice with 0 and go to playback.
void CRecording::ParkEventAction(int id) {
  if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  // The choices that open a play list, with the list they open.
  int play = -1;
  switch (id) {
    case 424: case 425: return StopParkEventNoti(1);
    case 423: play = 0; break;
    case 426: play = 1; break;
    case 427: play = 2; break;
    // The list numbers do not follow the order of the ids: 428 opens list 4 and 429 opens list 3.
    case 428: play = 4; break;
    case 429: play = 3; break;
    // Returning here keeps the starting value -1 from ever reaching PlayOn, and leaves the notice
    // up for an unknown id.
    default: AppDebug(-1, "Ui step ID Error - %d event\n", id); return;
  }
  StopParkEventNoti(0);
  GuiCommand(279);
  PlayOn(play);
}

void CRecording::WarningSettingAction(int id) {
  if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  switch (id) {
    // WarningChange brings back the live menu itself for these four, so nothing more is needed
    // here. 1229 goes to the live menu and 1230 to the main menu without changing a setting.
    case 1223: case 1224: case 1225: case 1228: return WarningChange(id);
    case 1229: return LiveMenuOn(0, 1);
    case 1230: return MainMenuOn();
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}

void CRecording::SdPopupAction(int id) {
  if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  switch (id) {
    case 400: return SDFormat();
    case 401: case 409: return LiveMenuOn(0, 1);
    case 406:
    case 408:
      // The card number must be set before the confirmation opens, as that logs it and a later yes
      // formats it. Choosing 406 gives card 0, and 408 gives card 2.
      f_.formatSdNum = id == 406 ? 0 : 2;
      return SDFormatConfirmOn();
    case 407: return;
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}
