/*
 * Checks the card's recordings for missing and changed files. KsDeleteCheck goes through the
 * recorded-file log and copies the lines of files that no longer exist to a delete list.
 * KsChangeCheck goes through the EVENT and USER folders and has KsRecordingUnchanged judge each
 * recording by its AVI trailer and index hash. Both append to the caller's entries, so with one
 * vector for both the entry limit covers them together, while the returned counts are each check's
 * own. A null log only silences the messages.
 */
#include "integrity/integrity_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "records/avi_trailer.h"
#include "screen/app_base.h"

// Needs a variable called log in scope, which is why DeleteList's methods first copy log_ into
// one. The do-while makes it a single statement, so it can stand in an if without braces.
#define KS_LOG(level, ...)                          \
  do {                                              \
    if (log != nullptr) log->AppDebug(level, __VA_ARGS__); \
  } while (0)

// Fits names such as 00000000_000000_ABC_1.AVI. Matched with REG_ICASE, so lower case passes too.
const char* const kKsRecordingPattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-9]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";

namespace {

constexpr const char* kCard = "/mnt/mmc";
constexpr const char* kChangeFolders[] = {"EVENT", "USER"};

// Keeps what follows the last slash, cut to fit the name field: /mnt/mmc/EVENT/a.avi is stored as
// a.avi.
KS_INTEGRITY_ENTRY Entry(const std::string& path, int state) {
  KS_INTEGRITY_ENTRY e = {};
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::snprintf(e.name, sizeof e.name, "%.*s", static_cast<int>(std::min(name.size(), sizeof e.name - 1)), name.c_str());
  e.state = state;
  return e;
}

void Dashes(CApplicationBase* log) { KS_LOG(0, "-------------------------------------------------------\n"); }

// A path of the log names an existing file.
bool Exists(const std::string& path) {
  // An empty, relative, overlong or NUL-holding line counts as missing, so KsDeleteCheck reports
  // it as deleted. With a NUL inside, access would see only the part before it and test another
  // path.
  if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
  return ::access(bb::board::Path(path).c_str(), F_OK) == 0;
}

// The delete list, written under a temporary name and put in place whole.
class DeleteList {
 public:
  explicit DeleteList(CApplicationBase* log) : log_(log), final_(bb::board::Path(kKsDeleteList)), temp_(final_ + ".tmp") {
    // Without a card the list would land in the bare mount point.
    if (!bb::board::IsMounted(kCard)) {
      CApplicationBase* log = log_;
      KS_LOG(-1, "[ERROR] DeleteIntegirity. no card at %s: no delete list. The check goes on without it.\n", kCard);
      return;
    }
    out_ = std::fopen(temp_.c_str(), "wb");
    if (out_ == nullptr) Fail("open");
  }
  ~DeleteList() {
    // Closes without renaming, so a list that never reached Close does not replace the one in
    // place.
    if (out_ != nullptr) std::fclose(out_);
  }
  void Add(const char* line, size_t length) {
    if (out_ != nullptr && std::fwrite(line, 1, length, out_) != length) Fail("write");
  }
  void Close() {
    if (out_ == nullptr) return;
    // The data must reach the card before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    bool ok = std::fflush(out_) == 0 && ::fsync(::fileno(out_)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    if (!ok || std::rename(temp_.c_str(), final_.c_str()) != 0) {
      // out_ is already null, so Fail only logs here and the temporary file has to be removed
      // separately.
      Fail("save");
      ::unlink(temp_.c_str());
    }
  }

 private:
  void Fail(const char* what) {
    CApplicationBase* log = log_;
    KS_LOG(-1, "[ERROR] DeleteIntegirity. delete list(%s) %s fail(%s). The check goes on without it.\n",
           kKsDeleteList, what, std::strerror(errno));
    // Dropping the file after the first failure turns later Add and Close calls into no-ops, so
    // the error is logged once.
    if (out_ != nullptr) {
      std::fclose(out_);
      out_ = nullptr;
      ::unlink(temp_.c_str());
    }
  }
  CApplicationBase* log_;
  // final_ has to be declared before temp_, which is built from it: members are initialised in
  // this order.
  std::string final_, temp_;
  // Null while no list is being written: no card, a failure, or already closed.
  FILE* out_ = nullptr;
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool Id(const uint8_t* p, const char* id) { return ::strncasecmp(reinterpret_cast<const char*>(p), id, 4) == 0; }

// Reads all of size or fails: short reads go on where they stopped, an interrupted call is
// repeated, and the end of the file gives false.
bool ReadAt(int fd, uint64_t at, void* buf, size_t size) {
  auto* p = static_cast<uint8_t*>(buf);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, at += static_cast<uint64_t>(n), size -= static_cast<size_t>(n);
  }
  return true;
}

// True only when each test passes; a read error or a malformed structure counts as changed.
bool Verdict(int fd, const std::string& devicePath) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t head[12];
  if (!ReadAt(fd, 0, head, sizeof head) || !Id(head, "RIFF") || !Id(head + 8, "AVI ")) return false;
  // The RIFF size leaves out the first 8 bytes: a size of 992 ends the data at 1000.
  const uint64_t end = 8 + static_cast<uint64_t>(Le32(head + 4));
  // Bytes after the RIFF data are allowed. The lower bound leaves room for head and trailer, so
  // the subtraction below cannot wrap round.
  if (end > size || end < 12 + kAviTrailerBytes) return false;
  // avimend's good-file test: the trailer at the end of the RIFF data
  // names this file (its extension aside).
  const uint64_t trailerAt = end - kAviTrailerBytes;
  uint8_t trailer[kAviTrailerBytes];
  if (!ReadAt(fd, trailerAt, trailer, sizeof trailer) || !Id(trailer, "JUNK")) return false;
  const char* text = reinterpret_cast<const char*>(trailer + kAviTrailerTextAt);
  // The text need not be terminated, so the search for its end stops at the field's size.
  const size_t textLength = strnlen(text, kAviTrailerTextMax);
  // Drops the dot and three letters: /mnt/mmc/EVENT/a.avi has 20 characters and the first 16 are
  // compared. A recording moved to another folder or renamed therefore fails.
  const size_t compared = devicePath.size() < 4 ? 0 : devicePath.size() - 4;
  if (textLength < compared || std::memcmp(text, devicePath.data(), compared) != 0) return false;
  // A mended file is accepted on its mark and name, without the index hash.
  if (std::memcmp(trailer + kAviTrailerMarkAt, kAviMendedMark, kAviTrailerMarkBytes) == 0) return true;
  // The recorder's: the index just before the trailer, and its hash.
  uint64_t at = 12;
  uint8_t chunk[8];
  // Walks the chunks from just after the 12-byte head; a chunk header must fit in before the
  // trailer.
  while (at + 8 <= trailerAt) {
    if (!ReadAt(fd, at, chunk, sizeof chunk)) return false;
    const uint64_t length = Le32(chunk + 4);
    if (Id(chunk, "idx1")) {
      // The index must end exactly at the trailer and hold whole 16-byte entries: at 1000 with
      // length 160, the trailer has to be at 1168. This also keeps the length within the file
      // before memory is taken for it.
      if (at + 8 + length != trailerAt || length % 16 != 0) return false;
      std::vector<uint8_t> index(length);
      if (length > 0 && !ReadAt(fd, at + 8, index.data(), index.size())) return false;
      uint32_t lanes[kAviTrailerHashLanes];
      AviIndexHash(index.data(), index.size(), lanes);
      for (int i = 0; i < kAviTrailerHashLanes; ++i) {
        if (Le32(trailer + kAviTrailerHashAt + 4 * i) != lanes[i]) return false;
      }
      return true;
    }
    // Chunks are padded to even length: one of 5 bytes takes 8 + 5 + 1 = 14. Even an empty chunk
    // moves on by 8, so the walk ends.
    at += 8 + length + (length & 1);
  }
  // Without an index there is nothing to check the hash against, so the file fails.
  return false;
}

}  // namespace

int NamePatternMatch(const char* pattern, const char* name) {
  regex_t re;
  // A pattern that does not compile gives 0, the same as a name that does not match.
  if (::regcomp(&re, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) return 0;
  const int match = ::regexec(&re, name, 0, nullptr, 0) == 0 ? 1 : 0;
  ::regfree(&re);
  return match;
}

bool KsRecordingUnchanged(const std::string& devicePath) {
  const int fd = ::open(bb::board::Path(devicePath).c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened is reported as changed.
  if (fd < 0) return false;
  const bool ok = Verdict(fd, devicePath);
  ::close(fd);
  return ok;
}

KsIntegrityCounts KsDeleteCheck(std::vector<KS_INTEGRITY_ENTRY>* entries, CApplicationBase* log) {
  KsIntegrityCounts c;
  // Opened before the log is looked for, so with a card present a missing log leaves an empty list
  // in place of the old one.
  DeleteList list(log);
  const std::string logFile = bb::board::Path(kKsRecordedFileLog);
  struct stat st;
  FILE* in = nullptr;
  if (::stat(logFile.c_str(), &st) != 0) {
    KS_LOG(0, "DeleteIntegirity. delete log(%s) is not found.\n", kKsRecordedFileLog);
  } else if ((in = std::fopen(logFile.c_str(), "rb")) == nullptr) {
    KS_LOG(0, "DeleteIntegirity. delete log(%s) open fail.\n", kKsRecordedFileLog);
  }
  if (in != nullptr) {
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&line, &capacity, in)) > 0) {
      if (entries->size() >= kKsIntegrityMaxEntries) {
        KS_LOG(-1, "[ERROR] DeleteIntegirity. more than %zu entries. Stop.\n", kKsIntegrityMaxEntries);
        break;
      }
      std::string path(line, static_cast<size_t>(length));
      // Cuts the line end, CR LF or LF alone. Without one, find_first_of gives npos and the
      // minimum keeps the whole line.
      path.resize(std::min(path.find_first_of("\r\n"), path.size()));
      const bool exists = Exists(path);
      entries->push_back(Entry(path, exists ? kKsStateOk : kKsStateDeleted));
      if (exists) {
        ++c.ok;
      } else {
        ++c.fail;
        // The line goes out as it was read, line end included, so the delete list has the log's
        // own format.
        list.Add(line, static_cast<size_t>(length));
      }
      ++c.entries;
      KS_LOG(3, "DeleteIntegirity. %s File is %s.\n", entries->back().name, exists ? "OK" : "DELETED");
    }
    // getline enlarges and reuses one buffer, so it is freed once, after the loop, also when the
    // limit ended it.
    std::free(line);
    std::fclose(in);
  }
  list.Close();
  Dashes(log);
  KS_LOG(0, "DeleteIntegirity Report. List:%d, OK:%d, Fail:%d\n", c.entries, c.ok, c.fail);
  Dashes(log);
  return c;
}

KsIntegrityCounts KsChangeCheck(std::vector<KS_INTEGRITY_ENTRY>* entries, CApplicationBase* log) {
  KsIntegrityCounts c;
  regex_t re;
  // Compiled once for both folders, where NamePatternMatch would compile it again for each name.
  if (::regcomp(&re, kKsRecordingPattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) {
    KS_LOG(-1, "PatternMatch regular expresstion fail  - %s\n", kKsRecordingPattern);
    return c;
  }
  // The break at the limit leaves only the loop over names; this flag ends the one over folders.
  bool full = false;
  for (const char* folder : kChangeFolders) {
    if (full) break;
    const std::string device = std::string(kCard) + "/" + folder;
    const std::string host = bb::board::Path(device);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      KS_LOG(0, "folder  - %s is not exist.\n", device.c_str());
      continue;
    }
    DIR* dir = ::opendir(host.c_str());
    if (dir == nullptr) {
      KS_LOG(0, "folder open error - %s\n", device.c_str());
      continue;
    }
    KS_LOG(1, "folder  - %s\n", device.c_str());
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
      if (d->d_name[0] == '.') continue;
      struct stat fs;
      // Links are not followed, so a link to a folder is not skipped here and goes on to the name
      // test.
      if (::fstatat(::dirfd(dir), d->d_name, &fs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(fs.st_mode)) {
        KS_LOG(3, "%s/%s subfolder skip\n", device.c_str(), d->d_name);
        continue;
      }
      if (::regexec(&re, d->d_name, 0, nullptr, 0) == 0) names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the entries, and which of them fit under the
    // limit, the same on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (entries->size() >= kKsIntegrityMaxEntries) {
        KS_LOG(-1, "[ERROR] ChangeIntegirity. more than %zu entries. Stop.\n", kKsIntegrityMaxEntries);
        full = true;
        break;
      }
      KS_LOG(3, "Check - %s\n", name.c_str());
      // Takes the device path, not the host one: the trailer's text is compared with it, and
      // KsRecordingUnchanged maps it for opening.
      const bool ok = KsRecordingUnchanged(device + "/" + name);
      entries->push_back(Entry(name, ok ? kKsStateOk : kKsStateChanged));
      ++(ok ? c.ok : c.fail);
      ++c.entries;
      KS_LOG(3, "ChangeIntegirity. %s File is %s.\n", entries->back().name, ok ? "OK" : "CHANGED");
    }
  }
  ::regfree(&re);
  Dashes(log);
  KS_LOG(0, "ChangeIntegirity Report. List:%d, OK:%d, Fail:%d\n", c.entries, c.ok, c.fail);
  Dashes(log);
  return c;
}
