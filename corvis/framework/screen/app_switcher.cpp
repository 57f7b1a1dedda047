/*
 * Keeps a table of screen objects indexed by app id and moves the single active id between them. A
 * normal switch resolves the requested id, calls Exit() on the active screen, stores the new id
 * and then calls a Reload on the new screen. Several returns from calibration and the integrity
 * report instead store the id and call one specific method of the target, or only send a record
 * request. Makers have to be set before GuiAppInit, which fills the table and derives the typed
 * pointers from it. A separate deadline word tracks the wait for the drive-start answer.
 */
#include "screen/app_switcher.h"

#include <atomic>
#include <cstdint>

#include "builders/gui_player.h"
#include "display/gui_sdl.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "screen/app_standin.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

struct AppEntry {
  int id;
  const char* name;
};
// The creation order.
constexpr AppEntry kApps[] = {
    {GUI_APP_NOTIFICATION, "Notification App"}, {GUI_APP_RECORDING, "Recording App"},
    {GUI_APP_CALIBRATION, "Calibration App"},   {GUI_APP_PLAY_FOLDER_MENU, "PlayFolderMenuApp"},
    {GUI_APP_PLAY_LIST, "PlaylistApp"},         {GUI_APP_PLAY_VIDEO, "PlayVideo App"},
    {GUI_APP_LIST_SETTING, "ListSetting App"},  {GUI_APP_KS_INTEGRITY, "KS Integrity App"},
    {GUI_APP_SIMPLE_FACTORY, "SimpleFactory App"}, {GUI_APP_IMAGE_VIEWER, "ImageViewer App"},
    {GUI_APP_GPS_SENSE, "GPSSense App"},        {GUI_APP_DEBUG_SETTING, "DebuSetting App"},
};

// A null slot means DefaultMaker. The makers are read only in GuiAppInit, so one set later has no
// effect on screens that already exist.
GuiAppMaker g_makers[kGuiAppSlots] = {};
// This table owns the screens and GuiAppDestroy deletes them through it. The typed pointers below
// refer to the same objects and must not be deleted themselves.
CApplicationBase* g_apps[kGuiAppSlots] = {};
// The named pointers of the screens the switcher reaches further.
CNotificationScreen* g_notification = nullptr;
CRecordingScreen* g_recording = nullptr;
CCalibrationScreen* g_calibration = nullptr;
CPlayListScreen* g_playList = nullptr;
CListSettingScreen* g_listSetting = nullptr;
CKSIntegrityScreen* g_ksIntegrity = nullptr;

std::atomic<int> g_active{GUI_APP_NONE};
std::atomic<int> g_touchDrv{0};
// Elapsed-clock deadline of the drive-start wait; 0 when none runs.
std::atomic<uint64_t> g_driveStartDeadline{0};

CApplicationBase* DefaultMaker(int id, const char* name, SDL_Surface*, TTF_Font**) { return GuiAppStandIn(id, name); }

// The range test comes first, so GUI_APP_NONE (-1) or an id of 15 and above never indexes the
// table.
bool Present(int id) { return id >= 0 && id < kGuiAppSlots && g_apps[id] != nullptr; }

// A typed screen of a slot, or a logged miss.
template <class Screen>
Screen* Reach(Screen* screen, const char* what) {
  // The pointer is null before GuiAppInit, after GuiAppDestroy, and when a maker returned an
  // object of another class. Callers still have to test the result, as a miss is only logged.
  if (screen == nullptr) GuiDebug(-1, "[ERROR] %s: no such screen\n", what);
  return screen;
}

// The id actually entered for a requested id: the GPS sensitivity screen in
// place of the recording screen while corvad asks for the GPS test.
int Target(int id) { return id == GUI_APP_RECORDING && GetBlackBoxAppInfo()->gpsSense != 0 ? GUI_APP_GPS_SENSE : id; }

// Leaves the active screen and makes target active; false (logged) when
// target is no screen.
bool Leave(int requested, int target) {
  // Checked before anything changes, so a refusal neither exits the old screen nor touches the
  // active id. The log shows the requested id, which can differ from target: 1 may have become 10.
  if (!Present(target)) {
    GuiDebug(-1, "[ERROR] Active App ID Change refused. %d -> %d: no such app\n", GetAppID(), requested);
    return false;
  }
  // Right after GuiAppInit current is -1 and there is nothing to exit. Exit() runs while g_active
  // still names the old screen, so GetAppID() called from inside it gives the old id. A switch to
  // the id already active exits that screen too, and then enters it again.
  int current = g_active.load();
  if (current >= 0 && Present(current)) g_apps[current]->Exit();
  g_active = target;
  return true;
}

// Reads the active id at the moment of the call, so it has to come before the new id is stored;
// otherwise both sides of the arrow would show the new one.
void LogChange(int to) { GuiDebug(0, "Active App ID Changed. %d -> %d\n", GetAppID(), to); }

}  // namespace

void GuiAppSetMaker(int id, GuiAppMaker maker) {
  if (id >= 0 && id < kGuiAppSlots) g_makers[id] = maker;
}

void GuiAppInit() {
  for (CApplicationBase*& a : g_apps) a = nullptr;
  g_notification = nullptr, g_recording = nullptr, g_calibration = nullptr;
  g_playList = nullptr, g_listSetting = nullptr, g_ksIntegrity = nullptr;
  SDL_Surface* surface = GuiGetSurface();
  TTF_Font** fonts = GuiGetFont();
  for (const AppEntry& e : kApps) {
    GuiAppMaker make = g_makers[e.id] != nullptr ? g_makers[e.id] : DefaultMaker;
    // The debug-mode editor draws with the one 16-point font.
    TTF_Font** f = e.id == GUI_APP_DEBUG_SETTING ? &fonts[GetFontIndex(0)] : fonts;
    // The id picks the slot, and the position in kApps decides only the creation order: the eighth
    // entry is GUI_APP_KS_INTEGRITY, and it lands in slot 9.
    g_apps[e.id] = make(e.id, e.name, surface, f);
  }
  // The cast gives null when a maker returned a screen that is not of the typed class. Such a
  // screen still works through the common calls, but its further entry points are out of reach.
  g_notification = dynamic_cast<CNotificationScreen*>(g_apps[GUI_APP_NOTIFICATION]);
  g_recording = dynamic_cast<CRecordingScreen*>(g_apps[GUI_APP_RECORDING]);
  g_calibration = dynamic_cast<CCalibrationScreen*>(g_apps[GUI_APP_CALIBRATION]);
  g_playList = dynamic_cast<CPlayListScreen*>(g_apps[GUI_APP_PLAY_LIST]);
  g_listSetting = dynamic_cast<CListSettingScreen*>(g_apps[GUI_APP_LIST_SETTING]);
  g_ksIntegrity = dynamic_cast<CKSIntegrityScreen*>(g_apps[GUI_APP_KS_INTEGRITY]);
  g_active = GUI_APP_NONE;
  g_driveStartDeadline = 0;
}

int GetAppID() { return g_active.load(); }

CApplicationBase* GuiAppGet(int id) { return Present(id) ? g_apps[id] : nullptr; }

void SetAppID(int id) {
  // Logged with the requested id, before Target and Leave, so the line appears even when the
  // switch is then refused.
  LogChange(id);
  int target = Target(id);
  if (Leave(id, target)) g_apps[target]->Reload();
}

void SetAppID(int id, int loadType) {
  GuiDebug(0, "Active App ID Changed. %d -> %d. loadType:%d\n", GetAppID(), id, loadType);
  int target = Target(id);
  if (!Leave(id, target)) return;
  // The load type gets through only if the resolved target is one of these three. For example, a
  // request for app 1 with loadType 3 while gpsSense is set resolves to app 10, which gets the
  // plain Reload() and never sees the 3.
  if (target == GUI_APP_NOTIFICATION && g_notification != nullptr) {
    g_notification->Reload(loadType, 0);
  } else if (target == GUI_APP_RECORDING && g_recording != nullptr) {
    g_recording->Reload(loadType);
  } else if (target == GUI_APP_KS_INTEGRITY && g_ksIntegrity != nullptr) {
    g_ksIntegrity->Reload(loadType);
  } else {
    g_apps[target]->Reload();
  }
}

void SetAppIDParam(int id, int type, int param) {
  GuiDebug(0, "Active App ID Changed. %d -> %d. loadType:%d, param:%d\n", GetAppID(), id, type, param);
  int target = Target(id);
  if (!Leave(id, target)) return;
  if (target == GUI_APP_NOTIFICATION && g_notification != nullptr) {
    g_notification->Reload(type, param);
  } else {
    g_apps[target]->Reload();
  }
}

void SetAppIDSleep(int id) {
  LogChange(id);
  int target = Target(id);
  if (!Leave(id, target)) return;
  // Set before Reload(), so the screen already has its mode when it is entered. The test uses
  // target, so the GPS sensitivity screen entered in its place gets only the Reload().
  if (target == GUI_APP_RECORDING && g_recording != nullptr) g_recording->SetSleepMode(1);
  g_apps[target]->Reload();
}

// ---- the Goto family ----

namespace {

void GotoCalibration(int returnApp) {
  // The return app is handed over first, so that it is in place when SetAppID calls Reload() on
  // the calibration screen.
  if (auto* c = Reach(g_calibration, "calibration")) c->SetStartApp(returnApp);
  SetAppID(GUI_APP_CALIBRATION);
}

// Makes id active without leaving the active screen or entering id (the
// returns that hand the screen over themselves); false when id is none.
bool TakeOver(int id) {
  if (!Present(id)) {
    GuiDebug(-1, "[ERROR] Active App ID Change refused. %d -> %d: no such app\n", GetAppID(), id);
    return false;
  }
  // Target is not consulted on this path, so taking over the recording screen is not diverted to
  // the GPS sensitivity screen.
  g_active = id;
  return true;
}

// A return that asks corvad to record: the old screen stays active until
// the drive-start answer enters the recording screen.
void RecordStartReturn(int from, const char* who) {
  GuiDebug(0, "Active App ID Changed. %d -> %d\n", from, GUI_APP_RECORDING);
  GuiDebug(0, "%s ------> Record Start Request.\n", who);
  GuiCommand(GUI_MSG_ID_UI_RECORD_START_REQUEST);
}

}  // namespace

void GotoTouchCalibrationFromApp() { GotoCalibration(GUI_APP_NONE); }
void GotoTouchCalibrationFromRecordingApp() { GotoCalibration(GUI_APP_RECORDING); }
void GotoTouchCalibrationFromSettingApp() { GotoCalibration(GUI_APP_LIST_SETTING); }
void GotoTouchCalibrationFromFactoryApp() { GotoCalibration(GUI_APP_SIMPLE_FACTORY); }

void GotoAppFromTouchCalibration() {
  // The id is stored before the command goes out, so an event that follows it finds the
  // notification screen active. If the takeover is refused, nothing is sent.
  if (TakeOver(GUI_APP_NOTIFICATION)) GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE);
}

void GotoRecordingtAppFromTouchCalibration() { RecordStartReturn(GUI_APP_CALIBRATION, "Calibration"); }

void GotoSettingAppFromTouchCalibration() {
  LogChange(GUI_APP_LIST_SETTING);
  if (!TakeOver(GUI_APP_LIST_SETTING)) return;
  if (auto* s = Reach(g_listSetting, "settings")) s->DisplayOn(0);
}

void GotoFactoryAppFromTouchCalibration() {
  LogChange(GUI_APP_SIMPLE_FACTORY);
  // TakeOver has already stored the id, so SetAppID finds the factory screen both current and
  // target: that screen gets Exit() and then Reload(), and the calibration screen gets no Exit()
  // from here.
  if (TakeOver(GUI_APP_SIMPLE_FACTORY)) SetAppID(GUI_APP_SIMPLE_FACTORY);
}

void GotoKSIntegrityFromSettingApp(int kind) {
  // As with calibration, the return app has to be set before the switch. The kind then travels as
  // the loadType of SetAppID and arrives in Reload(kind).
  if (auto* k = Reach(g_ksIntegrity, "integrity report")) k->SetStartApp(GUI_APP_LIST_SETTING);
  SetAppID(GUI_APP_KS_INTEGRITY, kind);
}

void GotoKSIntegrityFromRecordingApp(int kind) {
  if (auto* k = Reach(g_ksIntegrity, "integrity report")) k->SetStartApp(GUI_APP_RECORDING);
  SetAppID(GUI_APP_KS_INTEGRITY, kind);
}

void GotoSettingAppFromKSIntegrity() {
  LogChange(GUI_APP_LIST_SETTING);
  if (!TakeOver(GUI_APP_LIST_SETTING)) return;
  if (auto* s = Reach(g_listSetting, "settings")) s->SysInfoOn(0);
}

void GotoSettingAppLiveFromKSIntegrity() {
  LogChange(GUI_APP_LIST_SETTING);
  if (!TakeOver(GUI_APP_LIST_SETTING)) return;
  if (auto* s = Reach(g_listSetting, "settings")) s->GotoLive();
}

void GotoRecordingtAppFromKSIntegrity() { RecordStartReturn(GUI_APP_KS_INTEGRITY, "KSIntegrity"); }

void GotoRecordingAppMainMenuFromAdasSetting() {
  LogChange(GUI_APP_RECORDING);
  if (!TakeOver(GUI_APP_RECORDING)) return;
  if (auto* r = Reach(g_recording, "recording")) r->MainMenuOn();
}

void GotoPlayFolderAppFromPlaylistApp() { LogChange(GUI_APP_LIST_SETTING); }
void GotoAdasSettingAppFromRecordingApp() { LogChange(GUI_APP_LIST_SETTING); }

// ---- the rest of the table ----

void PlayerFileScan(int type) {
  // The reset comes first so that the scan starts from the new type. It takes place even when
  // there is no play list screen to scan.
  GuiPlayerListReset(type);
  if (auto* p = Reach(g_playList, "play list")) p->FileScan();
}

void SetEntryRecordingMenu() {
  // Calls the settings screen through its slot whichever screen is active; an empty slot is passed
  // over without a log line.
  if (Present(GUI_APP_LIST_SETTING)) g_apps[GUI_APP_LIST_SETTING]->Update();
}

void GuiAppReset() {
  // Starts at 1, so the notification screen in slot 0 keeps what it was given at creation.
  for (int id = 1; id < kGuiAppSlots; ++id) {
    if (g_apps[id] != nullptr) g_apps[id]->Reset(GuiGetSurface(), reinterpret_cast<void**>(GuiGetFont()));
  }
}

void GuiAppDestroy() {
  // The active id and the typed pointers go first, so none of them names a deleted screen. Exit()
  // is not called on the active screen. Threads that use the screens have to be stopped
  // beforehand, as GuiDestroy does.
  g_active = GUI_APP_NONE;
  g_notification = nullptr, g_recording = nullptr, g_calibration = nullptr;
  g_playList = nullptr, g_listSetting = nullptr, g_ksIntegrity = nullptr;
  for (CApplicationBase*& a : g_apps) {
    delete a;
    a = nullptr;
  }
  g_touchDrv = 0;
}

void GuiAppInitTouchDrviver() {}
void GuiAppDestroyTouchDrviver() { g_touchDrv = 0; }
int GuiAppTouchDriver() { return g_touchDrv.load(); }
void SetTouchGesture(int) {}
void SetTouchWait(int) {}

void GuiAppAwaitDriveStart() {
  uint64_t deadline = Clock_GetSystemElapseMSEC() + kGuiDriveStartWaitMs;
  // 0 is reserved for "no wait", so a sum that wraps to exactly 0 is stored as 1. A request at
  // clock 5000 stores 15000, and a second call replaces the earlier deadline.
  g_driveStartDeadline = deadline != 0 ? deadline : 1;
}

void GuiAppDriveStartAnswered() { g_driveStartDeadline = 0; }

bool GuiAppDriveStartOverdue() {
  uint64_t deadline = g_driveStartDeadline.load();
  if (deadline == 0 || Clock_GetSystemElapseMSEC() < deadline) return false;
  // Clears the deadline only if it is still the value read above. If an answer or a new wait got
  // in between, the exchange fails and the call returns false. Success leaves 0 behind, which is
  // why one wait is reported overdue only once, even with several callers.
  return g_driveStartDeadline.compare_exchange_strong(deadline, 0);
}
