// The record state machine: RecordThread, the single thread that changes
// the recording state, and the record operations it drives the media layer
// with. The file-closed, motion and error entries are called by the media
// layer from its own threads.
#pragma once
#include <cstdint>

#include "ipc/ipc.h"
#include "records/correx_info.h"
#include "storage/record_names.h"

// Event kinds of RecordEventStart and eventStatus.
enum RECORD_EVENT { RECORD_EVENT_NONE = 0, RECORD_EVENT_GSENSOR = 1, RECORD_EVENT_MOTION = 2, RECORD_EVENT_MANUAL = 3 };
constexpr int RECORD_SNAPSHOT_RUNNING = 4;
constexpr uint8_t RECORD_RETURN_MUTE_ERROR_RESTART = 16;

void* RecordThread(void* arg);
// One message of RecordThread, dispatched by its id. Returns false when the
// thread is to end. The payload stays the caller's to free.
bool RecordHandleMessage(const SYSTEM_MESSAGE& msg);

int RecordEncoderInit(int recordMode, int fileCount[1]);
int RecordStart(int type);
int RecordStop(int finish);
int RecordPowerOffStop();
int RecordLiveOn();
int RecordLiveOff();
int RecordEncoderDeinit();

int RecordChangeDriveToMotion();
int RecordChangeDriveToTimelapse();
int RecordChangeDriveToTimelapseNoSave();
int RecordChangeMotionToDrive();
int RecordChangeTimelapseToDrive();

int RecordEventStart(int kind, int force);

// Kinds of a closed file as the media layer reports them: a video file by
// its storage kind, a user JPEG and a park G-sensor event file by their own
// values.
enum RECORD_CLOSED_KIND {
  RECORD_CLOSED_DRIVE = RECORD_KIND_DRIVE,
  RECORD_CLOSED_EVENT = RECORD_KIND_EVENT,
  RECORD_CLOSED_PARK = RECORD_KIND_PARK,
  RECORD_CLOSED_MANUAL = RECORD_KIND_MANUAL,
  RECORD_CLOSED_USER_JPEG = 16,
  RECORD_CLOSED_PARK_GSENSOR = 32,
};
// A file of a recording kind was closed on channel (1-based). Returns 1
// when it was reported.
int RecordEventStop(int kind, int channel, const char* path);
int RecordFileOpen(const char* path);
int RecordMotionEventCheck(int channel, int detected);
int RecordSnapshot();
int RecordTimelapseNextFile();
int RecordRequestTimelapseNextFile();
int RecordSetDisplay();
int RecordLiveDisplayStop(int stop);
int RecordSetAudioEncoder(uint16_t word);
int RecordSetDisplayReverse();
int RecordSetAdasScale(int id);
int RecordSetAdasStartStop(int id);
int RecordAdasMove(int channel);
int RecordADASCall(int kind, int value);
int RecordAdasReport(int value, int channel);
int RecordErrorReport(int type);
int RecordStopCallBack(int code, const char* text);
int RecordStopOverwrite();
int RecordEventGetStatus(int pipelineState);
void RecordPrintRearCamInfo(int level);
int RecordClockChange();

// The waits of the state machine (the settling time before a restart, the
// pause between a stop and a start). Tests install their own to keep time.
using RecordSleepFn = void (*)(int ms);
void RecordSetSleep(RecordSleepFn fn);
void RecordSleepMs(int ms);
