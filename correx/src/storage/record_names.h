// Storage kinds, recording file names and their parsing.
//
// A recording is named YYYYMMDD_HHMMSS_PRE_C.ext after its start in local
// time, the prefix of its kind and its channel digit, inside the kind's
// folder on the card (/mnt/mmc/INF/20230704_093015_INF_1.avi). A video file
// carries the temporary extension "tmp" until it is closed properly.
#pragma once
#include <cstddef>
#include <ctime>

// Storage kinds (bit values; they select the folder and the prefix).
enum RECORD_KIND {
  RECORD_KIND_DRIVE = 1,
  RECORD_KIND_EVENT = 2,
  RECORD_KIND_PARK = 4,
  RECORD_KIND_MANUAL = 8,
  RECORD_KIND_EVENT_JPEG = 16,
  RECORD_KIND_USER_JPEG = 32,
  RECORD_KIND_PARK_EVENT = 64,
};

struct RECORD_KIND_INFO {
  int kind;
  const char* folder;     // folder on the card
  const char* prefix;     // name prefix, nullptr for the index-only kind
  const char* extension;  // final extension
  int allocType;          // file-manager allocation: 1 size-based, 2 count-based, 0 none
};

// The table of the seven kinds, and the entry of one kind (nullptr when the
// value is not a kind).
extern const RECORD_KIND_INFO kRecordKinds[7];
const RECORD_KIND_INFO* RecordKindFind(int kind);

constexpr const char* kRecordTempExtension = "tmp";
// Longest recording path the recorder hands around (mount, folder, name).
constexpr size_t kRecordPathMax = 128;

// The name function the file manager calls: writes
// "<folder>/YYYYMMDD_HHMMSS_<prefix>_<channel>.<extension>" into out, taking
// time (local time) or, when it is nullptr, the board's local time now.
// A name counts as taken when its final file or its temporary file exists,
// so two files started in the same second never share a name: each try
// moves the time on by one second. Returns 0, or -1 for a channel outside
// 1-9, a missing text, a name that does not fit or no free name within an
// hour of tries.
int RECORD_VVR_FileMan_MakeFileName(char* out, size_t outSize, const char* folder,
                                    const struct tm* time, const char* prefix, int channel,
                                    const char* extension);

// Reads "YYYYMMDD_HHMMSS_<prefix>_<channel>.<ext>" (a file name, not a
// path) into out in struct tm form (local time, tm_isdst -1). Every field is
// bounded: a prefix, channel or extension longer than 7 characters, a field
// that is not digits or a time out of range makes the name unreadable.
// Returns 0, or -1 for a name that does not read.
int RECORD_VVR_GetTimeFromFilename(const char* name, struct tm* out);

// Reads the leading "%Y%m%d_%H%M%S" of the base name of path (after its last
// '/') into tm as local time. Returns 0, or -1 when it does not read.
int RECORD_VVR_GetFileTime(const char* path, struct tm* tm);

// Orders two recording paths by the time in their names: 0 when equal, 1
// when b is older, -1 otherwise. A name without a time counts as the oldest.
int RECORD_VVR_file_compare_func(const char* a, const char* b);

// 1 when a is not later than b, else 0 (both local times).
int RECORD_VVR_FileMan_TMCompare(const struct tm* a, const struct tm* b);

// Cuts a path to its base name without extension ("/mnt/mmc/INF/x.avi" ->
// "x") into out (always terminated). Returns the length written.
size_t RecordBaseName(const char* path, char* out, size_t outSize);
