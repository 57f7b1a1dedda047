// The media layer's side of the recording pipeline: the callbacks it gives
// the pipeline and the entries the pipeline calls by name. Declared for
// the layer's tests; the recorder itself reaches the layer only through
// record_media.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fileman/fileman.h"
#include "media/vrkbb.h"
#include "records/userdata.h"

// The pipeline the layer runs (nullptr before RECORD_VVR_Init).
VRKBB_HANDLE RECORD_VVR_PipelineHandle();

// The sensor sample as a recording stores it.
void RECORD_VVR_MakeUserData(const USERDATA_RECORD& sample, FSH_USERDATA* out);

// Callbacks given to the pipeline.
void RECORD_VVR_RecDone(KSR_FILEMAN* manager, int kind, const char* path, int channel, int bad);
void RECORD_VVR_JPEGEncDone(KSR_FILEMAN* manager, int kind, const char* path, int channel);
void RECORD_VVR_NewFileOpened(KSR_FILEMAN* manager, int kind, const char* path, int channel);
void RECORD_VVR_Motion_Callback(int channel, int value);
void RECORD_VVR_StopCallback(int code, const char* text);
int RECORD_VVR_CardCheck();
void RECORD_VVR_AudioDumpCallBack(const uint8_t* pcm, size_t size);
int RECORD_VVR_ExtAdasCallback(int channel, VRKBB_ADAS_CONFIG* config, const uint8_t* header,
                               const VRKBB_ADAS_RESULT* result);
void RECORD_VVR_RawCallback(int channel, int value);
void RECORD_VVR_StopNGoCallback(int channel, int value);
int RECORD_VVR_ExtDsmCallback();

// Entries the pipeline may call by name.
void RECORD_VVR_Error_report(int type);
void RECORD_VVR_RequestTimelapseNextFile();
void RECORD_VVR_SendRecordUpdateMsg();
void RECORD_VVR_StartDiskManager();
void RECORD_VVR_StopDiskManager();
void RECORD_VVR_NetPost(int result);
void RECORD_VVR_SetSDFileOpenError();

// The bitrates of the next media set-up, per channel.
int RECORD_VVR_MediaReconfig(const int32_t drive[4], const int32_t park[4]);

// Writes a text into a file (created or emptied, 0644). 0, or -1.
int RECORD_VVR_Write_Cmd(const char* path, const char* text);

// Park and motion status operations of the pipeline (the recorder's mode
// changes use the RECORD_VVR_ calls of record_media.h).
int RECORD_VVR_Park_Start();
int RECORD_VVR_Park_Stop();
int RECORD_VVR_Motion_Start();
int RECORD_VVR_Motion_Stop();
int RECORD_VVR_Timelapse_Start();
int RECORD_VVR_Timelapse_Stop();
int RECORD_VVR_EventGetStatus();
int RECORD_VVR_Pause();
int RECORD_VVR_Resume();
int RECORD_VVR_SetSeamless(int on);
int RECORD_VVR_SetDisplayReverse();

// The RAM size check of a start: below this many bytes the recorder ends.
constexpr uint64_t kRecordMinRamBytes = 209715200;
