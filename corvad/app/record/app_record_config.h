// The recording configuration CORREX_INFO as corvad fills it before a
// recorder command, the start of the recorder, and the survey of the rear
// cameras that feeds both. All run on the state machine's thread.
#pragma once
#include <cstdint>

// The sensor samples a second while recording.
constexpr int APP_USERDATA_RATE = 20;

// Fills the record from the settings, the drivers and the SD option flags.
// init != 0 also reads the clock into rtcTm. liveOnly: 0 the recording
// layout; > 0 the front camera alone; < 0 live-only layout liveOnly with
// pipType 3. The record is held under its lock while it is filled, so no
// command sends it half filled.
void AppRecordInfoInit(int init, int liveOnly);
// Makes sure the recorder runs (started from the program folder when it
// does not) and arms the sensor samples. Ends a playback first. Returns 1.
int AppRecordInit();
// Surveys the three rear cameras into the record and CORVAD_INFO.
void AppCheckRearCam();
// The survey's reset alone. Returns 0.
int AppInitRearCam();
// Connected rear cameras, and the rear-connect byte of CORVAD_INFO.
uint8_t AppIsRearCam();
uint8_t AppIsRearCamConnect();
void AppPrintRearCamInfo(int level);
// The motion block: filled only for motion-triggered parking.
void AppInitMotion();
// Switches the GPS line's echo off (once, at start).
void AppDisableGPSEcho();
