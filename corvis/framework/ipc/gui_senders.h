// corvis's senders: one inter-process message each, its 800 data bytes
// zeroed before the payload goes in. Each logs one line at level 3 and
// returns IPCMessageSend's result. The timer callback turns every expiry
// into message 2019 on corvis's own queue, so timer events reach the
// screens on the receive thread like every other event.
#pragma once
#include <cstdint>

#include "records/cormira.h"
#include "records/debug_mode.h"

// Queue 2000 (corvis itself), no payload.
int GuiIPCCommand(int id);
// Queue 1000 (corvad): no payload, one word, two words.
int GuiAppIPCCommand(int id);
int GuiAppIPCParamCommand(int id, int p);
int GuiAppIPC2ParamCommand(int id, int p1, int p2);
int GuiAppIPCDebugModeParamCommand(int id, const DEBUG_MODE* mode);
// Queue 3000 (cormira).
int GuiPlayerIPCCommand(int id);
int GuiPlayerIPCParamCommand(int id, int p);
int GuiPlayerIPCPlayCommand(int id, const CORMIRA_INFO* info);
int GuiPlayerIPCZoomCommand(int id, CORMIRA_ZOOM zoom);
int GuiPlayerIPCCaptureCommand(int id, CORMIRA_CAPTURE capture);
// Queue 4000 (correx).
int GuiRecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* file);

// The timer service's callback (TimerInit("Gui", 54, GuiTimerCallback)):
// 2019 with the timer id as one word to queue 2000.
void GuiTimerCallback(int timerId);
