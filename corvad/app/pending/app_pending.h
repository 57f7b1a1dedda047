// Operations of later parts of the application that the shell, the state
// machine and the recording control already call. Until each arrives, its
// entry point in app_pending.cpp logs that it is not there yet and answers
// "nothing done". The state machine's handlers of those parts are there
// too.
#pragma once
#include "records/power_off.h"

// ---- the shell's hand-offs: the Wi-Fi transfer queue ----

void AppWifiTransferQueueInit();
void AppWifiTransferQueueDeInit();

// ---- the state machine's and the recording's operations ----

// Wi-Fi file transfer queue.
bool AppWifiTransferQueueEmpty();
// Pushes a finished file (name, at most 127 characters) to the queue;
// 1 when queued.
int AppWifiTransferQueuePush(const char* name, int status, int fileKind);
int AppWifiTransferQueueSend();

// Wi-Fi on or off; above 0 when done.
int AppWIFIOnOff(int on, int prompt, int user);
