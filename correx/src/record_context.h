// The recorder's process-wide context: its own CORREX_INFO (the record it
// reports with), the inbox copy that the queue-4000 thread fills from each
// command, the current sensor sample, the stream description, the
// pipeline's status words, the thread run flags and the timers.
//
// RecordThread is the only writer of the recording state. The queue-4000
// thread writes the inbox, the sample, the stream description and the few
// fields its commands name; the media callbacks read and clear the event
// fields. Every such access goes through RecordContextLock so that a report
// never carries a half-written record.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "records/correx_info.h"
#include "records/network.h"
#include "records/userdata.h"

// Timers of the set "Record".
enum RECORD_TIMER {
  RECORD_TIMER_USERDATA = 0,  // stand-alone sensor samples, 1000 / userDataRate ms
  RECORD_TIMER_ALIVE = 1,     // status block to corvad every second
  RECORD_TIMER_TEST1 = 2,     // automatic test steps (never started)
  RECORD_TIMER_TEST2 = 3,
  RECORD_TIMER_TEST3 = 4,
  RECORD_TIMER_RUN_NOTICE = 5,  // run notice while the cards are scanned
  RECORD_TIMER_COUNT = 6,
};
constexpr int RECORD_ALIVE_PERIOD_MS = 1000;
constexpr int RECORD_RUN_NOTICE_PERIOD_MS = 10000;

// Identity texts.
constexpr const char* kRecordMaker = "Orvel";
constexpr const char* kRecordModel = "KT-71A";
// The record's version text, "%d.%d%d" of 0, 2, 0.
constexpr int kRecordVersion[3] = {0, 2, 0};
// The program's version, "%01d.%01d%01d" of 1, 0, 0.
constexpr int kRecordProgramVersion[3] = {1, 0, 0};

struct RecordContext {
  CORREX_INFO info;           // own record
  CORREX_INFO inbox;          // the last command's record
  USERDATA_RECORD userData;   // current sensor sample
  NETWORK_STREAM_INFO stream; // current stream description
  RECORD_STATUS_VAR status;   // written by the pipeline

  std::atomic<bool> mainRun{false};
  std::atomic<bool> recordThreadRun{false};
  std::atomic<bool> ipcThreadRun{false};
  std::atomic<bool> encoderInit{false};

  // Start of the current recording: monotonic milliseconds (0: none) and
  // wall-clock seconds.
  uint64_t startMs = 0;
  time_t startWall = 0;
  time_t lastMotion = 0;  // seconds of the last motion request, 0 after a start
  int autoStep = 0;

  // Command line of stand-alone mode.
  bool waitMode = true;
  int argRecordMode = 0;
  int argChannels[3] = {0, 0, 0};  // front, first rear, second rear
  int argTimelapse = 0;
  int argFactory = 0;
};

RecordContext& RecordCtx();
// Guards the records of the context (not the run flags).
std::unique_lock<std::recursive_mutex> RecordContextLock();

// A copy of the own record taken under the lock.
CORREX_INFO RecordInfoSnapshot();
// Writes the version text "0.20" over a record's version field.
void RecordSetVersionText(CORREX_INFO* info);
// The stand-alone defaults (all other fields 0).
void RecordFillStandaloneDefaults(CORREX_INFO* info, bool threeCameras, bool factory);
// The audio word: low byte volume, high byte mute.
uint16_t RecordAudioWord(const CORREX_INFO& info);
// Night vision, image flag and WDR as one word (the mode changes pass it on).
int RecordImageFlags(const CORREX_INFO& info);

// Queries over the context.
CORREX_INFO* GetRecordInfo();
USERDATA_RECORD* GetRecordUserData();
NETWORK_STREAM_INFO* GetRecordStreamInfo();
RECORD_STATUS_VAR* GetRecordStatusVar();
int RecordIsDrive();
int RecordIsRecord();
int RecordIsTimelapse();
int RecordIsRearCam();
int RecordGetOffReason();
int RecordGetBitrate(int rear, int park);
void RecordTotalChGetBitrate(int32_t drive[4], int32_t park[4]);
void RecordUserDataRateSet(int rate);

// Hooks kept for their callers: they have no effect on this board.
int RecordCreateAdasMem();
void* RecordGetAdasMem();
int RecordAdasMemUpdate();
int RecordKmsg(const char* text);
int RecordCaptureJpeg(int channel);
int RecordCaptureMemoryJpeg(int channel);
int RecordFileOpenErrorReport(int error);
int RecordSetHoldingISP(int hold);
int Record_get_ahd_debug_mode();
int RecordHDMILiveOn();
int RecordHDMILiveOff();
