// The screens' requests. A screen that wants something done outside corvis
// posts a request (type 200) on the in-process queue; the request thread
// GuiThread takes them one by one and turns each into one message to
// corvad (1000), cormira (3000) or correx (4000), or starts cormira. It
// never draws and never calls a screen. The ids, their messages and
// payloads are the table gui_request_ids.def.
#pragma once
#include <atomic>
#include <cstdint>

#include "ipc/ipc.h"
#include "records/cormira.h"
#include "records/debug_mode.h"

// The posters; each logs one line at level 3 and returns SystemMessageSend's
// result. A record goes in a block of its own, which the request thread
// frees; when the block cannot be had the request goes without it (and is
// dropped there). A record-start request (262, 323 leaving the settings or
// 325 leaving the play screens) arms the switcher's wait for the drive-start
// answer.
int GuiCommand(int id);
int GuiParamCommand(int id, int p);
int Gui2ParamCommand(int id, int p1, int p2);
int GuiPlayCommand(int id, CORMIRA_INFO info);
int GuiZoomCommand(int id, CORMIRA_ZOOM zoom);
int GuiPlayCaptureCommand(int id, CORMIRA_CAPTURE capture);
int GuiFileRemoveCommand(int id, const REMOVE_FILE_INFO* file);
int GuiDebugModeParamCommand(int id, const DEBUG_MODE* mode);
// A control message for the main thread (type 100).
int GuiSystemCommand(int id);

// Handles one request (logs it, sends its message) and frees its block. A
// block is copied at most up to its record's size; a request whose record
// is missing is dropped with a line; an id outside the table logs
// "gui Ui msg : Unknown msg - %ld".
void GuiRequestHandle(const SYSTEM_MESSAGE& msg);

// The request thread's body and its run flag: it takes requests, waiting
// at most IPC_RECEIVE_WAIT_MS between two looks at the flag.
void* GuiThread(void*);
std::atomic<int32_t>& GuiThreadRunFlag();
