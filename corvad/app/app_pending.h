// Operations of later parts of the application that the state machine and
// the recording control already call. Until each arrives, its entry point
// in app_pending.cpp logs that it is not there yet and answers "nothing
// done".
#pragma once

// Voice prompt by id; 0: not queued.
int AppPlayWav(int id, int priority);
// Park-event bookkeeping.
void AppParkEventLoad(int keep);
void AppParkEventUpdate();
// New speed-camera database on the card; 0: nothing installed.
int AppSafecamDBFileCheck();
// Log switch files: 0 when read now, 1 when read before.
int AppLogOptionCheck();
// Wi-Fi file transfer queue.
bool AppWifiTransferQueueEmpty();
