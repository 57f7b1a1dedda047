// Drive and GPS history of the device, kept in two SQLite databases on the
// card, which the phone app downloads (gzip'ed) and opens as they are:
//
//   /mnt/mmc/CONFIG/.history-drive.db  table drive: one row per stretch of
//       recording in one mode (start_time, end_time, mode 0 drive / 1 park,
//       gsensor_events, motion_events, off_reason)
//   /mnt/mmc/CONFIG/.history-gps.db    table gps: one row per stored GPS
//       point (time, latitude, longitude, speed km/h, drive, north, east)
//
// Times are the board's wall clock in seconds since the epoch. corvad calls
// history_set_drive and history_set_gps every second; the rows are kept in
// memory and written in one transaction at most once a minute (and when
// recording stops, before the card is formatted, and when the databases
// are synced), so the card is not written every second. A power cut loses
// at most the last minute and never leaves a broken database (SQLite's
// rollback journal with full syncs). Nothing is recorded between
// history_init and the first history_restart, nor after history_suspend.
//
// Every function is safe to call from any thread and returns 0 on success,
// -1 on failure unless its comment says otherwise. A missing card is not a
// failure of the setters: the rows wait in memory (at most an hour of GPS
// points) until the board's mount table shows the card at /mnt/mmc. The
// databases are open only while they are written, so they never keep the
// card from being unmounted.
#pragma once
#include <cstdint>

#define HISTORY_DRIVE_DB "/mnt/mmc/CONFIG/.history-drive.db"
#define HISTORY_GPS_DB "/mnt/mmc/CONFIG/.history-gps.db"

// Start record of history_init; corvad passes {1, 4, 180, 0, 0}.
struct HISTORY_CONFIG {
  int32_t enable;       // 0: nothing is recorded
  int32_t gpsInterval;  // seconds between two stored GPS points (at least 1)
  int32_t keepDays;     // rows older than this are removed at init; 0 keeps all
  int32_t reserved[2];
};
static_assert(sizeof(HISTORY_CONFIG) == 20, "history start record is five words");

// Seconds between two writes to the card.
constexpr int HISTORY_FLUSH_SECONDS = 60;

// Starts a history run: writes what is pending, opens (or creates) both
// databases and removes rows older than keepDays. Recording is suspended
// until history_restart.
int history_init(const HISTORY_CONFIG* config);
// One drive sample: drive 1 in drive mode, 0 parked; gsensorEvent and
// motionEvent 1 while such an event runs (each start counts once).
int history_set_drive(int drive, int gsensorEvent, int motionEvent);
// One GPS sample. Stored only when valid and gpsInterval seconds after the
// last stored point.
int history_set_gps(float latitude, float longitude, int drive, int valid, int speed, int north, int east);
// The reason the current recording ends, kept with its stretch.
int history_set_off(int reason);
// A recording has started: samples are recorded again.
int history_restart();
// The recording has stopped: the current stretch is closed and written.
int history_suspend();
// Writes what is pending and closes the databases (before the card is
// formatted); they are opened again when next needed.
int history_terminate();
// Copies both databases off the card (to /mnt/userdata), after
// history_terminate; history_restore puts them back.
int history_backup();
int history_restore();
// Makes the database file complete for a reader that copies it: pending
// rows of this process are written and the file exists with its tables.
int history_sync_drive();
int history_sync_gps();
