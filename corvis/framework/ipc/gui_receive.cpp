/*
 * Runs the receive loop of corvis's queue and turns messages into record updates, screen switches
 * and handler calls. The loop hands a received message to GuiIpcHandle, which picks the active
 * screen, looks up the message's row in kEntries, writes the row's log line and acts by its Act;
 * messages that need more than a copy and an event go on to Own. Where a message fills a kept
 * record, the copy is made before the handler runs, so the handler finds the new state there. The
 * event records in g_ev are reused from message to message without a lock, which counts on a
 * single thread handling messages.
 */
#include "ipc/gui_receive.h"

#include <cstdint>
#include <cstring>

#include "board/board_fb.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_senders.h"
#include "ipc/gui_table.h"
#include "ipc/ids_corvad.h"
#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"
#include "shell/gui_start_mode.h"

namespace {

// What a message does.
enum class Act : uint8_t {
  kLog,       // the log line only
  kSilent,    // taken without a line
  kCopyUser,  // copied into the kept CORVAD_INFO, then the user event
  kUser,      // the user event (the payload is not read)
  kPlayer,    // copied into the kept CORMIRA_INFO, then the user event
  kOwn,       // handled by its own case below
};
// Stands outside the levels the table uses, which run from -1 to 3; -1 is a real level and could
// not serve as the mark.
constexpr int8_t kNoLine = 99;

// event is 0 where no user event is sent or where Own picks the id or the screen itself. The table
// is brace-initialised from constants, so an event id that does not fit 16 bits, or a level that
// does not fit 8, fails to compile.
struct Entry {
  uint32_t id;
  Act act;
  int16_t event;  // the user event
  int8_t level;   // of the "gui ipc msg : NAME" line; kNoLine: none, or a line of its own
};

// Rows stand in rising order of the numeric id, which the static_assert below enforces, so a new
// row goes where its number belongs and not beside related names. A row marked kOwn also needs a
// case in Own: without one the message is logged at most and then has no effect.
constexpr Entry kEntries[] = {
    {IPC_MSG_ID_CORVIS_END, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_CALIBRATION, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_CALIBRATION_FIRST, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_FACTORY, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_SIMPLE_FACTORY, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_NOTIFICATION, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_MOUSE_DOWN, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_MOUSE_UP, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_GESTURE, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_GESTURE_2, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_RE_CALIBRATION, Act::kUser, GUI_MSG_ID_UI_RE_CALIBRATION, 2},
    {IPC_MSG_ID_CORVIS_MOUSE_TOUCH_TIME_UPDATE, Act::kUser, GUI_MSG_ID_UI_TOUCH_TIME_UPDATE, 3},
    {IPC_MSG_ID_CORVIS_TIMER, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_RESET, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_POWER_ON, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_POWER_OFF, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_INSERT, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_REMOVE, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_EMPTY, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_ERROR, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_NOTSUPPORT, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_FORMAT_START, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_SD_FORMAT_END, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_DRIVE_START, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_DRIVE_STOP, Act::kCopyUser, GUI_MSG_ID_UI_RECORD_DRIVE_STOP, 2},
    {IPC_MSG_ID_CORVIS_PARK_START, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_PARK_START_SLEEP, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_PARK_STOP, Act::kCopyUser, GUI_MSG_ID_UI_RECORD_PARK_STOP, 2},
    {IPC_MSG_ID_CORVIS_LIVE_START, Act::kCopyUser, GUI_MSG_ID_UI_RECORD_LIVE_START, 2},
    {IPC_MSG_ID_CORVIS_LIVE_STOP, Act::kCopyUser, GUI_MSG_ID_UI_RECORD_LIVE_STOP, 2},
    {IPC_MSG_ID_CORVIS_GSENSOR_START, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_GSENSOR_START, 2},
    {IPC_MSG_ID_CORVIS_GSENSOR_STOP, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_GSENSOR_END, 2},
    {IPC_MSG_ID_CORVIS_MOTION_START, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_MOTION_START, 2},
    {IPC_MSG_ID_CORVIS_MOTION_STOP, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_MOTION_END, 2},
    {IPC_MSG_ID_CORVIS_MANUAL_START, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_MANUAL_START, 2},
    {IPC_MSG_ID_CORVIS_MANUAL_STOP, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_MANUAL_END, 2},
    {IPC_MSG_ID_CORVIS_SNAPSHOT_START, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_SNAPSHOT_START, 2},
    {IPC_MSG_ID_CORVIS_SNAPSHOT_STOP, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_SNAPSHOT_END, 2},
    {IPC_MSG_ID_CORVIS_LDWS_LEFT, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_LDWS_LEFT, 2},
    {IPC_MSG_ID_CORVIS_LDWS_RIGHT, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_LDWS_RIGHT, 2},
    {IPC_MSG_ID_CORVIS_LDWS_END, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_LDWS_END, 2},
    {IPC_MSG_ID_CORVIS_FCWS, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_FCWS, 2},
    {IPC_MSG_ID_CORVIS_FCWS_END, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_FCWS_END, 2},
    {IPC_MSG_ID_CORVIS_STOP_GO, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_STOP_GO, 2},
    {IPC_MSG_ID_CORVIS_STOP_GO_END, Act::kCopyUser, GUI_MSG_ID_UI_EVENT_STOP_GO_END, 2},
    {IPC_MSG_ID_CORVIS_RECORD_MENU_ON, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_MODE_CHANGE, Act::kCopyUser, GUI_MSG_ID_UI_RECORD_MODE_CHANGE, 2},
    {IPC_MSG_ID_CORVIS_EXIT_PLAY, Act::kUser, GUI_MSG_ID_UI_EXIT_PLAY, 2},
    {IPC_MSG_ID_CORVIS_LOADSETTING, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_SAVE_SETTING, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_EXIT_SETTING, Act::kUser, GUI_MSG_ID_UI_EXIT_SETTING_EVENT, 2},
    {IPC_MSG_ID_CORVIS_EXIT_SETTING_REQUEST_LIVE, Act::kUser, GUI_MSG_ID_UI_EXIT_SETTING_REQUEST_LIVE, 0},
    {IPC_MSG_ID_CORVIS_GPS_CONNECT, Act::kCopyUser, GUI_MSG_ID_UI_GPS_CONNECT, 2},
    {IPC_MSG_ID_CORVIS_GPS_DISCONNECT, Act::kCopyUser, GUI_MSG_ID_UI_GPS_DISCONNECT, 2},
    {IPC_MSG_ID_CORVIS_GPS_RECEIVE_OK, Act::kCopyUser, GUI_MSG_ID_UI_GPS_RECEIVE_OK, 2},
    {IPC_MSG_ID_CORVIS_GPS_TIME_SYNC, Act::kCopyUser, GUI_MSG_ID_UI_GPS_TIME_SYNC, 2},
    {IPC_MSG_ID_CORVIS_GPS_ACTIVATE, Act::kCopyUser, GUI_MSG_ID_UI_GPS_ACTIVATE, 2},
    {IPC_MSG_ID_CORVIS_WIFI_ON, Act::kLog, 0, 3},
    {IPC_MSG_ID_CORVIS_WIFI_OFF, Act::kLog, 0, 3},
    {IPC_MSG_ID_CORVIS_CO2_SENSOR_DISCONNECT, Act::kCopyUser, GUI_MSG_ID_UI_CO2_SENSOR_DISCONNECT, 2},
    {IPC_MSG_ID_CORVIS_CO2_SENSOR_READY, Act::kCopyUser, GUI_MSG_ID_UI_CO2_SENSOR_READY, 2},
    {IPC_MSG_ID_CORVIS_CO2_SENSOR_CONNECT, Act::kCopyUser, GUI_MSG_ID_UI_CO2_SENSOR_CONNECT, 2},
    {IPC_MSG_ID_CORVIS_CO2_SENSOR_UPDATE, Act::kOwn, GUI_MSG_ID_UI_CO2_SENSOR_UPDATE, 2},
    {IPC_MSG_ID_CORVIS_PARK_EVENT_GSENSOR_POPUP, Act::kCopyUser, GUI_MSG_ID_UI_PARK_EVENT_GSENSOR_POPUP, 2},
    {IPC_MSG_ID_CORVIS_PARK_EVENT_MOTION_POPUP, Act::kCopyUser, GUI_MSG_ID_UI_PARK_EVENT_MOTION_POPUP, 2},
    {IPC_MSG_ID_CORVIS_PARK_EVENT_POPUP, Act::kCopyUser, GUI_MSG_ID_UI_PARK_EVENT_POPUP, 2},
    {IPC_MSG_ID_CORVIS_PARK_EVENT_MENUAL_POPUP, Act::kCopyUser, GUI_MSG_ID_UI_PARK_EVENT_MENUAL_POPUP, 2},
    {IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_SHOW, Act::kOwn, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, 3},
    {IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_UPDATE, Act::kOwn, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE, 3},
    {IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_DISAPPEAR, Act::kUser, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR, 3},
    {IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_BLINK, Act::kOwn, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK, 3},
    {IPC_MSG_ID_CORVIS_REAR_GEAR_ON, Act::kUser, GUI_MSG_ID_UI_REAR_GEAR_ON, 3},
    {IPC_MSG_ID_CORVIS_REAR_GEAR_OFF, Act::kUser, GUI_MSG_ID_UI_REAR_GEAR_OFF, 3},
    {IPC_MSG_ID_CORVIS_TEMP_CLEAR, Act::kUser, GUI_MSG_ID_UI_TEMP_CLEAR, 2},
    {IPC_MSG_ID_CORVIS_TEMP_LCD_OFF, Act::kUser, GUI_MSG_ID_UI_TEMP_LCD_OFF, 2},
    {IPC_MSG_ID_CORVIS_TEMP_POWER_OFF, Act::kUser, GUI_MSG_ID_UI_TEMP_POWER_OFF, 2},
    {IPC_MSG_ID_CORVIS_TEMP_AUTO_LCD_OFF_ENABLE, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_TEMP_AUTO_LCD_OFF_DISABLE, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_BATTERY_LOW_VOLTAGE, Act::kUser, GUI_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 2},
    {IPC_MSG_ID_CORVIS_KEY_DOWN, Act::kOwn, GUI_MSG_ID_UI_KEY_DOWN, 2},
    {IPC_MSG_ID_CORVIS_KEY_UP, Act::kOwn, GUI_MSG_ID_UI_KEY_UP, 2},
    {IPC_MSG_ID_CORVIS_GOTO_PLAY, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_GOTO_SETTING, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_SCREENSHOT_SAVE, Act::kLog, 0, 2},
    {IPC_MSG_ID_CORVIS_GOTO_IMAGE, Act::kOwn, 0, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_PLAY_START, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_PLAY_PAUSED, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_PLAY_RESUME, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_PLAY_STOP, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_END_OF_FILE, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_BEGINING_OF_FILE, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_BEGINING_OF_FILE, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_PLAY_ERROR, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_THUMB_OK, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_THUMB_OK, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_THUMB_ERROR, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_THUMB_ERROR, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_UPDATE, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_UPDATE, kNoLine},
    {IPC_MSG_ID_CORVIS_PLAYER_CH_CHANGE, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_CH_CHANGE, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_SUCCESS, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_CAPTURE_SUCCESS, 2},
    {IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_FAIL, Act::kPlayer, GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL, 2},
    {IPC_MSG_ID_CORVIS_FRONT_SENSOR_ERROR, Act::kUser, GUI_MSG_ID_UI_FRONT_SENSOR_ERROR, kNoLine},
    {IPC_MSG_ID_CORVIS_REAR_SENSOR_ERROR, Act::kUser, GUI_MSG_ID_UI_REAR_SENSOR_ERROR, kNoLine},
    {IPC_MSG_ID_CORVIS_NO_REAR_CAMERA, Act::kUser, GUI_MSG_ID_UI_NO_REAR_CAMERA, kNoLine},
    {2112, Act::kSilent, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_MOUSE_CLICK, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_APPUPDATE, Act::kOwn, 0, kNoLine},
    {IPC_MSG_ID_CORVIS_GPS_SENSE_UPDATE, Act::kOwn, GUI_MSG_ID_UI_GPS_SENSE_UPDATE, kNoLine},
    {IPC_MSG_ID_CORVIS_ENTER_SLEEP, Act::kLog, 0, -1},
    {IPC_MSG_ID_CORVIS_EXIT_SLEEP, Act::kOwn, 0, -1},
    {IPC_MSG_ID_CORVIS_INIT_DEBUG_MODE, Act::kOwn, 0, 2},
    {kGuiCalibrationReportMsg, Act::kOwn, GUI_MSG_ID_UI_CALIBRATION_REPORT, kNoLine},
    {IPC_MSG_ID_CORVIS_LCD_ON_OFF_TEST, Act::kUser, GUI_MSG_ID_UI_LCD_ON_OFF_TEST, 2},
};

static_assert(GuiIdsRise(kEntries), "queue 2000 entries sorted and unique");

// The thread's event records, and the alert words of the speed-camera
// messages (the screens get words 2 to 5).
struct Events {
  USER_MESSAGE user;
  MOUSE_MESSAGE mouse;
  KEY_MESSAGE key;
  TIMER_MESSAGE timer;
  int32_t speedcam[5];
};
Events g_ev;

// Starts at 0, so it has to be nonzero by the time the thread reaches its loop; otherwise the
// thread shows the first screen and ends without taking a message.
std::atomic<int32_t> g_run{0};

// Gives a text for an id without a name too, because the result is passed straight to %s.
const char* Name(uint32_t id) {
  const char* n = IpcCorvisMsgName(id);
  return n != nullptr ? n : "(no name)";
}

// Caps the length the message states at the size of the data area, so that the check in Words
// cannot pass on a number larger than the buffer.
size_t Length(const IPC_MESSAGE& m) { return m.length < IPC_MESSAGE_DATA_SIZE ? m.length : IPC_MESSAGE_DATA_SIZE; }

// The first words of the payload, or false (logged) when it is shorter.
bool Words(const IPC_MESSAGE& m, int32_t* out, size_t count) {
  // Three words need 12 bytes, so a payload of 8 is refused and out is left untouched. Callers
  // must return on false, since their array is not initialised.
  if (Length(m) < count * sizeof(int32_t)) {
    GuiDebug(-1, "[ERROR] gui ipc msg : %s with %zu bytes, %zu needed. Skip\n", Name(m.id), Length(m),
             count * sizeof(int32_t));
    return false;
  }
  // memcpy puts no alignment demand on the payload bytes, which a cast to int32_t* would.
  std::memcpy(out, m.data, count * sizeof(int32_t));
  return true;
}

void CopyAppInfo(const IPC_MESSAGE& m) { IpcCopyPayload(m, GetBlackBoxAppInfo(), sizeof(CORVAD_INFO)); }

// Sets the id alone. The four param words go out as they stand, so a caller with parameters fills
// them first, and an event without any still carries those of the last CO2 or speed-camera
// message.
void User(CApplicationBase* app, int32_t event) {
  g_ev.user.eventId = event;
  app->onUserEvent(g_ev.user);
}

// xyi must point to three words: x, y and the press time.
void Mouse(CApplicationBase* app, int32_t event, const int32_t* xyi) {
  g_ev.mouse.eventId = event;
  g_ev.mouse.x = xyi[0];
  g_ev.mouse.y = xyi[1];
  g_ev.mouse.pressTimeMs = xyi[2];
  // Gestures use the same record, so without this a touch after a gesture would carry the
  // gesture's six words.
  std::memset(g_ev.mouse.words, 0, sizeof g_ev.mouse.words);
  app->onMouseEvent(g_ev.mouse);
}

// Prints the kept record and takes only the length from m, so it has to run after CopyAppInfo.
void PrintAppInfo(const IPC_MESSAGE& m) {
  if (GuiDebugLevel() < 4) return;
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  GuiDebug(4, "gui ipc msg : IPC_MSG_ID_CORVIS_APPUPDATE - %u\n", m.length);
  // The precision bounds the read to the field, so a version text that fills it without a
  // terminator does not run on into the next member.
  GuiDebug(4, "app version      - %.*s\n", static_cast<int>(sizeof a->version), a->version);
  GuiDebug(4, "app powerStatus  - %d\n", a->powerStatus);
  GuiDebug(4, "app recordMode   - %d\n", a->recordMode);
  GuiDebug(4, "app recordStatus - %d\n", a->recordStatus);
  GuiDebug(4, "app eventStatus  - %d\n", a->eventStatus);
  GuiDebug(4, "app playEnter    - %d\n", a->playEnter);
  GuiDebug(4, "app settingEnter - %d\n", a->settingEnter);
  GuiDebug(4, "app snapshotStatus-%d\n", a->snapshotStatus);
  GuiDebug(4, "app parkGsensorEventNum- %d\n", a->parkGsensorEventNum);
  GuiDebug(4, "app parkMotionEventNum - %d\n", a->parkMotionEventNum);
  GuiDebug(4, "app rearConnect  - %d\n", a->rearConnect);
  GuiDebug(4, "app rearNum      - %d\n", a->rearNum);
  GuiDebug(4, "app gpsStatus    - %d\n", a->gpsStatus);
  GuiDebug(4, "app gpsLatitude  - %3.4f\n", a->gpsLatitude);
  GuiDebug(4, "app gpsLongitude - %3.4f\n", a->gpsLongitude);
  GuiDebug(4, "app gpsSpeed     - %3.4f\n", a->gpsSpeed);
  GuiDebug(4, "app accStatus    - %d\n", a->accStatus);
  GuiDebug(4, "app voltageType  - %d\n", a->voltageType);
  GuiDebug(4, "app voltageLevel - %2.1f\n", a->voltageLevel);
  GuiDebug(4, "app sdStatus     - %d\n", a->sdStatus);
  GuiDebug(4, "app gsensorX     - %3.4f\n", a->gsensorX);
  GuiDebug(4, "app gsensorY     - %3.4f\n", a->gsensorY);
  GuiDebug(4, "app gsensorZ     - %3.4f\n", a->gsensorZ);
  for (int i = 0; i < 3; ++i) GuiDebug(4, "app rawRearStatus[%d]- %d\n", i, a->rawRearStatus[i]);
}

// Its first line stands in for the one the player update's row suppresses with kNoLine, so these
// updates show up only from level 4 on. Of the path slots just the first is printed.
void PrintPlayerInfo() {
  if (GuiDebugLevel() < 4) return;
  const CORMIRA_INFO* p = GetBlackBoxPlayerInfo();
  GuiDebug(4, "gui ipc msg : IPC_MSG_ID_CORVIS_PLAYER_UPDATE\n");
  GuiDebug(4, "player version    - %.*s\n", static_cast<int>(sizeof p->version), p->version);
  GuiDebug(4, "player filePath   - %.*s\n", static_cast<int>(sizeof p->filePath[0]), p->filePath[0]);
  GuiDebug(4, "player playFileType-%d\n", p->playFileType);
  GuiDebug(4, "player playStatus - %d\n", p->playStatus);
  GuiDebug(4, "player playTime   - %d\n", p->playTime);
  GuiDebug(4, "player totalTime  - %d\n", p->totalTime);
  GuiDebug(4, "player playSpeed  - %d\n", p->playSpeed);
  GuiDebug(4, "player chNum      - %d\n", p->chNum);
  GuiDebug(4, "player pipPos     - %d\n", p->pipPos);
  GuiDebug(4, "player pipType    - %d\n", p->pipType);
  GuiDebug(4, "player zoomStep   - %d\n", p->zoom.zoomStep);
  GuiDebug(4, "player errorStatus- %d\n", p->errorStatus);
}

// Drive and park starts: the record, a line, the recording screen.
void RecordStart(const IPC_MESSAGE& m, const char* what, bool sleep) {
  // Comes first because the line below reads realParkMode and recordMode from the kept record, not
  // from the message.
  CopyAppInfo(m);
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  GuiDebug(2, "gui ipc msg : %s(realParkMode:%d,recordMode:%d)\n", what, a->realParkMode, a->recordMode);
  // Park starts come through here as well, so they count as the answer to a record start request
  // just as a drive start does. It is reported before the switch to the recording screen.
  GuiAppDriveStartAnswered();
  if (sleep) {
    SetAppIDSleep(GUI_APP_RECORDING);
  } else {
    SetAppID(GUI_APP_RECORDING);
  }
}

// app is the screen that was active when the message came in, and it stays the target even if a
// call made here switches screens. Some cases take their event id from e.event; the others name it
// themselves, and their rows hold 0.
void Own(const Entry& e, const IPC_MESSAGE& m, CApplicationBase* app) {
  // Scratch for Words, which fills only the first count elements; the rest are indeterminate until
  // a case sets them.
  int32_t w[5];
  switch (m.id) {
    case IPC_MSG_ID_CORVIS_CALIBRATION:
      CopyAppInfo(m);
      GotoTouchCalibrationFromRecordingApp();
      return;
    case IPC_MSG_ID_CORVIS_CALIBRATION_FIRST:
      CopyAppInfo(m);
      GotoTouchCalibrationFromApp();
      return;
    case IPC_MSG_ID_CORVIS_FACTORY:
      CopyAppInfo(m);
      GotoTouchCalibrationFromFactoryApp();
      return;
    case IPC_MSG_ID_CORVIS_SIMPLE_FACTORY:
      CopyAppInfo(m);
      // FACTORY above starts a touch calibration; this message names a ready calibration file
      // instead and calls the step that leaves calibration. The file is set and the touch driver
      // destroyed before that step.
      bb::board::SetTouchCalibrationFile("/mnt/blackbox/bin/default_pointercal");
      GuiAppDestroyTouchDrviver();
      GotoFactoryAppFromTouchCalibration();
      return;
    case IPC_MSG_ID_CORVIS_NOTIFICATION: {
      if (!Words(m, w, 2)) return;
      GuiDebug(2, "gui ipc msg : IPC_MSG_ID_CORVIS_NOTIFICATION. type:%d, param:%d\n", w[0], w[1]);
      switch (w[0]) {
        // For these types the second word travels on to the screen, for the others it appears only
        // in the log line. {8, 3} calls SetAppIDParam with 8 and 3, while {5, 3} calls SetAppID
        // with 5 and drops the 3.
        case 8: case 34: case 36: case 37: case 38: case 39:
          SetAppIDParam(GUI_APP_NOTIFICATION, w[0], w[1]);
          return;
        default:
          SetAppID(GUI_APP_NOTIFICATION, w[0]);
          return;
      }
    }
    case IPC_MSG_ID_CORVIS_MOUSE_DOWN:
    case IPC_MSG_ID_CORVIS_MOUSE_UP: {
      if (!Words(m, w, 3)) return;
      // Only the release notifies corvad, so a press and its release send one command between
      // them. A payload under 12 bytes has already returned above and sends none.
      bool up = m.id == IPC_MSG_ID_CORVIS_MOUSE_UP;
      GuiDebug(0, "gui ipc msg : %s x:%d, y:%d, interval:%d\n", Name(m.id), w[0], w[1], w[2]);
      // corvad learns of every touch before the screen acts on it.
      if (up) GuiAppIPCCommand(IPC_MSG_ID_CORVAD_ENTER_MENU_UPDATE);
      Mouse(app, up ? GUI_MSG_ID_UI_MOUSE_UP : GUI_MSG_ID_UI_MOUSE_DOWN, w);
      return;
    }
    case IPC_MSG_ID_CORVIS_GESTURE:
    case IPC_MSG_ID_CORVIS_GESTURE_2:
      // Goes straight into the shared record and fills only its last six words; x, y and
      // pressTimeMs still hold the last touch or click.
      IpcCopyPayload(m, g_ev.mouse.words, sizeof g_ev.mouse.words);
      GuiDebug(3, "gui ipc msg : IPC_MSG_ID_CORVIS_GESTURE type-%d\n", g_ev.mouse.words[0]);
      g_ev.mouse.eventId = m.id == IPC_MSG_ID_CORVIS_GESTURE ? GUI_MSG_ID_UI_GESTURE : GUI_MSG_ID_UI_GESTURE_2;
      app->onMouseEvent(g_ev.mouse);
      return;
    case IPC_MSG_ID_CORVIS_MOUSE_CLICK: {
      if (!Words(m, w, 2)) return;
      // A click brings only x and y, but Mouse reads three words, so the press time has to be set
      // here.
      w[2] = 0;
      // One click becomes a press and a release at the same point, both delivered to the same
      // screen even when the press handler switches to another. Unlike a real release it sends
      // nothing to corvad.
      Mouse(app, GUI_MSG_ID_UI_MOUSE_DOWN, w);
      Mouse(app, GUI_MSG_ID_UI_MOUSE_UP, w);
      return;
    }
    case IPC_MSG_ID_CORVIS_KEY_DOWN:
    case IPC_MSG_ID_CORVIS_KEY_UP:
      // The row supplies the down or up id, which lets both messages share this case.
      g_ev.key.eventId = e.event;
      IpcCopyPayload(m, &g_ev.key.key, sizeof g_ev.key.key);
      app->onKeyEvent(g_ev.key);
      return;
    case IPC_MSG_ID_CORVIS_TIMER:
      if (!Words(m, w, 1)) return;
      GuiDebug(4, "gui ipc msg : IPC_MSG_ID_CORVIS_TIMER - %ld\n", static_cast<long>(w[0]));
      g_ev.timer.timerId = w[0];
      app->onTimerEvent(g_ev.timer);
      return;
    case IPC_MSG_ID_CORVIS_DRIVE_START:
      // The name is passed in because this row has no line of its own: RecordStart writes one that
      // adds the two modes.
      return RecordStart(m, "IPC_MSG_ID_CORVIS_DRIVE_START", false);
    case IPC_MSG_ID_CORVIS_PARK_START:
      return RecordStart(m, "IPC_MSG_ID_CORVIS_PARK_START", false);
    case IPC_MSG_ID_CORVIS_PARK_START_SLEEP:
      return RecordStart(m, "IPC_MSG_ID_CORVIS_PARK_START_SLEEP", true);
    case IPC_MSG_ID_CORVIS_RECORD_MENU_ON:
      CopyAppInfo(m);
      // Like the record starts this copies the record and goes to the recording screen, but it
      // passes 1 as a further argument and does not report the drive start as answered.
      SetAppID(GUI_APP_RECORDING, 1);
      return;
    case IPC_MSG_ID_CORVIS_GOTO_PLAY:
      PlayerFileScan(0);
      SetAppID(GUI_APP_PLAY_LIST);
      return;
    case IPC_MSG_ID_CORVIS_GOTO_SETTING:
      SetAppID(GUI_APP_LIST_SETTING);
      return;
    case IPC_MSG_ID_CORVIS_GOTO_IMAGE:
      SetAppID(GUI_APP_IMAGE_VIEWER);
      return;
    case IPC_MSG_ID_CORVIS_LOADSETTING:
      SettingLoad(0);
      return;
    case IPC_MSG_ID_CORVIS_CO2_SENSOR_UPDATE:
      // The words stay in the shared record after this event, until another CO2 or speed-camera
      // message or a reset overwrites them.
      IpcCopyPayload(m, g_ev.user.param, sizeof g_ev.user.param);
      return User(app, e.event);
    case IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_SHOW:
    case IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_UPDATE:
    case IPC_MSG_ID_CORVIS_GPS_SPEEDCAM_DISPLAY_BLINK:
      IpcCopyPayload(m, g_ev.speedcam, sizeof g_ev.speedcam);
      // The first of the five words is held back and the next four fill param exactly: a payload
      // of 7, 10, 20, 30, 40 reaches the screen as 10, 20, 30, 40.
      std::memcpy(g_ev.user.param, &g_ev.speedcam[1], sizeof g_ev.user.param);
      return User(app, e.event);
    case IPC_MSG_ID_CORVIS_APPUPDATE:
      // No event follows, so a screen sees the new values only when it next reads the kept record.
      CopyAppInfo(m);
      PrintAppInfo(m);
      return;
    case IPC_MSG_ID_CORVIS_GPS_SENSE_UPDATE:
      IpcCopyPayload(m, GetBlackBoxGPSSensitivityInfo(), sizeof(GPS_SENSITIVITY));
      return User(app, e.event);
    case IPC_MSG_ID_CORVIS_EXIT_SLEEP:
      SetWakeupfromSleep(1);
      return;
    case IPC_MSG_ID_CORVIS_INIT_DEBUG_MODE:
      // Writes the debugMode part alone; the other members of the kept record keep their values.
      IpcCopyPayload(m, &GetBlackBoxAppInfo()->debugMode, sizeof(DEBUG_MODE));
      return;
    case kGuiCalibrationReportMsg:
      // To the calibration screen, active or not: it knows its own run.
      if (CApplicationBase* calibration = GuiAppGet(GUI_APP_CALIBRATION)) {
        // A local record is used so that the report does not disturb the param words in g_ev.user.
        // The report still needs some screen to be active, because GuiIpcHandle returns before the
        // table lookup when there is none.
        USER_MESSAGE report = {e.event, {}};
        IpcCopyPayload(m, report.param, sizeof report.param);
        calibration->onUserEvent(report);
      }
      return;
  }
}

}  // namespace

// Zeroing the bytes is a valid reset because the records hold nothing but integers; a member with
// a constructor would need another way.
void GuiIpcReset() { std::memset(&g_ev, 0, sizeof g_ev); }

void GuiIpcHandle(const IPC_MESSAGE& m) {
  // The screen active now takes this message's events, even when one of
  // them switches the screen.
  CApplicationBase* app = GuiAppGet(GetAppID());
  // Drops every kind of message, also those that send no event, such as a settings load or the end
  // of sleep.
  if (app == nullptr) {
    GuiDebug(-1, "[ERROR] gui ipc msg : App ID is None. Skip msg - %ld\n", static_cast<long>(m.id));
    return;
  }
  const Entry* e = GuiFindById(kEntries, m.id);
  if (e == nullptr) {
    GuiDebug(-1, "gui ipc msg : Unknown msg - %ld\n", static_cast<long>(m.id));
    return;
  }
  // Written before the message is acted on, so lines logged by a handler or a screen switch follow
  // the name of the message that caused them.
  if (e->level != kNoLine) GuiDebug(e->level, "gui ipc msg : %s\n", Name(m.id));
  switch (e->act) {
    case Act::kLog:
    case Act::kSilent:
      return;
    case Act::kCopyUser:
      // The copy must precede the event, or the handler would read the state of the message
      // before.
      CopyAppInfo(m);
      return User(app, e->event);
    case Act::kUser:
      return User(app, e->event);
    case Act::kPlayer:
      IpcCopyPayload(m, GetBlackBoxPlayerInfo(), sizeof(CORMIRA_INFO));
      User(app, e->event);
      // Runs after the handler, so at level 4 the dump shows the record as the handler left it.
      if (m.id == IPC_MSG_ID_CORVIS_PLAYER_UPDATE) PrintPlayerInfo();
      return;
    case Act::kOwn:
      return Own(*e, m, app);
  }
}

std::atomic<int32_t>& IPCGuiThreadRunFlag() { return g_run; }

void* IPCGuiInterfaceThread(void* startMode) {
  // The start mode is the pointer value itself, not an address to read, so there is nothing to
  // dereference or free.
  const int mode = static_cast<int>(reinterpret_cast<intptr_t>(startMode));
  GuiIpcReset();
  GuiDebug(0, "run IPC Gui Thread : %d\n", mode);
  // Has to come before the loop: GuiIpcHandle drops whatever arrives while no screen is active.
  GuiShowFirstScreen(mode);
  // Clearing the flag does not interrupt a receive in progress. The thread notices it after the
  // current wait, and a message taken in that last round is still handled.
  while (g_run.load() != 0) {
    IPC_MESSAGE m;
    // m is filled only when got is above 0. The other results skip the handling but still reach
    // the drive-start check, which is how the check keeps running on a silent queue.
    int got = IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORVIS);
    // Checked before the received message is handled, so a drive start that arrives in the same
    // round as the timeout finds the recording screen already requested. The id test keeps this
    // from switching while no screen is active.
    if (GuiAppDriveStartOverdue() && GetAppID() >= 0) {
      GuiDebug(-1, "gui ipc msg : no IPC_MSG_ID_CORVIS_DRIVE_START within %d ms of the record start request\n",
               kGuiDriveStartWaitMs);
      SetAppID(GUI_APP_RECORDING);
    }
    if (got > 0) GuiIpcHandle(m);
  }
  GuiDebug(0, "stop IPC Gui Thread\n");
  return nullptr;
}

void GuiFBTest() {}
void GuiOnGpsImgTest() {}
