// The app table and the screen switcher. The table holds the screens by
// app id in 15 slots (11-13 stay empty); exactly one screen is active, and
// the receive thread hands every event to it. The switch operations exit
// the active screen and enter the new one; a switch to the recording screen
// while the GPS-sense flag (byte 332 of the kept CORVAD_INFO) is set goes
// to the GPS sensitivity screen instead.
//
// The switch operations run on the receive thread, and those that return
// from the calibration on the calibration's own thread; the active id is
// one atomic word. A switch to an id outside 0-14 or to an empty slot is
// logged and refused, leaving the active screen as it was.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include "screen/app_screens.h"

constexpr int kGuiAppSlots = 15;

enum GUI_APP_ID : int {
  GUI_APP_NONE = -1,
  GUI_APP_NOTIFICATION = 0,
  GUI_APP_RECORDING = 1,
  GUI_APP_CALIBRATION = 2,
  GUI_APP_PLAY_FOLDER_MENU = 3,
  GUI_APP_PLAY_LIST = 4,
  GUI_APP_PLAY_VIDEO = 5,
  GUI_APP_LIST_SETTING = 6,
  GUI_APP_SIMPLE_FACTORY = 7,
  GUI_APP_IMAGE_VIEWER = 8,
  GUI_APP_KS_INTEGRITY = 9,
  GUI_APP_GPS_SENSE = 10,
  GUI_APP_DEBUG_SETTING = 14,
};

// Makes the screen of one slot with its id and name, the drawing surface
// and the font table (the debug-mode editor gets its one 16-point font in
// place of the table). A screen of app 0, 1, 2, 4, 6 or 9 derives from that
// app's class of app_screens.h. The default maker gives the stand-in
// (app_standin.h); the screens' rooms install theirs, and tests their spies,
// before GuiAppInit. nullptr puts the default back.
using GuiAppMaker = CApplicationBase* (*)(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
void GuiAppSetMaker(int id, GuiAppMaker maker);

// Creates the screens (ids 0-6, 9, 7, 8, 10, 14, in that order); no screen
// is active afterwards.
void GuiAppInit();
// The active app id, -1 while none is.
int GetAppID();
// The screen of a slot, or nullptr.
CApplicationBase* GuiAppGet(int id);

void SetAppID(int id);
// Apps 0, 1 and 9 are entered with loadType as their kind.
void SetAppID(int id, int loadType);
// App 0 is entered with type and param.
void SetAppIDParam(int id, int type, int param);
// App 1 is put in its sleep mode first.
void SetAppIDSleep(int id);

void GotoTouchCalibrationFromApp();
void GotoTouchCalibrationFromRecordingApp();
void GotoTouchCalibrationFromSettingApp();
void GotoTouchCalibrationFromFactoryApp();
void GotoAppFromTouchCalibration();
void GotoRecordingtAppFromTouchCalibration();
void GotoSettingAppFromTouchCalibration();
void GotoFactoryAppFromTouchCalibration();
void GotoKSIntegrityFromSettingApp(int kind);
void GotoKSIntegrityFromRecordingApp(int kind);
void GotoSettingAppFromKSIntegrity();
void GotoSettingAppLiveFromKSIntegrity();
void GotoRecordingtAppFromKSIntegrity();
void GotoRecordingAppMainMenuFromAdasSetting();
void GotoPlayFolderAppFromPlaylistApp();
void GotoAdasSettingAppFromRecordingApp();

// The play list's source type set, its counts cleared and the cards
// scanned again.
void PlayerFileScan(int type);
void SetEntryRecordingMenu();
// A new drawing surface and font table for the screens of slots 1-14.
void GuiAppReset();
// Deletes every screen and clears the touch-driver word.
void GuiAppDestroy();

// The touch reader's start hook (it is not started in this edition), its
// end, and the touch-driver word both clear.
void GuiAppInitTouchDrviver();
void GuiAppDestroyTouchDrviver();
int GuiAppTouchDriver();
void SetTouchGesture(int on);
void SetTouchWait(int on);

// A record-start request (262, 323 or 325) is answered by corvad with the drive
// start 2030, whose handler enters the recording screen; nothing sends
// 2030 in this edition. After GuiAppAwaitDriveStart the receive thread
// asks GuiAppDriveStartOverdue; 10 s of the program's clock after the
// request without GuiAppDriveStartAnswered it answers true once, and the
// thread goes on as after the answer.
constexpr int kGuiDriveStartWaitMs = 10000;
void GuiAppAwaitDriveStart();
void GuiAppDriveStartAnswered();
bool GuiAppDriveStartOverdue();
