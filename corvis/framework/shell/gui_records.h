// The status records corvis keeps of the other programs' reports, and the
// park-event note. The receive thread copies each payload into its record
// (at most the record's size; a shorter payload leaves the rest as it was)
// and the screens read the records in place on that same thread.
#pragma once
#include "records/cormira.h"
#include "records/corvad_info.h"
#include "records/gps.h"

// corvad's status record; its last 24 bytes are the DEBUG_MODE switches.
CORVAD_INFO* GetBlackBoxAppInfo();
// cormira's status.
CORMIRA_INFO* GetBlackBoxPlayerInfo();
// The GPS test record.
GPS_SENSITIVITY* GetBlackBoxGPSSensitivityInfo();
// Zeroes the three (GuiInit, before the screens exist).
void GuiRecordsClear();

// The live screen's last park-event popup: stored until the process ends.
void SetParkEventInfo(int first, int second, BB_TM from, BB_TM to);
bool CheckParkEventInfoSave();
void GetParkEventInfo(int* first, int* second, BB_TM* from, BB_TM* to);

// Set after a wake-up from park sleep (the live screen, message 2117).
void SetWakeupfromSleep(int on);
int GetWakeupfromSleep();
