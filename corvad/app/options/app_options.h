// The SD card's option, test and log switch files in /mnt/mmc/CONFIG and
// the card root: the start options read at every usable insert, the log
// switches read at the first recording start of a run, the test timers the
// files start (their expiries post what the real events post), and the
// debug switches mirrored in CORVAD_INFO's DEBUG_MODE and written back to
// the card. Everything runs on the state machine's thread, the log close
// also on the main thread at power-off. The words the files set live in
// APP_STATE and are cleared by every AppInit.
#pragma once
#include <cstdint>

// Reads every start option file, in order (app_option_files.h), and then
// shows the encoder test mode and hands an enabled DEBUG_MODE to corvis.
// Returns 1.
int AppStartOptionCheck();

// The log switch files: 0 when they were read now, 1 when they had been
// read before in this run and only the text logs' enables were applied
// again (the caller then writes no boot-log record for the start).
int AppLogOptionCheck();
// Ends the text logs: stopTests > 0 also stops the event and touch test
// timers; with keepConsole 0 a standard output that systemlog.txt took
// goes back to the console.
void AppLogOptionClose(int stopTests, int keepConsole);
// Forgets that the log switch files were read (and what they switched on),
// so the next recording start reads them again (a fresh card).
void AppLogOptionReset();

// wifipwron.txt: 1 when Wi-Fi is to be switched on at the recording start.
int AppOptionWifiPowerOn();

// Creates an empty file at a device path: 1 when it existed, 0 when it was
// created, -1 when it could not be.
int AppTouchFile(const char* path);
// DEBUG_MODE from the switches in force (enable kept, the clears 0).
void AppDebugModeFill();
// The same, only while DEBUG_MODE.enable is set.
void AppDebugModeUpdate();
// DEBUG_MODE back to the card as switch files (after a format, and for
// corvis's debug-mode editor).
void AppDebugSet();

// randomevent.txt's next period in seconds, from randomEventMin up to
// below randomEventMax.
int32_t AppOptionRandomEventSeconds();
// Tests: the random draws (null: a generator seeded with the board's clock
// at each draw).
void AppOptionSetRandom(unsigned (*draw)());
