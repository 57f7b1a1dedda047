// Service aids of the recorder: the option files of the card's CONFIG
// folder (image-tuning debug aids, the video codec's clock), the test
// script that cycles recording modes on a thread of its own, the dump of
// the whole record, and the audio dump.
//
// The option state is written by RecordStartOptionCheck before the other
// threads start; only the tuning version text changes later, under a lock.
#pragma once
#include <cstddef>

// Reads the option files (once, at start).
int RecordStartOptionCheck();

// Image-tuning debug mode: 0 off, 1 on, above 1 from the option file (the
// value 2 bit also asks for the custom-text overlay).
int Record_isp_get_debug_mode();
// The file whose lines the image-tuning debug page shows ("" none).
const char* Record_isp_get_file_to_read();
// The first "*_opd_*.ini" of the card's isp_config folder, or nullptr.
const char* Record_isp_opd_path_get();
// Searches the tuning version text again (debug mode only): the first line
// of the one "*ver*.txt" in the card's isp_config folder or, without that
// folder, in the WDR or linear tuning folder. Returns the text, or nullptr.
const char* Record_isp_tuning_ver_reload(int wdr);
// The tuning version text, or nullptr while it is empty.
const char* Record_isp_tuning_ver_get();

// The video codec's clock: whether one is to be given, its value, and the
// codec trick flag.
int RecordIsCustomClockSet();
int RecordGetCustomCodecCLK();
int RecordIsCodecTricky();

// Test regions: there are none.
int RecordTestROIGetNum();
int RecordTestROIGetNth(int index, int* a, int* b, int* c);

// Prints every field of the own record at level 3 (when the log is above 2).
void RecordPrintInfo();

// Starts an audio dump into name (RecordDumpAudioCallback when it ends).
int RecordDumpAudioData(const char* name);
void RecordDumpAudioCallback(const char* name);

// The test script of 4063: a u32 count (1-10), a u32 index (below the
// count) and count entries of a char[8] step name ("INF", "EVT", "MAN",
// "PRK", "MOT") and a u32 duration in seconds. A script of another form is
// refused (-1). The first good script starts thread "RecordTest", which
// replays the steps straight into the media layer while the record thread
// runs; later ones replace the script in place.
int RecordTestScriptStart(const void* data, size_t length);
// Ends the test thread (its wait ends at once).
void RecordTestScriptStop();
// Tests: the test thread waits through fn (seconds; false ends the thread)
// instead of the clock. nullptr restores the clock.
using RecordTestWaitFn = bool (*)(int seconds);
void RecordTestSetWait(RecordTestWaitFn fn);
