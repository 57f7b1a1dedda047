// Posters to corvad's own state machine (in-process queue) and senders to
// the other programs' queues. Each builds its record on its own stack and
// hands it over in one library call, so they may be called from any thread.
//
// Every IPC_MESSAGE leaves with all 800 data bytes zeroed past the payload,
// and its length field never counts more bytes than were copied (at most
// 800). An in-process payload is a bbMemAlloc block that the handler frees
// with bbMemFree; a poster whose block cannot be allocated logs and posts
// nothing. The posters return the result of SystemMessageSend (1 queued).
#pragma once
#include <cstdint>

#include "app/ipc/app_records.h"
#include "records/debug_mode.h"
#include "records/gps.h"
#include "records/sdcard.h"

// ---- In-process posters ----
int AppUiCommand(int id);
int AppUiParamCommand(int id, int param);
int AppUi2ParamCommand(int id, int param1, int param2);
int AppUiSDStatusCommand(int id, SDCARD_MASSAGE status);
int AppUiGpsRMCCommand(int id, GPS_GPRMC rmc);
// Parameter 2 is the path's length; the block holds the path and its end.
// A null path posts length 0 and no block.
int AppUiRecDoneCommand(int id, const char* path);
int AppUiSpeedCamCommand(int id, SPEEDCAM_INFO info);
int AppUiDebugModeParamCommand(int id, const DEBUG_MODE* mode);
int AppAdasCommand(int id);
int AppAdasParamCommand(int id, int param);
int AppAdas2ParamCommand(int id, int param1, int param2);

// ---- Inter-process senders (results are IPCMessageSend's) ----
// 4000: the whole CORREX_INFO.
int AppRecordIPCCommand(int id);
// 4000: the given bytes.
int AppRecordIPCUserDataCommand(int id, const void* data, int length);
// User-data sample callback: sent as 4043 once the recorder has reported
// (recordStatus of CORREX_INFO not -1). Returns 0.
int AppRecordUserDataCallBack(const void* data, int length);
// 4000, 4056: the stored stream description.
int AppRecordIPCStreamInfoCommand();
// Any queue and id; length and bytes only when both are given.
int AppRecordIPCStreamingInfoCommand(int queue, int id, int length, const void* data);
// 5000: the file kind as i32, then the name's characters (no terminator).
// A name that does not fit the 796 bytes left is refused (returns -1).
int AppWifiIPCFileCommand(int id, int fileKind, const char* name);
// 5000 and 9000: length as given (at most 800); bytes only when data is
// given and length is above 0.
int AppWifiIPCDataCommand(int id, int length, const void* data);
int AppConnectIPCDataCommand(int id, int length, const void* data);
// 3000: no payload.
int AppPlayerIPCCommand(int id);
// 2000: the 24-byte DEBUG_MODE.
int AppGuiDebugModeParamIPCCommand(int id, const DEBUG_MODE* mode);

// corvad without a display sends corvis no notifications: these return at
// once without sending.
int AppGuiIPCNotificationCommand(int id);
int AppGuiIPCNotificationParamCommand(int id, int param);
int AppGuiIPCCommand(int id);
int AppGuiIPCParamCommand(int id, int param);
int AppGuiIPC2ParamsCommand(int id, int param1, int param2);
int AppGuiIPCGPSSenseParamCommand(int id, const GPS_SENSITIVITY* sense);
int AppGuiSpeedCamIPCCommand(int id, SPEEDCAM_INFO info);
