#include "fileman/fileman.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "fileman/fileman_files.h"
#include "fileman/fileman_space.h"
#include "log/bb_log.h"

namespace {

bb::LogModule& Log() {
  static bb::LogModule mod("FILEMAN", "[FILEMAN] ");
  return mod;
}

// Names on the card longer than this are never recordings.
constexpr size_t kNameMax = 64;

struct FileRec {
  std::string name;        // base name with extension
  uint64_t size = 0;
  bool open = false;       // handed out by the name service, not done yet
  bool unfinished = false; // left unfinished and not repaired
};

// Compiled extended regular expression, any letter case.
class Pattern {
 public:
  Pattern() = default;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    if (ok_) regfree(&re_);
  }
  void Compile(const char* text) {
    if (text == nullptr || *text == '\0') return;
    // "{8}+" reads as "{8}": the possessive form is not extended regex.
    std::string p;
    for (size_t i = 0; text[i] != '\0'; ++i) {
      if (text[i] == '+' && i > 0 && text[i - 1] == '}') continue;
      p += text[i];
    }
    ok_ = regcomp(&re_, p.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
    if (!ok_) BB_LOG(Log(), 0, "pattern does not compile: %s\n", text);
  }
  bool Set() const { return ok_; }
  bool Match(const std::string& s) const { return ok_ && regexec(&re_, s.c_str(), 0, nullptr, 0) == 0; }

 private:
  regex_t re_{};
  bool ok_ = false;
};

bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string StemOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

uint64_t FileSize(const std::string& devicePath) {
  struct stat st;
  if (::stat(bb::board::Path(devicePath).c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool IsRegular(const std::string& devicePath) {
  struct stat st;
  return ::stat(bb::board::Path(devicePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SyncDir(const std::string& devicePath) {
  int fd = ::open(bb::board::Path(devicePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The directory part and the base name of a board path.
bool SplitPath(const char* path, std::string* dir, std::string* base) {
  if (path == nullptr) return false;
  std::string p(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash + 1 >= p.size()) return false;
  *dir = p.substr(0, slash);
  *base = p.substr(slash + 1);
  return true;
}

std::string TrimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

struct KSR_FILEMAN_FOLDER {
  KSR_FILEMAN* owner = nullptr;
  KSR_FILEMAN_ENTRY entry{};
  std::string path;    // board path of the folder
  std::string prefix;  // empty: every recording in the folder is this kind's
  Pattern filePattern;
  Pattern reservePattern;
  KSR_FILEMAN_RECOVERY recovery = nullptr;
  std::vector<FileRec> files;  // sorted by name: oldest first

  // Bytes one file of the folder takes.
  uint64_t FileBytes() const {
    int64_t s = entry.m_fileSize > 0 ? entry.m_fileSize : entry.m_minFreeSize;
    return s > 0 ? static_cast<uint64_t>(s) : 1;
  }
  // Free room on the card a new file needs.
  uint64_t FreeNeeded() const {
    return std::max<uint64_t>(FileBytes(), entry.m_minFreeSize > 0 ? static_cast<uint64_t>(entry.m_minFreeSize) : 0);
  }
  bool SizeBased() const { return entry.m_sizeAllocType != KSR_FILEMAN_ALLOC_COUNT; }
  std::string PathOf(const std::string& name) const { return path + "/" + name; }
  void Insert(FileRec rec) {
    auto at = std::lower_bound(files.begin(), files.end(), rec.name,
                               [](const FileRec& f, const std::string& n) { return f.name < n; });
    files.insert(at, std::move(rec));
  }
  FileRec* FindName(const std::string& name) {
    for (auto& f : files) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }
  FileRec* FindStem(const std::string& stem) {
    for (auto& f : files) {
      if (StemOf(f.name) == stem) return &f;
    }
    return nullptr;
  }
  // Whether a name on the card belongs to this folder's kind.
  bool Owns(const std::string& name) const {
    if (name.empty() || name.size() >= kNameMax || name[0] == '.') return false;
    if (reservePattern.Set() && reservePattern.Match(name)) return false;
    if (filePattern.Set() && !filePattern.Match(name)) return false;
    if (!prefix.empty()) {
      // YYYYMMDD_HHMMSS_PRE_C.ext
      if (name.size() < 16 + prefix.size() + 1) return false;
      if (strncasecmp(name.c_str() + 16, prefix.c_str(), prefix.size()) != 0) return false;
      if (name[16 + prefix.size()] != '_') return false;
    }
    return true;
  }
};

struct KSR_FILEMAN {
  std::string mount;
  std::vector<std::unique_ptr<KSR_FILEMAN_FOLDER>> folders;
  KSR_FILEMAN_SHARED shared{};
  bool hasShared = false;
  KSR_FILEMAN_REMOVED_CB removedCb = nullptr;
  void* removedDb = nullptr;
  int needFormat = 0;
  std::mutex mu;

  KSR_FILEMAN_FOLDER* FolderOf(int kind) {
    for (auto& f : folders) {
      if (f->entry.m_recMode == kind) return f.get();
    }
    return nullptr;
  }
  KSR_FILEMAN_FOLDER* FolderAt(const std::string& dir, int kind) {
    for (auto& f : folders) {
      if (f->path == dir && (kind == 0 || f->entry.m_recMode == kind)) return f.get();
    }
    return nullptr;
  }
  uint64_t Budget(const KSR_FILEMAN_FOLDER& folder, uint64_t total) const;
  // Bytes the open files of every folder still grow by to be whole.
  uint64_t Outstanding();
  int MakeRoom(KSR_FILEMAN_FOLDER& folder, std::vector<std::string>* removed);
  bool DeleteRec(KSR_FILEMAN_FOLDER& folder, size_t index, std::vector<std::string>* removed);
  void Notify(const std::vector<std::string>& removed) {
    if (removedCb == nullptr) return;
    for (const auto& p : removed) removedCb(p.c_str(), removedDb);
  }
};

namespace {

std::mutex g_registryMutex;
std::vector<KSR_FILEMAN*> g_managers;

// Bytes set aside for the counted folders: their whole count of files.
uint64_t CountedReserve(const KSR_FILEMAN& fm) {
  uint64_t sum = 0;
  for (const auto& f : fm.folders) {
    if (!f->SizeBased() && f->entry.m_fileNum > 0) {
      sum += static_cast<uint64_t>(f->entry.m_fileNum) * f->FileBytes();
    }
  }
  return sum;
}

int RatioSum(const KSR_FILEMAN& fm) {
  int sum = 0;
  for (const auto& f : fm.folders) {
    if (f->SizeBased() && f->entry.m_ratio > 0) sum += f->entry.m_ratio;
  }
  return sum;
}

// Reads one folder from the card: its recordings, and its unfinished files
// after recovery.
void ScanFolder(KSR_FILEMAN_FOLDER& folder) {
  std::string dir = bb::board::Path(folder.path);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name(e->d_name);
    if (!folder.Owns(name)) continue;
    if (!IsRegular(folder.PathOf(name))) continue;
    names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    FileRec rec;
    rec.name = name;
    if (EndsWithNoCase(name, ".tmp")) {
      std::string path = folder.PathOf(name);
      int rc = folder.recovery ? folder.recovery(path.c_str()) : -1;
      std::string repaired = StemOf(name) + ".avi";
      if (rc == 0 && IsRegular(folder.PathOf(repaired))) {
        rec.name = repaired;
      } else {
        rec.unfinished = true;
        BB_LOG(Log(), 0, "unfinished file kept as it is: %s\n", path.c_str());
      }
    }
    rec.size = FileSize(folder.PathOf(rec.name));
    // A repair that ends under the name of a recording already listed is
    // that one file, listed once.
    if (FileRec* listed = folder.FindName(rec.name)) {
      listed->size = rec.size;
      continue;
    }
    folder.Insert(std::move(rec));
  }
}

}  // namespace

uint64_t KSR_FILEMAN::Budget(const KSR_FILEMAN_FOLDER& folder, uint64_t total) const {
  uint64_t reserve = CountedReserve(*this);
  uint64_t usable = total > reserve ? total - reserve : 0;
  int sum = RatioSum(*this);
  int ratio = std::max(folder.entry.m_ratio, 0);
  // Shares are percent of the card; a set that adds up to more is scaled.
  int base = sum > 100 ? sum : 100;
  return static_cast<uint64_t>(static_cast<long double>(usable) * ratio / base);
}

bool KSR_FILEMAN::DeleteRec(KSR_FILEMAN_FOLDER& folder, size_t index,
                            std::vector<std::string>* removed) {
  std::string path = folder.PathOf(folder.files[index].name);
  if (::unlink(bb::board::Path(path).c_str()) != 0 && errno != ENOENT) {
    BB_LOG(Log(), 0, "cannot delete %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  BB_LOG(Log(), 1, "deleted %s\n", path.c_str());
  folder.files.erase(folder.files.begin() + static_cast<long>(index));
  removed->push_back(path);
  return true;
}

uint64_t KSR_FILEMAN::Outstanding() {
  uint64_t sum = 0;
  for (auto& f : folders) {
    const uint64_t whole = f->FileBytes();
    for (auto& r : f->files) {
      if (!r.open) continue;
      r.size = FileSize(f->PathOf(r.name));
      if (r.size < whole) sum += whole - r.size;
    }
  }
  return sum;
}

int KSR_FILEMAN::MakeRoom(KSR_FILEMAN_FOLDER& folder, std::vector<std::string>* removed) {
  const uint64_t need = folder.FileBytes();
  const uint64_t freeNeeded = folder.FreeNeeded();
  if (!folder.SizeBased() && folder.entry.m_fileNum <= 0) return KSR_FILEMAN_NO_OVERWRITE;
  for (;;) {
    bb::fileman::CardSpace space;
    if (!bb::fileman::QueryCardSpace(mount, &space)) return KSR_FILEMAN_ERROR;
    // The files handed out and not yet whole still take their growth from
    // what is free, whichever folder they are in.
    const uint64_t outstanding = Outstanding();
    const uint64_t freeLeft = space.free > outstanding ? space.free - outstanding : 0;
    uint64_t used = 0;
    uint64_t closedBytes = 0;
    size_t count = 0;
    size_t closed = 0;
    for (auto& f : folder.files) {
      // An open file grows to a whole file.
      used += f.open ? std::max<uint64_t>(f.size, need) : f.size;
      ++count;
      if (!f.open) {
        ++closed;
        closedBytes += f.size;
      }
    }
    bool fits;
    if (folder.SizeBased()) {
      fits = used + need <= Budget(folder, space.total) || closed == 0;
    } else {
      fits = count < static_cast<uint64_t>(folder.entry.m_fileNum);
    }
    fits = fits && freeLeft >= freeNeeded;
    if (fits) return KSR_FILEMAN_OK;
    // Overwriting is only worth it when it can end in a new file: with every
    // closed file of the folder gone, the share takes the file (a size share
    // always does once it holds no closed file; a count only while the open
    // files leave a place) and the card has the room it needs. Otherwise
    // nothing is deleted.
    const bool shareCanFit =
        folder.SizeBased() || count - closed < static_cast<uint64_t>(folder.entry.m_fileNum);
    if (closed == 0 || !shareCanFit || freeLeft + closedBytes < freeNeeded) {
      BB_LOG(Log(), 0, "%s is full and holds nothing to overwrite\n", folder.path.c_str());
      return KSR_FILEMAN_NO_OVERWRITE;
    }
    // Overwrite: the oldest file of this folder that is not being written.
    size_t victim = 0;
    while (folder.files[victim].open) ++victim;
    if (!DeleteRec(folder, victim, removed)) return KSR_FILEMAN_ERROR;
  }
}

KSR_FILEMAN* KSR_FileMan_Init(const char* mountPath, const KSR_FILEMAN_ENTRY* entries, int count,
                              int flags, const KSR_FILEMAN_SHARED* shared) {
  (void)flags;
  if (mountPath == nullptr || mountPath[0] != '/' || entries == nullptr || count <= 0) {
    return nullptr;
  }
  auto fm = std::make_unique<KSR_FILEMAN>();
  fm->mount = TrimSlashes(mountPath);
  bb::fileman::CardSpace space;
  if (!bb::fileman::QueryCardSpace(fm->mount, &space)) {
    BB_LOG(Log(), 0, "no card at %s\n", fm->mount.c_str());
    return nullptr;
  }
  if (shared != nullptr) {
    fm->shared = *shared;
    fm->hasShared = true;
  }
  for (int i = 0; i < count; ++i) {
    const KSR_FILEMAN_ENTRY& e = entries[i];
    std::string folderName(e.m_mainPath, strnlen(e.m_mainPath, sizeof e.m_mainPath));
    if (folderName.empty() || folderName.find('/') != std::string::npos || folderName == "." ||
        folderName == "..") {
      BB_LOG(Log(), 0, "entry %d: bad folder name\n", i);
      return nullptr;
    }
    auto folder = std::make_unique<KSR_FILEMAN_FOLDER>();
    folder->owner = fm.get();
    folder->entry = e;
    folder->path = fm->mount + "/" + folderName;
    folder->prefix.assign(e.m_prefix, strnlen(e.m_prefix, sizeof e.m_prefix));
    folder->filePattern.Compile(e.filePattern);
    folder->reservePattern.Compile(e.reservePattern);
    folder->recovery = e.recovery;
    std::string dir = bb::board::Path(folder->path);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      BB_LOG(Log(), 0, "cannot create %s: %s\n", folder->path.c_str(), std::strerror(errno));
      return nullptr;
    }
    fm->folders.push_back(std::move(folder));
  }
  for (auto& f : fm->folders) ScanFolder(*f);

  // The card needs formatting when its counted folders do not fit or a share
  // cannot hold a single file.
  uint64_t reserve = CountedReserve(*fm);
  if (reserve >= space.total) fm->needFormat = 1;
  for (auto& f : fm->folders) {
    if (f->SizeBased() && f->entry.m_ratio > 0 && fm->Budget(*f, space.total) < f->FileBytes()) {
      fm->needFormat = 1;
    }
  }
  BB_LOG(Log(), 1, "%s: %zu folders, %llu bytes, need format %d\n", fm->mount.c_str(),
         fm->folders.size(), static_cast<unsigned long long>(space.total), fm->needFormat);
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_managers.push_back(fm.get());
  return fm.release();
}

void KSR_FileMan_DeInit(KSR_FILEMAN* fm) {
  if (fm == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), fm), g_managers.end());
  }
  delete fm;
}

int KSR_FileMan_IsNeedFormat(KSR_FILEMAN* fm) { return fm ? fm->needFormat : -1; }

int KSR_FileMan_GetLatestFilePath(KSR_FILEMAN* fm, char* out, size_t outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (fm == nullptr || out == nullptr || outSize == 0) return -1;
  std::lock_guard<std::mutex> lock(fm->mu);
  const KSR_FILEMAN_FOLDER* best = nullptr;
  const FileRec* bestRec = nullptr;
  for (const auto& f : fm->folders) {
    for (const auto& r : f->files) {
      if (r.open || r.unfinished) continue;
      // Names begin with their start time, so the greatest name is the newest.
      if (bestRec == nullptr || r.name > bestRec->name) {
        best = f.get();
        bestRec = &r;
      }
    }
  }
  if (bestRec == nullptr) return -1;
  std::string p = best->PathOf(bestRec->name);
  if (p.size() >= outSize) return -1;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return 0;
}

int KSR_FileMan_GetTotalFileNum(KSR_FILEMAN* fm, int kind) {
  if (fm == nullptr) return 0;
  std::lock_guard<std::mutex> lock(fm->mu);
  int n = 0;
  for (const auto& f : fm->folders) {
    if (kind != 0 && f->entry.m_recMode != kind) continue;
    for (const auto& r : f->files) {
      if (!r.open && !r.unfinished) ++n;
    }
  }
  return n;
}

void KSR_FileMan_SetRecFileRemovedCB(KSR_FILEMAN* fm, KSR_FILEMAN_REMOVED_CB cb, void* db) {
  if (fm == nullptr) return;
  std::lock_guard<std::mutex> lock(fm->mu);
  fm->removedCb = cb;
  fm->removedDb = db;
}

int KSR_FileMan_GetFileName(KSR_FILEMAN* fm, int kind, int channel, const char* prefix,
                            const char* extension, const struct tm* time,
                            KSR_FILEMAN_MAKENAME makeName, char* out, size_t outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (fm == nullptr || makeName == nullptr || out == nullptr || outSize == 0 || prefix == nullptr ||
      extension == nullptr) {
    return KSR_FILEMAN_ERROR;
  }
  std::vector<std::string> removed;
  int rc = KSR_FILEMAN_ERROR;
  {
    std::lock_guard<std::mutex> lock(fm->mu);
    KSR_FILEMAN_FOLDER* folder = fm->FolderOf(kind);
    if (folder == nullptr) return KSR_FILEMAN_NO_ENTRY;
    struct stat st;
    if (::stat(bb::board::Path(folder->path).c_str(), &st) != 0) {
      // The card was formatted under the manager: its folder starts empty.
      BB_LOG(Log(), 0, "%s is gone; made again\n", folder->path.c_str());
      folder->files.clear();
      ::mkdir(bb::board::Path(folder->path).c_str(), 0755);
    }
    rc = fm->MakeRoom(*folder, &removed);
    if (rc == KSR_FILEMAN_OK) {
      rc = KSR_FILEMAN_ERROR;
      // The file is created at once so that the name stays taken; another
      // process that took it first only costs a retry.
      for (int tries = 0; tries < 5; ++tries) {
        if (makeName(out, outSize, folder->path.c_str(), time, prefix, channel, extension) != 0) {
          break;
        }
        std::string dir, base;
        if (!SplitPath(out, &dir, &base) || dir != folder->path || base.size() >= kNameMax) break;
        int fd = ::open(bb::board::Path(out).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
          if (errno == EEXIST) continue;
          BB_LOG(Log(), 0, "cannot create %s: %s\n", out, std::strerror(errno));
          break;
        }
        ::close(fd);
        FileRec rec;
        rec.name = base;
        rec.open = true;
        folder->Insert(std::move(rec));
        rc = KSR_FILEMAN_OK;
        break;
      }
    }
    if (rc != KSR_FILEMAN_OK) out[0] = '\0';
  }
  fm->Notify(removed);
  return rc;
}

int KSR_FileMan_RecDone(KSR_FILEMAN* fm, int kind, const char* path, const char* extension,
                        int channel, int bad) {
  (void)channel;
  std::string dir, base;
  if (fm == nullptr || !SplitPath(path, &dir, &base)) return -1;
  std::vector<std::string> removed;
  int rc = -1;
  {
    std::lock_guard<std::mutex> lock(fm->mu);
    KSR_FILEMAN_FOLDER* folder = fm->FolderAt(dir, kind);
    if (folder == nullptr) folder = fm->FolderAt(dir, 0);
    if (folder == nullptr) {
      BB_LOG(Log(), 0, "done: %s is not in a folder of %s\n", path, fm->mount.c_str());
      return -1;
    }
    // A removal takes exactly the file named: "X.avi" must never reach the
    // open "X.tmp" being written. A done may name the file by its stem.
    FileRec* rec = bad > 0 ? folder->FindName(base) : folder->FindStem(StemOf(base));
    if (rec == nullptr && bad <= 0 && folder->Owns(base) && IsRegular(folder->PathOf(base))) {
      // A file written without the name service (no temporary stage).
      FileRec fresh;
      fresh.name = base;
      folder->Insert(std::move(fresh));
      rec = folder->FindStem(StemOf(base));
    }
    if (rec == nullptr) {
      BB_LOG(Log(), 0, "done: %s is not a recording of %s\n", path, folder->path.c_str());
      return -1;
    }
    size_t index = static_cast<size_t>(rec - folder->files.data());
    if (bad == KSR_FILEMAN_DONE_UNFINISHED) {
      // Closed as it stands: it no longer grows, and stays for repair.
      BB_LOG(Log(), 0, "done: %s left unfinished for repair\n", path);
      rec->open = false;
      rec->unfinished = true;
      rec->size = FileSize(folder->PathOf(rec->name));
      rc = 0;
    } else if (bad > 0) {
      rc = fm->DeleteRec(*folder, index, &removed) ? 0 : -1;
    } else {
      std::string finalName = rec->name;
      if (EndsWithNoCase(rec->name, ".tmp") && extension != nullptr && *extension != '\0' &&
          std::strchr(extension, '/') == nullptr) {
        finalName = StemOf(rec->name) + "." + extension;
      }
      rc = 0;
      if (finalName != rec->name) {
        if (bb::fileman::RenameNoReplace(folder->PathOf(rec->name), folder->PathOf(finalName)) != 0) {
          BB_LOG(Log(), 0, "cannot rename %s to %s: %s\n", folder->PathOf(rec->name).c_str(),
                 finalName.c_str(), std::strerror(errno));
          rc = -1;
        } else {
          SyncDir(folder->path);
          rec->name = finalName;
        }
      }
      rec->open = false;
      rec->unfinished = rc != 0;
      rec->size = FileSize(folder->PathOf(rec->name));
    }
  }
  fm->Notify(removed);
  return rc;
}

int KSR_FileMan_DeleteFile(const char* path, const char* name, int flags) {
  (void)flags;
  if (path == nullptr || name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr) {
    return -1;
  }
  std::string dir = TrimSlashes(path);
  std::vector<std::string> removed;
  KSR_FILEMAN_REMOVED_CB cb = nullptr;
  void* db = nullptr;
  int rc = -1;
  {
    std::lock_guard<std::mutex> registry(g_registryMutex);
    for (KSR_FILEMAN* fm : g_managers) {
      std::lock_guard<std::mutex> lock(fm->mu);
      for (auto& folder : fm->folders) {
        if (folder->path != dir) continue;
        for (size_t i = 0; i < folder->files.size() && rc != 0; ++i) {
          const FileRec& r = folder->files[i];
          if (r.name == name && !r.open) rc = fm->DeleteRec(*folder, i, &removed) ? 0 : -1;
        }
        if (rc == 0) break;
      }
      if (rc == 0) {
        cb = fm->removedCb;
        db = fm->removedDb;
        break;
      }
    }
  }
  // Told outside the locks: the callback may ask the managers again.
  if (cb != nullptr) {
    for (const auto& p : removed) cb(p.c_str(), db);
  }
  return rc;
}

int KSR_FileMan_GetHandleNum() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return static_cast<int>(g_managers.size());
}

KSR_FILEMAN_FOLDER* KSR_FileMan_GetHandleMain(int index, int kind) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  if (index < 0 || static_cast<size_t>(index) >= g_managers.size()) return nullptr;
  return g_managers[static_cast<size_t>(index)]->FolderOf(kind);
}

const char* KSR_FileMan_GetPath(KSR_FILEMAN_FOLDER* folder) {
  return folder ? folder->path.c_str() : nullptr;
}

int KSR_FileMan_GetRecFileNameAll(KSR_FILEMAN_FOLDER* folder, int* cursor, char* out,
                                  size_t outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (folder == nullptr || cursor == nullptr || out == nullptr || outSize == 0) return 0;
  std::lock_guard<std::mutex> lock(folder->owner->mu);
  // Newest first: the cursor counts the finished files handed out so far.
  int seen = 0;
  for (auto it = folder->files.rbegin(); it != folder->files.rend(); ++it) {
    if (it->open || it->unfinished) continue;
    if (seen++ < *cursor) continue;
    if (it->name.size() >= outSize) break;
    std::memcpy(out, it->name.c_str(), it->name.size() + 1);
    ++*cursor;
    return 1;
  }
  *cursor = 0;
  return 0;
}
