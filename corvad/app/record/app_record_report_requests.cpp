// Recording and event requests: each is checked against the state in
// force, refused with its log line, or accepted and handed to the
// recording control.
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/record/app_record_report.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// Event kinds of CORVAD_INFO's eventStatus.
constexpr int kEventNone = 0;
// At most one of these kinds is in eventStatus at a time, and the requests rank them: manual
// replaces a G-sensor or motion event, G-sensor replaces motion, and motion gives way to whatever
// is running. MotionAllowed tests for a running event as the range 1 to 3, so a new kind outside
// that range would not hold motion back.
constexpr int kEventGsensor = 1;
constexpr int kEventMotion = 2;
constexpr int kEventManual = 3;
// This goes into snapshotStatus, not eventStatus, so a snapshot neither blocks nor replaces a
// running event.
constexpr int kSnapshotOn = 4;

// Stop types of the requests.
constexpr int kStopDrive = 2;
constexpr int kStopPark = 5;
constexpr int kStopSleepAgain = 16;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }
const CORREX_SD_RATIO& Sd1() { return AppGetRecordInfo()->sdRatio[0]; }

// Any mode other than 0 counts as park here, so the drive branches run for exactly 0.
bool Parked() { return Info().recordMode != 0; }

// A start that goes ahead: the mode, the status words, then the recorder.
void StartAccepted(int recordMode) {
  // The callers run this before AppRecordStart, so recordStatus is already 1 when the recorder is
  // asked to start. A second start request for the same mode is then refused without waiting for
  // the recorder's report. Event and alarm states of the earlier recording are dropped at the same
  // time.
  CORVAD_INFO& info = Info();
  info.recordMode = recordMode;
  info.adasAlarm = 0;
  info.recordStatus = 1;
  info.eventStatus = kEventNone;
}

// Whether the event sound of kind plays (1 G-sensor, 2 motion, 3 manual,
// 4 snapshot).
bool EventSound(int kind) { return GetEventSoundValue(Parked() ? 0 : 1, kind) > 0; }

// The end of an event. After a wake-up from sleep, an event that ends while
// parked without the park time-out running puts the device back to sleep.
void EventEnd() {
  Info().eventStatus = kEventNone;
  AppRecordEventLEDClear();
  // All three conditions must hold. With sleepWakeupMode 1, recordMode 1 and no park time-out
  // running, the recording is stopped with type 16; if the time-out is running, or the mode is
  // drive, the recording goes on after the event.
  if (St().sleepWakeupMode > 0 && Parked() && IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT) == 0) {
    AppRecordStop(0, 0, 0, kStopSleepAgain);
  }
}

// The checks of a motion request (294/295) and of the motion start (296),
// in order; tag is "(1)" or "(2)". True when the motion event may go on.
bool MotionAllowed(const char* tag, bool checkEventsOff) {
  CORVAD_INFO& info = Info();
  // A motion event is part of a running recording, so this comes before the questions about events
  // and mode.
  if (info.recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already record is stopped. motion event record reqeust is cancel.%s\n", tag);
    return false;
  }
  // Motion (2) lies inside the range too, so a motion report during a motion event is dropped
  // rather than extending it.
  if (info.eventStatus >= kEventGsensor && info.eventStatus <= kEventManual) {
    AppDebug(-1, "[ERROR] Already event(%d) record is started. motion event record reqeust is cancel.%s\n",
             info.eventStatus, tag);
    return false;
  }
  if (!Parked()) {
    AppDebug(-1, "[ERROR] Record mode is Drive. drive record did not support motion event.%s\n", tag);
    return false;
  }
  int timelapse = AppGetRecordInfo()->timelapse.timelapsePark;
  if (timelapse != 0) {
    AppDebug(0, "[ERROR] Motion event start error. Timelapse don't support motion(%d).\n", timelapse);
    return false;
  }
  // Only the request asks for this check. The start after the wait passes false, so events being
  // switched off during the wait does not by itself cancel a motion that was already taken.
  if (checkEventsOff && St().eventDisable > 0) {
    AppDebug(-1, "[ERROR] Gsensor & Motion event is protected. motion event record reqeust is cancel.\n");
    return false;
  }
  if (Sd1().parkEnable == 0) {
    AppDebug(-1, "[ERROR] Park is disable. motion event is cancel.\n");
    return false;
  }
  return true;
}

}  // namespace

// --- recording requests -------------------------------------------------------

int AppUiRecordStartByGui(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_RECORD_START_BY_GUI\n");
  // The request is turned into the start message for the current mode and goes through the same
  // checks as any other start; nothing is changed here.
  AppUiCommand(Parked() ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START);
  return 0;
}

int AppUiRecordStopByGui(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_RECORD_STOP_BY_GUI\n");
  AppUiCommand(Parked() ? APP_MSG_ID_UI_PARK_STOP : APP_MSG_ID_UI_DRIVE_STOP);
  return 0;
}

int AppUiRecordErrorRestart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_RECORD_ERROR_RESTART\n");
  AppDebug(-1, "[ERROR] Recording will be restarted. Some problem is detected.\n");
  // The present mode is passed back in, so a restart during park stays in park. There is no check
  // for a running recording, unlike in the start requests, because recordStatus may well still be
  // 1 when the error is found.
  StartAccepted(Info().recordMode);
  AppRecordStart(0, 16);
  return 0;
}

int AppUiDriveStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_DRIVE_START(param:%d)\n", msg.param1);
  // Only drive over drive is refused. A drive start during park recording passes, and
  // StartAccepted(0) then turns recordMode from 1 to 0.
  if (!Parked() && Info().recordStatus == 1) {
    AppDebug(-1, "[ERROR] Already drive record is started. drive record start reqeust is cancel.\n");
    AppPlayWav(APP_WAV_START_DRIVE, 0);
    return 0;
  }
  StartAccepted(0);
  // The silent message shares this handler, and the id is the only thing that tells the two apart:
  // 1 for silent, 0 otherwise.
  AppRecordStart(msg.param1, msg.id == APP_MSG_ID_UI_DRIVE_START_SILENT ? 1 : 0);
  return 0;
}

int AppUiParkStart(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_START(param:%d)\n", msg.param1);
  bool silent = msg.id == APP_MSG_ID_UI_PARK_START_SILENT;
  // This mirrors the drive check: a park start during drive recording is let through and changes
  // the mode.
  if (Parked() && Info().recordStatus == 1) {
    AppDebug(-1, "[ERROR] Already park record is started. park record start reqeust is cancel.\n");
    if (!silent) AppPlayWav(APP_WAV_START_PARK, 0);
    return 0;
  }
  StartAccepted(1);
  AppRecordStart(msg.param1, silent ? 1 : 0);
  return 0;
}

int AppUiGotoDriveByGui(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI\n");
  // The ACC message is posted in place of a direct change to recordMode, so a choice made on the
  // screen takes the same route as that message from elsewhere.
  AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
  return 0;
}

int AppUiGotoParkByGui(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GOTO_PARK_BY_GUI\n");
  AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  return 0;
}

int AppUiDriveStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_DRIVE_STOP\n");
  // The test is on recordStatus alone, not on the mode. This handler does not clear the status
  // itself; it only passes the stop on.
  if (Info().recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already drive record is stopped. drive record stop reqeust is cancel.\n");
    return 0;
  }
  // The second argument is 1 for the plain stop message and 0 for any other id routed to this
  // handler.
  AppRecordStop(1, msg.id == APP_MSG_ID_UI_DRIVE_STOP ? 1 : 0, 0, kStopDrive);
  return 0;
}

int AppUiParkStop(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_STOP\n");
  if (Info().recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already record is stopped. park record stop reqeust is cancel.\n");
    return 0;
  }
  // This has the same form as the drive stop; the stop type is what tells the recording control
  // that park was meant.
  AppRecordStop(1, msg.id == APP_MSG_ID_UI_PARK_STOP ? 1 : 0, 0, kStopPark);
  return 0;
}

int AppUiParkStartNoti(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_START_NOTI(%d)\n", msg.param1);
  return 0;
}

int AppUiParkSaveStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_SAVE_START\n");
  return 0;
}

// --- event requests -------------------------------------------------------------

int AppUiManual(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_MANUAL\n");
  CORVAD_INFO& info = Info();
  if (info.recordStatus == 0) {
    // Manual is the one event request here that sounds an error when nothing is recording; the
    // snapshot, G-sensor and motion requests are refused with a log line only.
    AppPlayWav(APP_WAV_ERROR, 0);
    AppDebug(-1, "[ERROR] Already record is stopped. manual event record reqeust is cancel.\n");
    return 0;
  }
  // Only a manual event blocks another one. G-sensor and motion events are let through to be
  // replaced below.
  if (info.eventStatus == kEventManual) {
    AppDebug(-1, "[ERROR] Already manual event(%d) record is started. manual event record reqeust is cancel.\n",
             info.eventStatus);
    return 0;
  }
  if (Sd1().userEnable == 0) {
    AppDebug(-1, "[ERROR] Manual is disable. manual event is cancel.\n");
    return 0;
  }
  if (EventSound(3)) AppPlayWav(APP_WAV_START_MANUAL, 0);
  // Over a running G-sensor or motion event the recorder ends that one
  // first.
  bool over = info.eventStatus == kEventGsensor || info.eventStatus == kEventMotion;
  // The old status has to be read into over before this line. With motion running (2) the recorder
  // gets 6, with no event (0) it gets 3; after the overwrite the two cases could no longer be told
  // apart.
  info.eventStatus = kEventManual;
  AppRecordEventStart(over ? 6 : 3);
  return 0;
}

int AppUiSnapshot(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SNAPSHOT\n");
  CORVAD_INFO& info = Info();
  if (info.recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already record is stopped. snapshot event record reqeust is cancel.\n");
    return 0;
  }
  // The status is set from here until AppUiSnapshotEnd clears it, so a second request in between
  // is refused and plays no shutter sound.
  if (info.snapshotStatus == kSnapshotOn) {
    AppDebug(-1, "[ERROR] Already snapshot event record is started. snapshot event record reqeust is cancel.\n");
    return 0;
  }
  if (Sd1().ujpegEnable == 0) {
    AppDebug(-1, "[ERROR] Snapshot is disable. snapshot is cancel.\n");
    return 0;
  }
  // The prompt and the status only: no command goes to the recorder.
  info.snapshotStatus = kSnapshotOn;
  if (EventSound(4)) AppPlayWav(APP_WAV_SHUTTER, 0);
  // The end message is posted at once because no recorder report will end the snapshot. Without it
  // snapshotStatus would stay at 4 and later requests would be refused.
  AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
  return 0;
}

int AppUiGsensor(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GSENSOR\n");
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();
  if (info.recordStatus == 0) {
    AppDebug(-1, "[ERROR] Already record is stopped. gsensor event record reqeust is cancel.\n");
    return 0;
  }
  // Motion is left out of this test on purpose: a G-sensor event may take over from it, while a
  // manual event may not be displaced.
  if (info.eventStatus == kEventGsensor || info.eventStatus == kEventManual) {
    AppDebug(-1, "[ERROR] Already event(%d) record is started. gsensor event record reqeust is cancel.\n",
             info.eventStatus);
    return 0;
  }
  if (st.eventDisable > 0) {
    AppDebug(-1, "[ERROR] Gsensor & Motion event is protected. gsensor event record reqeust is cancel.\n");
    return 0;
  }
  if (Sd1().evtEnable == 0) {
    AppDebug(-1, "[ERROR] Event is disable. gsensor event is cancel.\n");
    return 0;
  }
  // The count comes after all the refusals, so it holds accepted park events only. Events while
  // driving are not counted.
  if (Parked()) {
    ++st.parkGsensorCount;
    AppDebug(0, "[Park Event] GSENSOR:%d, motion:%d\n", st.parkGsensorCount, st.parkMotionCount);
  }
  if (EventSound(1)) AppPlayWav(APP_WAV_RING, 0);
  // The recorder is told which case it is: 5 when a motion event has to give way, 1 when none is
  // running. The status is tested before either branch overwrites it.
  if (info.eventStatus == kEventMotion) {
    AppDebug(-1, "[WARNING] Gsensor event is occurred During Motion event. Motion event will be stop.\n");
    info.eventStatus = kEventGsensor;
    AppRecordEventStart(5);
  } else {
    info.eventStatus = kEventGsensor;
    AppRecordEventStart(1);
  }
  return 0;
}

int AppUiMotion(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_MOTION\n");
  // The request only starts the wait; the event itself begins in AppUiMotionStart.
  if (!MotionAllowed("(1)", true)) return 0;
  // Motion reports within the wait start one event, when it ends.
  if (IsTimerStart(APP_TIMER_ID_MOTION_WAIT_TIMEOUT) == 0) {
    AppDebug(0, ">>>>> APP_TIMER_ID_MOTION_WAIT_TIMEOUT start <<<<<\n");
    StartTimer(APP_TIMER_ID_MOTION_WAIT_TIMEOUT, APP_MOTION_WAIT_MS);
  } else {
    // The running timer is not restarted, so steady motion cannot push the event back. With
    // reports at 0 and 1500 ms, the wait still ends 2000 ms after the first.
    AppDebug(0, ">>>>> APP_TIMER_ID_MOTION_WAIT_TIMEOUT timer is running. wait for timer is stopped. <<<<<\n");
  }
  return 0;
}

int AppUiMotionStart(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_MOTION_START\n");
  // The checks are repeated because the state may have changed during the wait. If a G-sensor
  // event began meanwhile, eventStatus is 1 and the motion event is dropped before it is counted.
  if (!MotionAllowed("(2)", false)) return 0;
  APP_STATE& st = St();
  ++st.parkMotionCount;
  AppDebug(0, "[Park Event] gsensor:%d, MOTION:%d\n", st.parkGsensorCount, st.parkMotionCount);
  Info().eventStatus = kEventMotion;
  if (EventSound(2)) AppPlayWav(APP_WAV_RING, 0);
  AppRecordEventStart(2);
  return 0;
}

// --- event ends -----------------------------------------------------------------

int AppUiManualEnd(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_MANUAL_END\n");
  // Besides logging a late end, this keeps EventEnd from running when no event is active, where it
  // could put a parked device back to sleep.
  if (Info().eventStatus == kEventNone) {
    AppDebug(-1, "[ERROR] Already event record is stopped. manual event record stop is cancel.\n");
    return 0;
  }
  EventEnd();
  return 0;
}

int AppUiGsensorEnd(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GSENSOR_END\n");
  // An end that arrives after the status was already cleared, for example by a newly accepted
  // start, stops here.
  if (Info().eventStatus == kEventNone) {
    AppDebug(-1, "[ERROR] Already event record is stopped. gsensor event record stop is cancel.\n");
    return 0;
  }
  EventEnd();
  return 0;
}

int AppUiMotionEnd(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_MOTION_END\n");
  if (Info().eventStatus == kEventNone) {
    AppDebug(-1, "[ERROR] Already event record is stopped. motion event record stop is cancel.\n");
    return 0;
  }
  // For motion this is the usual way back to sleep, since motion events occur only while parked.
  EventEnd();
  return 0;
}

int AppUiSnapshotEnd(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SNAPSHOT_END\n");
  // Ending a snapshot clears its own status only. It does not go through EventEnd, so it leaves
  // the event LED alone and never leads to sleep.
  if (Info().snapshotStatus != 0) {
    Info().snapshotStatus = 0;
  } else {
    AppDebug(-1, "[ERROR] Already snapshot event record is stopped. snapshot event record stop is cancel.\n");
  }
  return 0;
}
