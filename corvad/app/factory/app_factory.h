// The factory test start, the factory reset of the settings, leaving
// playback and the settings tree before a power-off, and a few helpers
// this edition does not call. The state machine's handlers of the image
// sensors' errors, the popups' answers and the end of the touch
// calibration (415-423) are here too.
#pragma once
#include "records/gps.h"

// The factory test instead of normal recording (factory.txt on the card,
// in drive): no low-voltage or heat events, speaker and microphone at
// their maximum, the factory lights, the recorder in its factory live mode
// and the GPS test record copied every 2 s.
void AppEnterFactoryMode();
// The settings back to their defaults but the network time zone, the
// user's Wi-Fi configuration deleted, saved when the card is ready. 1 when
// the video bitrate or the storage split changed (the card must then be
// formatted), else 0.
int AppFactoryReset();
// Leaves playback and the settings tree (a second's pause after each);
// delay is only logged.
void AppPlaySettingOut(int delay);
// The first reserve (.SYS) or recording (.avi) file of a folder (kind 1
// INF, 2 EVENT, 3 PARK, 4 USER) of card sd: its size in *size, result 1;
// 0 when there is none. Nothing calls it in this edition.
int AppFolderScan(int sd, int kind, long long* size);
// Entry points without behaviour in this edition.
int AppFixedSizeCheck();
int App_Get_HVCOUNT(int);
void AppUserManualCopy();
// The GPS test record as timer 37 last copied it.
GPS_SENSITIVITY AppFactoryGpsSensitivity();
