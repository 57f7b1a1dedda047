// The two checks of the integrity report. The deletion check reads the
// recorded-file log (one device path a line) and tells which recordings no
// longer exist, writing their lines to the delete list on the card; the
// change check tells, for every event and manual recording on the card,
// whether it is as the recorder (or avimend) closed it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CApplicationBase;

// One entry of a report (also a row of the report's list window).
struct KS_INTEGRITY_ENTRY {
  char name[128];  // the file name without its folder
  int32_t state;   // 0 OK, 1 deleted, 2 changed
};
static_assert(sizeof(KS_INTEGRITY_ENTRY) == 132);

constexpr int kKsStateOk = 0, kKsStateDeleted = 1, kKsStateChanged = 2;
constexpr size_t kKsIntegrityMaxEntries = 30000;

constexpr const char* kKsRecordedFileLog = "/mnt/userdata/logfile.txt";
constexpr const char* kKsDeleteList = "/mnt/mmc/delete_list.txt";

struct KsIntegrityCounts {
  int entries = 0, ok = 0, fail = 0;
};

// Each check appends its entries (at most kKsIntegrityMaxEntries in all)
// and logs through log (a screen, or nullptr for none).
//
// Deletion check: every line of the log is one entry, whatever its
// length; its path ends at the first "\n" or "\r". A path that is not
// absolute, holds a NUL or is longer than PATH_MAX names no file. The
// delete list receives the whole lines (line ends kept) of the missing
// files, in the log's order; it is written under a temporary name, synced
// and renamed. A list that cannot be written is logged and the check goes
// on; a missing log gives an empty list.
KsIntegrityCounts KsDeleteCheck(std::vector<KS_INTEGRITY_ENTRY>* entries, CApplicationBase* log);
// Change check over /mnt/mmc/EVENT and then /mnt/mmc/USER: the names of
// recordings (the recording-name pattern), in name order in each folder.
KsIntegrityCounts KsChangeCheck(std::vector<KS_INTEGRITY_ENTRY>* entries, CApplicationBase* log);

// The verdict on one recording (a device path under /mnt/mmc): true when
// its trailer passes avimend's good-file test and either holds the hash of
// its index or avimend's mark.
bool KsRecordingUnchanged(const std::string& devicePath);

// 1 when name matches the POSIX extended expression (case ignored).
int NamePatternMatch(const char* pattern, const char* name);
// The recording-name pattern the change check takes.
extern const char* const kKsRecordingPattern;
