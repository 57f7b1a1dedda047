// Parking: the park time-out (timer 15) that ends park recording, and the
// park-event record, the start and end of a park period and the impacts
// and motion events counted meanwhile. The record is kept in CORVAD_INFO
// and, across power-offs and sleeps, in /mnt/mmc/CONFIG/parkevent.txt, so
// that the driver hears of the events when the car is driven again.
// Everything runs on the state machine's thread.
#pragma once
#include <cstddef>

#include "records/wire_time.h"

// ---- the park time-out ----

// mode 1 starts the time-out, or lets a running one continue; any other
// mode stops it. Its length: the park-off time setting, 80 s in the sleep
// mode (10 s with the auto wake-up option), the card's time-out option over
// both; 0 disables it (the time-out still counts as set, with value 0).
void AppStartParkTimeout(int mode);
// Stops it (the sleep road and a settings reload out of park).
void AppEndParkTimeout();
// After a settings reload: in park (mode 1) a changed park-off time starts
// the time-out again with the new value, an unchanged one lets it run;
// in drive it ends.
void AppCheckParkTimeoutReset(int mode, unsigned oldParkOffTime);
// The time-out in force (ms) and whether one is set.
int AppParkTimeoutValue();
bool AppParkTimeoutRunning();

// The start of operation's time.
void AppPowerOnTime();

// No behaviour in this edition.
void AppStartFormatAlarm();
void AppFormatAlarmValueUpdate();
void AppFormatAlarmReset(unsigned value);

// ---- the park-event record ----

// The file's record: exactly kParkEventBytes bytes at offset 0, four text
// lines (start "YYYY/MM/DD hh:mm:ss", impacts, motion events, time of the
// save) and zero bytes after them; a cleared file is all zeros.
constexpr size_t kParkEventBytes = 128;
constexpr const char* kParkEventFile = "/mnt/mmc/CONFIG/parkevent.txt";

struct PARK_EVENT_RECORD {
  BB_TM start;
  BB_TM end;
  int gsensor;
  int motion;
};

// Formats the record into out, zero-padded, never past its 128 bytes;
// startLine is the first line with its newline. Returns the text length.
size_t AppParkEventFormat(char (&out)[kParkEventBytes], const char* startLine, int gsensor, int motion,
                          const BB_TM& saved);
// A date line as the file holds it; a date outside its fields' ranges, or
// one that does not parse, reads as the zero date.
BB_TM AppParkEventParseDate(const char* line);
// A count line: a decimal, never negative (garbage reads 0).
int AppParkEventParseCount(const char* line);

// Creates the file at its full length. 1 when it could be opened.
int AppCreateParkEvent(const char* path);
// On every power-off and sleep while the card is ready: in park the
// running counts with the period's start (the file's first line kept when
// it holds one) and the time now; nothing with both counts 0; in drive the
// file is cleared.
void AppParkEventSave();
// At the start of operation and at a change to park: a new period, or the
// saved one continued (keep != 0: the counting goes on from the file's
// counts; keep 0: the file is cleared after it was read).
void AppParkEventLoad(int keep);
// The car is driven again: the period closes in CORVAD_INFO and the file
// goes.
void AppParkEventUpdate();
// Once driving: the notice 261 with both counts when the setting wants it
// and something happened (1), else 0. The block and counters are cleared
// either way.
int AppParkEventNotiWithoutGUI();
// Seconds from the period's start to its end; 0 when the end is not later.
int AppGetParkDuration();
