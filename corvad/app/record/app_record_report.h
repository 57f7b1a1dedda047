// The state machine's handlers for recording: the requests to start and
// stop drive and park recording and the event recordings (manual,
// snapshot, G-sensor, motion), ids 265 to 297, which are accepted or
// refused by the state in force; and the recorder's reports, ids 372 to
// 407 (started, stopped, mode switches, files done, encoder errors), which
// keep the recording status, play the prompts and prepare the drivers.
//
// The handlers are declared with every other handler in
// app_thread_handlers.h; this header names the prompts they play.
#pragma once

constexpr int APP_WAV_START_DRIVE = 4;
constexpr int APP_WAV_START_PARK = 5;
constexpr int APP_WAV_GPS_CONNECT = 22;
constexpr int APP_WAV_RING = 47;
constexpr int APP_WAV_SHUTTER = 48;
constexpr int APP_WAV_ERROR = 51;
constexpr int APP_WAV_START_MANUAL = 57;
constexpr int APP_WAV_CO2_CONNECT = 95;

// Motion reports within this time start one motion event.
constexpr int APP_MOTION_WAIT_MS = 2000;
