// The cards and the recording file manager: card initialisation, the
// per-card configuration of the file manager, the name requests of the
// recording pipeline, removal, recovery of unfinished files, and the
// pipeline's own storage table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "fileman/fileman.h"
#include "records/cormira.h"
#include "records/correx_info.h"

constexpr const char* kRecordMount[2] = {"/mnt/mmc", "/mnt/mmc1"};
// The repair tool for unfinished recordings.
constexpr const char* kRecordRepairTool = "/mnt/blackbox/bin/avimend";
// File count reported until the first card's manager has counted.
constexpr int kRecordFileCountUnknown = 9999;

// File lengths: the record gives them in milliseconds (the time-lapse
// lengths in seconds). 0 takes the default; a length below 0 or above an
// hour is refused with a log line and the default used, so that a slip of
// unit cannot make a file, or the seconds kept before an event, unbounded.
constexpr int kRecordDriveDefaultMs = 60000;
constexpr int kRecordDurationMaxMs = 3600000;
// what names the length in the log line ("drive", "pre-event", ...).
int RecordDurationMs(int64_t ms, int defaultMs, const char* what);

// Shares of the card (percent, 0-100) and file counts (0-9999, the most a
// kind keeps): a value of the record outside 0 to most is logged and the
// nearer end used, so no sum or product of them can overflow.
constexpr int kRecordShareMax = 100;
constexpr int kRecordCountMax = 9999;
int RecordBounded(int32_t value, int most, const char* what);

// One file entry of the pipeline's storage table.
struct RECORD_VVR_STORAGE_FILE {
  int32_t enable;
  int32_t duration;           // milliseconds
  int32_t preDuration;
  int32_t timelapseDuration;
  int32_t ratio;
  int32_t fileSize[4];
  int32_t fileNum;
  char mountPath[32];
  char folderName[32];
  char extension[32];
  char prefix[32];
  void* nameFunction;
  void* doneFunction;
};

struct RECORD_VVR_STORAGE {
  int32_t enable;
  int32_t margin;
  int32_t startKind;
  uint8_t timelapseDrive;
  uint8_t timelapsePark;
  uint8_t timelapseDriveCapFPS;
  uint8_t timelapseParkCapFPS;
  int32_t syncFlush;
  // drive, event, park, manual, user JPEG, and the two JPEG entries
  RECORD_VVR_STORAGE_FILE file[7];
};

// Builds the pipeline's storage table for the first card from info.
void RecordBuildStorageTable(const CORREX_INFO& info, int startKind, RECORD_VVR_STORAGE* out);
// Rebuilds the table from info and keeps it for the pipeline.
int RECORD_VVR_StorageInit(const CORREX_INFO* info);
const RECORD_VVR_STORAGE* RECORD_VVR_GetStorage();

// The file-manager entries of one card (0 or 1) for info. Returns the count.
int RecordBuildFileManEntries(const CORREX_INFO& info, int card, KSR_FILEMAN_ENTRY out[6]);

// Initialises the cards: 0 ready, 1 first card needs formatting, 2 second
// card needs formatting, negative when no card could be used. Writes the
// number of recordings to fileCount. Reports the newest recording's time to
// corvad (all zero when there is none).
int RECORD_VVR_SDInit(int startKind, const struct tm* clock, int* fileCount);
// The per-card managers: 0, 1 or 2 as above; the newest file's time into
// newest (zero when none) and the first card's file count into fileCount.
int RECORD_VVR_FileMan_Init(int startKind, struct tm* newest, int* fileCount);
void RECORD_VVR_FileMan_DeInit();
KSR_FILEMAN* RECORD_VVR_FileManGet(int card);

// Name requests of the pipeline: a video file of kind 1, 2, 4 or 8 on a
// channel (1-9), or a JPEG of pipeline kind 2 (event) or 8 (user). Returns
// 0 and the temporary path, or non-zero with out empty.
int RECORD_VVR_GetFileName(KSR_FILEMAN* manager, int channel, int kind, char* out, size_t outSize);
int RECORD_VVR_JPGGetFileName(KSR_FILEMAN* manager, int channel, int kind, char* out, size_t outSize);

// Removes a finished recording of the first card (never a file still being
// written). Returns 0, or -1 when the card holds no such recording.
int RECORD_VVR_RecRemove(const REMOVE_FILE_INFO* info);
// Told of every file a manager deletes: drops its thumbnail.
void RECORD_VVR_RecRemovedCallback(const char* path, void* db);
int RECORD_VVR_FileMan_GetTotalFileNum(int kind);
// Repairs an unfinished recording with the repair tool (run without a shell)
// and gives it its final name when the tool ends with status 0 and no file
// has that name yet. Returns the tool's status (1 when it could not be run
// or the name is taken).
int RECORD_VVR_FileMan_Recovery(const char* path);

// Kept for their callers: on this recorder they do nothing and return 0.
int RECORD_VVR_FileMan_ChangeRecMode(int mode);
int RECORD_VVR_FileMan_GetPrefix(int kind);
int RECORD_VVR_FileMan_Sort(int kind);
int RECORD_VVR_DirtyRatio_tune(int value);
int RECORD_VVR_SFAT_Recovery(const char* path);
int RECORD_VVR_SFAT_GetFileName(void* manager, int channel, int kind, char* out, size_t outSize);
int RECORD_VVR_SFAT_JPGGetFileName(void* manager, int channel, int kind, char* out, size_t outSize);
int RECORD_VVR_SFAT_RecDone(void* manager, int kind, const char* path, int channel, int bad);
int RECORD_VVR_SFAT_JPEGEncDone(void* manager, int kind, const char* path, int channel);
