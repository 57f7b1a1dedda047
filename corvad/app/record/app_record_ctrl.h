// The recording control: start and stop the recorder with the whole
// CORREX_INFO, the pending stop and its follow-up, event recordings, live
// view and picture layout, the off reason, the status predicates, and the
// three recorder watchdogs (timers 11, 12 and 13). Everything runs on the
// state machine's thread.
//
// Stop then act: a request that needs the recorder stopped calls
// AppRecordStop with a stop type that names what follows, and returns to
// the loop; when the recorder reports the stop, AppRecordStopDone posts
// the follow-up or fills the POWER_OFF request that ends the state
// machine. While a stop is pending (stopType != -1) no second stop can be
// asked for: a request asks AppRecordStopDuplicateCheck whether it may act
// at once, or changes the pending type with AppRecordStopRequestTypeChange.
#pragma once
#include "records/power_off.h"

// Stop types that end in a power-off stop command (4006) instead of 4002.
bool AppRecordIsPowerOffStopType(int type);

// Starts recording in CORVAD_INFO's recordMode, which the caller has set
// (with recordStatus 1, eventStatus 0 and the alarm word 0). startType 0:
// the first start (4001); otherwise 4004 in drive, 4005 in park. mute goes
// to returnMute: 0 normal, 1 no start prompt, 16 silent restart. Returns 1.
int AppRecordStart(int startType, int mute);
// Asks the recorder to stop and keeps stopType. lcd != 0 turns the display
// on; audio != 0 plays the stop prompt; notification is only logged.
// Returns 1, or 0 (and changes nothing) when a stop is pending already.
int AppRecordStop(int lcd, int audio, int notification, int stopType);
// Clears recordStatus, eventStatus, snapshotStatus and the alarm word.
void AppRecordStatusClear();
// The recorder confirmed the stop: the watchdogs end and the follow-up of
// stopType runs. Returns 1 when *request was filled and the state machine
// must end, 0 otherwise; stopType is -1 afterwards.
int AppRecordStopDone(POWER_OFF* request);
// While a stop is pending but recording has stopped: 1 when request id may
// act now (the pending follow-up is then cancelled: stopType 0), 0 when it
// must yield.
int AppRecordStopDuplicateCheck(int id);
// Replaces the pending stop type unless the pending one is protected.
void AppRecordStopRequestTypeChange(int type);
// stopType == -1.
int AppRecordIsStopDone();

// offReason (low byte), 4044 to the recorder, and the history database.
void AppSetRecordOffReason(int reason);

// Event recordings: 1 G-sensor, 2 motion, 3 manual, 5 G-sensor and 6
// manual over a running event. Another kind sends nothing. The caller has
// set eventStatus. Returns 1.
int AppRecordEventStart(int kind);
int AppRecordEventStop();
// LED status back to drive (5) or park (6).
int AppRecordEventLEDClear();
int AppRecordSnapshot();
// Live view: mode -1 live-only layout with pipType 3; mode > 0 the front
// camera alone; 0 the recording layout. Returns 1.
int AppRecordLiveOn(int mode);
int AppRecordLiveOff();
// 99: the picture-in-picture type, 95: its position, sent after a refill
// that logs nothing; any other value does nothing. Returns 1.
int AppRecordSetDisplay(int which);
// 4036 (on = 0) or 4037.
void AppRecordSetPreview(int on);

// Status predicates; no side effects.
int AppIsRecord();
int AppIsEventRecord();
int AppIsManualEventRecord();
int AppIsMotionEventRecord();
int AppIsGSensorEventRecord();
int AppIsDriveRecord();
int AppIsSnapshot();
int AppIsParkTimeLapse();
int AppIsDriveTimeLapse();
int AppIsDriveRecordInParkMode();
int AppIsEventEnable();
int AppIsMotionEnable();
int AppIsManualEnable();
int AppIsSnapshotEnable();

void AppSetQuickPowerOff(int on);
int AppGetQuickPowerOff();

// The recorder's heartbeat (every second): re-arms the 70-s alive watchdog
// while recording.
void AppRecordAliveUpdate();
// The recorder's run notice (every 10 s while it starts): re-arms the 60-s
// start watchdog while that runs.
void AppRecordRunUpdate();
