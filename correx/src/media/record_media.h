// The media layer under the recorder: the calls that RecordThread makes into
// the recording pipeline (functions beginning RECORD_VVR_), and the file
// index and thumbnail services the card initialisation uses. The layer
// answers through the recorder's callbacks: file names (record_storage.h),
// file closed (RecordEventStop), motion (RecordMotionEventCheck) and errors
// (RecordErrorReport, RecordStopCallBack), declared in record_thread.h.
//
// Every call returns 0 for success and non-zero for failure unless it says
// otherwise.
#pragma once
#include <cstdint>

#include "records/correx_info.h"
#include "records/network.h"
#include "records/userdata.h"

// What a start hands the pipeline.
struct RECORD_VVR_START_PARAM {
  int kind;                     // 1 drive, 4 park, 64 live
  CORREX_TIMELAPSE timelapse;
  CORREX_MOTION motion;
  uint8_t adas;
  int32_t driveBitrate[4];      // front in 0, rear in 1-3
  int32_t parkBitrate[4];
  uint8_t memoryManage;
  uint16_t audioWord;           // low byte volume, high byte mute
};

// Debug output of the layer ("[RECORD-VVR] ", BB_DEBUG_RECORD_VVR).
int RECORD_VVR_DebugInit();
void RECORD_VVR_DebugDeinit();

// Capture size of channel's built-in resolution class into width and
// height (left as they are for a channel without one); returns the index of
// the class's name in "UHD", "QHD", "SFHD", "FHD", "HD", "D1".
int RECORD_VVR_GetResolution(int channel, int* width, int* height);

// Life cycle. info is the recorder's own record.
int RECORD_VVR_Init(const CORREX_INFO* info);
int RECORD_VVR_DeInit();
int RECORD_VVR_ChReconfig(const CORREX_INFO* info);
int RECORD_VVR_Start(const RECORD_VVR_START_PARAM* param, const CORREX_INFO* info);
// Both close every open file through the recorder's file-closed callback
// before they return.
int RECORD_VVR_Stop();
int RECORD_VVR_FastStop(int flag);

// Status changes of a running recording.
int RECORD_VVR_Drive_Start();
int RECORD_VVR_Drive_Stop();
int RECORD_VVR_DriveToMotion(int imageFlags);
int RECORD_VVR_DriveToTimelapse(int imageFlags);
int RECORD_VVR_DriveToTimelapseNoSave(int imageFlags);
int RECORD_VVR_MotionToDrive(int imageFlags);
int RECORD_VVR_TimelapseToDrive(int imageFlags);
int RECORD_VVR_TimelapseSaveStart();

// Events: kind 1 G-sensor, 2 motion (and the next time-lapse file), 3
// manual. Non-zero refuses the event.
int RECORD_VVR_EventStart(int kind);
int RECORD_VVR_EventStop();
int RECORD_VVR_EventFlush();
int RECORD_VVR_Jpeg_Capture(int type);

// Motion detection.
int RECORD_VVR_Set_MD_Param(const CORREX_MOTION* motion);
int RECORD_VVR_MD_Start();
int RECORD_VVR_MD_Stop();

// Output.
int RECORD_VVR_SetDisplay(int set, const CORREX_INFO* info);
int RECORD_VVR_Live_Display_Stop(int stop);
int RECORD_VVR_SetBitrate(int park, const CORREX_INFO* info);
int RECORD_VVR_SetLiveChannel(int video);
int RECORD_VVR_SetAudioEncoder(uint16_t word);
// name starts a dump into that file, nullptr ends it (and calls the done
// function given at its start with the file's name).
int RECORD_VVR_AudioDump(const char* name, void (*done)(const char* name) = nullptr);
int RECORD_VVR_PutUserData(const USERDATA_RECORD* sample);
int RECORD_VVR_NetStreamGetInfo(NETWORK_STREAM_INFO* info);
int RECORD_VVR_ClockChange();
int RECORD_VVR_RecParkEvtTypeIsAI();

// Driver assistance.
int RECORD_VVR_SetAdasStartStop(int type);
int RECORD_VVR_ExtAdasConfig(const CORREX_INFO* info);
int RECORD_VVR_ExtAdasMoveRegion(int channel, int vertical, int horizontal, int save, int display);

// File index and thumbnails, used by the card initialisation.
// 1 when the file index runs the card at mount.
int RECORD_VVR_IndexSupported(const char* mount);
// Opens the index over both cards for the recorder's kinds.
int RECORD_VVR_IndexOpen(const CORREX_INFO* info);
int RECORD_VVR_IndexMaxFileNum(int kind);
// Closes every thumbnail database, opens the card's, drops the thumbnails
// of recordings that are gone and sizes it for totalFiles recordings.
int RECORD_VVR_ThumbPrepare(int totalFiles);
// Deletes the thumbnail of a recording (base name without extension).
int RECORD_VVR_ThumbDelete(const char* baseName);
