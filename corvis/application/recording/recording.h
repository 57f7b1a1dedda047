// The live and recording screen (app 1), shown while the device records:
// the live picture with its status bar, a live menu of four buttons, the
// main menu, the screen savers, the ADAS and CO2 warnings, system notices,
// the park-event summary and the reverse-gear view. It turns taps and keys
// into requests to corvad and follows the events of the other programs.
//
// recording_states.cpp holds the life cycle, the steps and the input
// dispatch; recording_menus.cpp the menu actions and their requests;
// recording_display.cpp the display rules, warnings, notices, timers and
// events.
#pragma once
#include <ctime>
#include <initializer_list>
#include <memory>

#include "app_screen.h"
#include "records/corvad_info.h"

// The steps of the screen (uiStatus).
enum LIVE_GUI_STEP : int {
  LIVE_GUI_STEP_LCD_OFF = 0,
  LIVE_GUI_STEP_LIVE = 1,
  LIVE_GUI_STEP_LIVEMENU = 2,
  LIVE_GUI_STEP_MAINMENU = 3,
  LIVE_GUI_STEP_SCREEN_SAVER = 4,
  LIVE_GUI_STEP_WARNING_SETTING = 5,
  LIVE_GUI_STEP_SD_POPUP = 6,
  LIVE_GUI_STEP_FORMAT_WAIT = 7,
  LIVE_GUI_STEP_PLAY_RECORD_STOP = 8,
  LIVE_GUI_STEP_SETTING_RECORD_STOP = 9,
  LIVE_GUI_STEP_DEBUG_RECORD_STOP = 10,
  LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP = 11,
  LIVE_GUI_STEP_TOUCH_RECORD_STOP = 12,
  LIVE_GUI_STEP_SYSTEM_RESET = 14,
  LIVE_GUI_STEP_WARNING_NOTI = 15,
  LIVE_GUI_STEP_CO2_WARNING_NOTI = 16,
  LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI = 17,
  LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI = 18,
  LIVE_GUI_STEP_SAVER_WARNING_NOTI = 19,
  LIVE_GUI_STEP_PARK_EVENT_NOTI = 20,
  LIVE_GUI_STEP_SYSTEM_ERROR_NOTI = 21,
  LIVE_GUI_STEP_PARK_ON_OFF_NOTI = 22,
  LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI = 23,
  LIVE_GUI_STEP_SYSINFO = 28,
  LIVE_GUI_STEP_LIVEOFF_SETTING = 35,
};

// The screen's fields (besides its windows).
struct RecordingFields {
  int menuOn = 0;
  int liveMenuOffTime = 10000;
  int menuAlwaysOn = 0;
  int uiStatus = LIVE_GUI_STEP_LIVE;
  int modeChanging = 0;
  int parkMode = 0;
  int eventType = 0;  // 0 none, 1 G-sensor, 2 motion, 3 manual
  int warningTick = 0, warningType = 0;
  int snapshotOn = 0;
  int parkEventShown = 0;
  int adasOn = 0;
  int gpsState = 0;
  int rearConnect = 0, rearNum = 0, rearPresent = 0;
  int voiceRecord = 0;
  int recordIcon = 0;
  int pipType = 0, pipPos = 0;
  int formatSdNum = 0;
  int lcdAlwaysOn = 0;
  int lcdOffTime = 0, lcdOffTimeSaved = 0;
  int saverKind = 0;  // 0 none, 1 clock, 4 picture
  int wallpaperIndex = 0;
  struct tm lastSaverTime = {};
  int screenSaverType = 0;
  int co2State = 0, co2Tick = 0, co2Level = 0;
  int speakerVolume = 0;
  int tempState = 0;
  int systemNoticeType = 0;
  int playKind = 0;
  int adasSettingRequested = 0;
  int titleWord5 = 0;
  int speedUnit = 0;
  int bpp = 0;
  int sleepMode = 0;
  // A record stop was asked for and its answer (or the time-out) is due.
  bool stopWaiting = false;
};

class CRecording : public AppScreen<CRecordingScreen> {
 public:
  CRecording(int id, const char* name, void* surface, void** fonts);
  ~CRecording() override;

  void Init() override;
  void Reset(void* surface, void** fonts) override;
  void Exit() override;
  void Update() override;
  void Reload() override;
  void Reload(int loadType) override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;
  void SetSleepMode(int on) override { f_.sleepMode = on; }
  void MainMenuOn() override;

  // The fields, read (and in tests set) on the screen's thread.
  RecordingFields& Fields() { return f_; }

  // The actions of the menus and popups by the id their window returns
  // (also for ids this edition's windows have no button for).
  void LiveMenuAction(int id);
  void MainMenuAction(int id);
  void SaverMenuAction(int id);
  void ParkEventAction(int id);
  void WarningSettingAction(int id);
  void SdPopupAction(int id);

  // Operations of the menus (recording_menus.cpp).
  void PIPTypeChange(int type);
  int PIPClickCheck(int x, int y);
  void PIPPositionChange(int pos);
  void PIPPositionChange();
  int PIPDragCheck(int x0, int y0, int x1, int y1);
  void WarningChange(int id);
  void SpeakerVolumeOnOff(int on);
  void SpeakerVolumeChange(int redraw);
  void VoiceRecordChange(int on);
  void ParkOffChange(int value);
  void ChangeRecordMode(int mode);
  void EventRequest(int kind);
  void WifiOn(int on);
  void SetScreenSaverMode(int on);
  void PlayOn(int kind);
  void SettingOn();
  void AdasOn();
  void DebugMenuOn();
  void KSIntegrityOn();
  void TouchOn();

  // Display operations (recording_display.cpp).
  void DisplayScreenSaver(int arg);
  void DisplayOff(int request);
  void DisplayOn(int how);
  void SetDisplayOff();
  void LiveMenuOff(int restart);
  void LiveMenuOn(int menu, int timers);
  void StartWarning(int id);
  void StopWarning(int kind);
  void StartCO2Warning(int level);
  void StopCO2Warning(int kind);
  void StartSystemNoti(int id);
  void StopSystemNoti(int kind);
  int ParkEventCheck();
  void StopParkEventNoti(int kind);
  int DisplayRearGearStatus();
  int DisapearRearGearStatus(int mode);
  void EventStart(int kind);
  void EventStop(int kind);

 private:
  void Start(int menu);
  void onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void Press(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void Release(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void LiveMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse, int closeOnMiss);
  void MainMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void ParkEventOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  int Forward(CWindowBase* window, int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
  void SaverRelease(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse, bool warning);
  void LeaveFor(int step);
  void StopRecordRequest(int park, int step);
  void StopRecord(int park);
  void StartRecordRequest(int park);
  void Page(std::unique_ptr<CWindowBase>& slot, CWindowBase* window, int step);
  void MenuTimersOff();
  void SDFormatConfirmOn();
  void SDSelectOn();
  void SDFormat();
  void WarningSettingOn();
  void LiveViewSettingOn();
  void LiveOffSettingOn();
  void DisplaySysinfo(int);

  void DisplayLive(int flag);
  void DisplayIcon(int push);
  void DisplayDateTime(int step, int push);
  void DrawScreenSaver(int arg);
  void BeginBlink(int timer, int step);
  void DisplayWarningNoti();
  void DisplayCO2WarningNoti();
  void DisplayParkEventNoti(int g, int m, const char* from, const char* to);
  void RecordIconUpdate();
  void KillTimers(std::initializer_list<int> ids);
  void DeleteWindows();
  const char* ModeName() const { return f_.parkMode ? "PARK" : "DRIVE"; }

  RecordingFields f_;
  CORVAD_INFO* info_ = nullptr;
  std::unique_ptr<CWindowBase> liveWindow_;
  std::unique_ptr<CWindowBase> mainMenuWindow_;
  std::unique_ptr<CWindowBase> warningSettingWindow_;
  std::unique_ptr<CWindowBase> recordStopWindow_;
  std::unique_ptr<CWindowBase> sdPopupWindow_;
  std::unique_ptr<CWindowBase> sdFormatWaitWindow_;
  std::unique_ptr<CWindowBase> prepareWaitWindow_;
  std::unique_ptr<CWindowBase> parkEventWindow_;
  std::unique_ptr<CWindowBase> sysInfoWindow_;
  std::unique_ptr<CWindowBase> systemNoticeWindow_;
};

CApplicationBase* MakeRecordingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
