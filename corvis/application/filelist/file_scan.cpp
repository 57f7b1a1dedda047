/*
 * Reads the recording folders of a memory card and either fills the sorted lists of file_list.h or
 * just counts files. Both paths turn a kind number into a folder and its name patterns, open the
 * folder and test each name. The listing path then has file_list build and insert an entry, while
 * the counting path leaves the lists untouched. The compiled patterns are the only state held
 * here, shared by every call.
 */
#include "filelist/file_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "board/board.h"
#include "filelist/file_list.h"

const char kRecordingPattern[] = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-9]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// Narrower than a recording only in the channel digit: a name ending in _5.AVI can pass the
// pattern above but not this one.
const char kBookmarkPattern[] = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-4]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// Takes a letter or digit after RESERVE, where the JPEG pattern insists on D:
// .TFF_REC_RESERVEA0001.SYS counts in a video folder but not in JPEG.
const char kReservePattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}+_[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[A-Z0-9]{1}[0-9]{4}\\.[S]{1}"
    "[Y]{1}[S]{1}$";
const char kReserveJpegPattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}+_[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]{4}\\.[S]{1}[Y]{1}"
    "[S]{1}$";

namespace {

// A compiled pattern, or a pattern that does not compile.
struct Compiled {
  regex_t re;
  // Stays false when regcomp fails, so the destructor never frees a regex_t that was not built.
  bool ok = false;
  ~Compiled() {
    if (ok) regfree(&re);
  }
};

// Each pattern is compiled once, at its first use.
const Compiled& Compile(const char* pattern) {
  // Guards the map only. The returned reference outlives the lock because entries are never
  // erased.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Compiled>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  // Keyed by the pattern's text, not its address. A failed compile is kept too, so it is not tried
  // again.
  std::unique_ptr<Compiled>& c = cache[pattern];
  if (!c) {
    c = std::make_unique<Compiled>();
    // REG_ICASE lets lower-case names match as well. REG_NOSUB fits PatternMatch, which asks only
    // whether a name matches.
    c->ok = regcomp(&c->re, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
  }
  return *c;
}

struct Folder {
  const char* name;
  const char* pattern;     // of FolderScan
  const char* reserve;     // of FolderRecFileScan; nullptr: not counted
  const char* scanLine;    // FolderScan's first line, or nullptr
};

// The folder of a kind, or nullptr (logged).
const Folder* FolderOf(int kind) {
  static const Folder kDrive{"INF", kRecordingPattern, kReservePattern, "FolderScan - PLAY_FILE_LIST_DRIVE\n"};
  static const Folder kEvent{"EVENT", kRecordingPattern, kReservePattern, "FolderScan - PLAY_FILE_LIST_EVENT\n"};
  static const Folder kPark{"PARK", kRecordingPattern, kReservePattern, "FolderScan - PLAY_FILE_LIST_PARK\n"};
  static const Folder kManual{"USER", kRecordingPattern, kReservePattern, "FolderScan - PLAY_FILE_LIST_MANUAL\n"};
  // Same folder and patterns as kind 2, but without the first log line. The kind still reaches
  // FileListMakeItem, which decides the entry's type.
  static const Folder kEvent2{"EVENT", kRecordingPattern, kReservePattern, nullptr};
  static const Folder kParkEvent{"PEVENT", kRecordingPattern, kReservePattern, nullptr};
  static const Folder kJpeg{"JPEG", kRecordingPattern, kReserveJpegPattern, nullptr};
  static const Folder kBookmark{"BOOKMARK", kBookmarkPattern, nullptr, nullptr};
  switch (kind) {
    case 1: return &kDrive;
    case 2: return &kEvent;
    case 3: return &kPark;
    case 4: return &kManual;
    case 6: return &kEvent2;
    case 7: return &kParkEvent;
    case 10:
    case 11: return &kJpeg;
    case 12:
    case 13:
    case 14: return &kBookmark;
    default:
      FileListDebug(-1, "type error - %d\n", kind);
      return nullptr;
  }
}

std::string FolderPath(int sd, const char* folder) {
  return std::string(sd > 0 ? "/mnt/mmc1" : "/mnt/mmc") + "/" + folder;
}

// The folder opened, or nullptr: *missing tells which failure it was.
DIR* Open(const std::string& path, bool* missing) {
  struct stat st;
  // The file calls use the path board::Path returns, while the log lines show the path on the
  // card.
  const std::string host = bb::board::Path(path);
  *missing = ::stat(host.c_str(), &st) != 0;
  if (*missing) {
    FileListDebug(-1, "folder  - %s is not exist.\n", path.c_str());
    return nullptr;
  }
  FileListDebug(1, "folder  - %s\n", path.c_str());
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) FileListDebug(-1, "folder open error - %s\n", path.c_str());
  return dir;
}

bool IsFolder(DIR* dir, const dirent* e) {
  if (e->d_type == DT_DIR) return true;
  // Some file systems report no type, and a link hides its target's, so those two cases go on to
  // fstatat, which follows links. If that fails, the entry is treated as a file.
  if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
  struct stat st;
  return ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int PatternMatch(const char* pattern, const char* name) {
  const Compiled& c = Compile(pattern);
  if (!c.ok) {
    FileListDebug(-1, "PatternMatch regular expresstion fail  - %s\n", name);
    return 0;
  }
  if (regexec(&c.re, name, 0, nullptr, 0) == 0) {
    FileListDebug(4, "PatternMatch success  - %s\n", name);
    return 1;
  }
  FileListDebug(4, "PatternMatch not match  - %s\n", name);
  return 0;
}

int FolderScan(int sd, int kind) {
  const Folder* folder = FolderOf(kind);
  if (folder == nullptr) return 0;
  if (folder->scanLine != nullptr) FileListDebug(3, "%s", folder->scanLine);
  const std::string path = FolderPath(sd, folder->name);
  bool missing = false;
  DIR* dir = Open(path, &missing);
  // An absent folder gives 0, but one that exists and cannot be opened gives 1, like a finished
  // scan.
  if (dir == nullptr) return missing ? 0 : 1;
  int type = -1;
  while (const dirent* e = ::readdir(dir)) {
    // The dot test also passes over hidden reserve files, which FolderRecFileScan counts.
    if (e->d_name[0] == '.' || IsFolder(dir, e)) {
      FileListDebug(3, "%s/%s subfolder skip\n", folder->name, e->d_name);
      continue;
    }
    FILELIST_ITEM item;
    // Both tests must pass: the pattern checks the shape of the name, then FileListMakeItem fills
    // the item, which holds nothing usable before that.
    if (PatternMatch(folder->pattern, e->d_name) == 0 || FileListMakeItem(kind, e->d_name, &item) == 0) continue;
    item.sdNum = sd > 0 ? 1 : 0;
    // Remembers the type of the last accepted name for the report after the loop; -1 means no name
    // was accepted.
    type = item.type;
    FileListInsert(item);
    FileListDebug(3, "insert - %s\n", e->d_name);
  }
  ::closedir(dir);
  // A full list keeps the newest; how many it left out is told once.
  if (type >= 0 && FileListDropped(type) > 0) {
    // The count runs since the type's array was last cleared, so a second card scanned without
    // clearing includes what the first left out.
    FileListDebug(-1, "FileListInsert. item is overflow:%d, %d older recordings of %s not listed\n", type,
                  FileListDropped(type), path.c_str());
  }
  return 1;
}

int FolderRecFileScan(int sd, int kind) {
  const Folder* folder = FolderOf(kind);
  if (folder == nullptr) return 0;
  if (folder->reserve == nullptr) {
    FileListDebug(-1, "type error - %d\n", kind);
    return 0;
  }
  const std::string path = FolderPath(sd, folder->name);
  bool missing = false;
  DIR* dir = Open(path, &missing);
  // A missing or unreadable folder gives 0, the same as an empty one.
  if (dir == nullptr) return 0;
  int count = 0;
  while (const dirent* e = ::readdir(dir)) {
    // Reserve files are hidden names: only folders are passed over here.
    if (IsFolder(dir, e)) {
      FileListDebug(3, "%s/%s subfolder skip\n", folder->name, e->d_name);
      continue;
    }
    FileListDebug(3, "insert - %s\n", e->d_name);
    // The two tests are joined by "or", so a file adds at most one.
    if (PatternMatch(kRecordingPattern, e->d_name) != 0 || PatternMatch(folder->reserve, e->d_name) != 0) ++count;
  }
  ::closedir(dir);
  return count;
}

int PlaySDScanCard(int sd) {
  // Results are ignored, so a missing folder does not stop the others. Nothing is cleared here,
  // which lets a second card add to the first.
  for (int kind : {1, 3, 4, 2}) FolderScan(sd, kind);
  return 1;
}

int PlaySDScanInit(int sd) {
  FileListDebug(0, "PlaySDScanInit - %d\n", sd);
  // Must come before the scan, since inserting adds to whatever the arrays already hold.
  FileListClear();
  return PlaySDScanCard(sd);
}

void RecFileCount(RECFILE_CNT* counts) {
  // Counts card 0 only, reading each folder afresh on every call.
  counts->drive = FolderRecFileScan(0, 1);
  counts->park = FolderRecFileScan(0, 3);
  counts->manual = FolderRecFileScan(0, 4);
  counts->event = FolderRecFileScan(0, 2);
}
