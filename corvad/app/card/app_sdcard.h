// The state machine's handlers for the SD card (ids 200 to 218 and the
// error announcement, timer 10): the SD driver's status report fans out to
// the insert road or to one failure handler; the insert road is the start
// of operation (firmware check, speed-camera database, settings, corlink,
// format triggers, prompts, option files, and the first recording); the
// failure handlers set the card status, the LED and a prompt repeated every
// 20 s; removal, replacement, format and folder deletion end in a reboot.
//
// The handlers themselves are declared with every other handler in
// app_thread_handlers.h; this header names what they share with the
// tests.
#pragma once

// Files that ask for a format at the start of operation, and the file
// that keeps the card from being formatted for another model's settings.
constexpr const char* APP_CARD_FORMAT_FILE = "/mnt/mmc/format.txt";
constexpr const char* APP_INSTALL_FORMAT_FILE = "/mnt/blackbox/bin/format.txt";
constexpr const char* APP_NO_FORMAT_FILE = "/mnt/mmc/CONFIG/no_format.txt";

// Whether the start of operation formats the card, from the settings
// load's code (0 applied, 1 no configuration on the card, above 1 another
// model's), the format request files and the card's free space. A request
// in the install folder that cannot be deleted formats nothing (it would
// format the card at every start). *code becomes 1 when a request file
// asks for the format.
bool AppSdStartFormatCheck(int* code);

// LED status modes and prompts of the card's roads.
constexpr int APP_LED_SD_NO_CARD = 21;
constexpr int APP_LED_SD_ERROR = 22;
constexpr int APP_LED_SD_FORMAT = 25;
constexpr int APP_LED_FIRMWARE_UPGRADE = 26;

constexpr int APP_WAV_START_SYSTEM = 0;
constexpr int APP_WAV_NO_SD = 8;
constexpr int APP_WAV_NOT_SUPPORT = 9;
constexpr int APP_WAV_SD_ERROR = 10;
constexpr int APP_WAV_NEED_FORMAT = 11;
constexpr int APP_WAV_SD_FORMAT = 12;
constexpr int APP_WAV_SD_REVERSE = 29;
constexpr int APP_WAV_POPUP = 61;

// The announcement of a card failure repeats every 20 s; a card that needs
// formatting is formatted 30 s after the notice unless the user cancels.
constexpr int APP_SD_ANNOUNCE_MS = 20000;
constexpr int APP_SD_NEED_FORMAT_WAIT_MS = 30000;
