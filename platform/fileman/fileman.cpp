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
#include "fileman/fileman_list.h"
#include "fileman/fileman_space.h"
#include "http/http.h"  // the upload share a card may keep
#include "log/bb_log.h"

namespace {

bb::LogModule& Log() {
  static bb::LogModule mod("FILEMAN", "[FILEMAN] ");
  return mod;
}

// Names on the card longer than this are never recordings.
constexpr size_t kNameMax = 64;

using bb::fileman::FileRec;
using bb::fileman::RecordingList;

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

uint64_t RoundUp(uint64_t bytes, uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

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
  RecordingList files;
  // Set when deleting recordings did not give the room they held (another
  // writer takes it): no more is deleted until the card's room grows.
  bool starved = false;
  uint64_t starvedRoom = 0;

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
  uint64_t uploadShare = 0;  // kept for the HTTP server's uploads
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
  // Free room on the card less what the open files still grow by.
  bool RoomLeft(uint64_t* room, bb::fileman::CardSpace* space);
  int MakeRoom(KSR_FILEMAN_FOLDER& folder, std::vector<std::string>* removed);
  bool DeleteRec(KSR_FILEMAN_FOLDER& folder, RecordingList::Iter it, std::vector<std::string>* removed);
  void Notify(const std::vector<std::string>& removed) {
    if (removedCb == nullptr) return;
    for (const auto& p : removed) removedCb(p.c_str(), removedDb);
  }
};

namespace {

std::mutex g_registryMutex;
std::vector<KSR_FILEMAN*> g_managers;

// Bytes set aside for the counted folders (their whole count of files) and
// for the uploads when the card keeps their share.
uint64_t CountedReserve(const KSR_FILEMAN& fm) {
  uint64_t sum = fm.uploadShare;
  for (const auto& f : fm.folders) {
    if (!f->SizeBased() && f->entry.m_fileNum > 0) {
      sum += static_cast<uint64_t>(f->entry.m_fileNum) * f->FileBytes();
    }
  }
  return sum;
}

// In 64 bits: the shares come from a peer's record, whatever they hold.
int64_t RatioSum(const KSR_FILEMAN& fm) {
  int64_t sum = 0;
  for (const auto& f : fm.folders) {
    if (f->SizeBased() && f->entry.m_ratio > 0) sum += f->entry.m_ratio;
  }
  return sum;
}

// Reads one folder from the card: its recordings, and its unfinished files
// after recovery. One look at each file; the list is built in name order.
void ScanFolder(KSR_FILEMAN_FOLDER& folder) {
  std::string dir = bb::board::Path(folder.path);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, uint64_t>> found;
  while (struct dirent* e = ::readdir(d)) {
    std::string name(e->d_name);
    if (!folder.Owns(name)) continue;
    // Looked up in the folder itself, not along the whole path again.
    struct stat st;
    if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.emplace_back(std::move(name), static_cast<uint64_t>(st.st_size));
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  for (auto& [name, size] : found) {
    FileRec rec;
    rec.size = size;
    std::string listedName = name;
    if (EndsWithNoCase(name, ".tmp")) {
      std::string path = folder.PathOf(name);
      int rc = folder.recovery ? folder.recovery(path.c_str()) : -1;
      std::string repaired = StemOf(name) + ".avi";
      if (rc == 0 && IsRegular(folder.PathOf(repaired))) {
        listedName = repaired;
      } else {
        rec.unfinished = true;
        BB_LOG(Log(), 0, "unfinished file kept as it is: %s\n", path.c_str());
      }
      rec.size = FileSize(folder.PathOf(listedName));
    }
    // A repair that ends under the name of a recording already listed is
    // that one file, listed once.
    auto listed = folder.files.Find(listedName);
    if (listed != folder.files.end()) {
      FileRec now = listed->second;
      now.size = rec.size;
      folder.files.Set(listed, now);
      continue;
    }
    folder.files.Insert(std::move(listedName), rec);
  }
}

}  // namespace

uint64_t KSR_FILEMAN::Budget(const KSR_FILEMAN_FOLDER& folder, uint64_t total) const {
  uint64_t reserve = CountedReserve(*this);
  uint64_t usable = total > reserve ? total - reserve : 0;
  int64_t sum = RatioSum(*this);
  int64_t ratio = std::max(folder.entry.m_ratio, 0);
  // Shares are percent of the card; a set that adds up to more is scaled.
  int64_t base = sum > 100 ? sum : 100;
  return static_cast<uint64_t>(static_cast<long double>(usable) * ratio / base);
}

bool KSR_FILEMAN::DeleteRec(KSR_FILEMAN_FOLDER& folder, RecordingList::Iter it,
                            std::vector<std::string>* removed) {
  std::string path = folder.PathOf(it->first);
  if (::unlink(bb::board::Path(path).c_str()) != 0 && errno != ENOENT) {
    BB_LOG(Log(), 0, "cannot delete %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  BB_LOG(Log(), 1, "deleted %s\n", path.c_str());
  folder.files.Erase(it);
  removed->push_back(path);
  return true;
}

uint64_t KSR_FILEMAN::Outstanding() {
  uint64_t sum = 0;
  for (auto& f : folders) {
    const uint64_t whole = f->FileBytes();
    for (const auto& name : std::vector<std::string>(f->files.Open().begin(), f->files.Open().end())) {
      auto it = f->files.Find(name);
      FileRec rec = it->second;
      rec.size = FileSize(f->PathOf(name));
      f->files.Set(it, rec);
      if (rec.size < whole) sum += whole - rec.size;
    }
  }
  return sum;
}

bool KSR_FILEMAN::RoomLeft(uint64_t* room, bb::fileman::CardSpace* space) {
  if (!bb::fileman::QueryCardSpace(mount, space)) return false;
  // The files handed out and not yet whole still take their growth from
  // what is free, whichever folder they are in.
  const uint64_t outstanding = Outstanding();
  *room = space->free > outstanding ? space->free - outstanding : 0;
  return true;
}

int KSR_FILEMAN::MakeRoom(KSR_FILEMAN_FOLDER& folder, std::vector<std::string>* removed) {
  const uint64_t need = folder.FileBytes();
  const uint64_t freeNeeded = folder.FreeNeeded();
  if (!folder.SizeBased() && folder.entry.m_fileNum <= 0) return KSR_FILEMAN_NO_OVERWRITE;
  bb::fileman::CardSpace space;
  uint64_t room = 0;
  if (!RoomLeft(&room, &space)) return KSR_FILEMAN_ERROR;
  const RecordingList& files = folder.files;
  // An open file grows to a whole file.
  uint64_t used = files.ClosedBytes();
  for (const auto& name : files.Open()) used += std::max<uint64_t>(files.Find(name)->second.size, need);
  const uint64_t budget = folder.SizeBased() ? Budget(folder, space.total) : 0;
  // Whether a new file fits once the oldest `gone` closed files, of `freed`
  // bytes on the card, are deleted.
  auto fits = [&](size_t gone, uint64_t freed, uint64_t bytes) {
    bool share;
    if (folder.SizeBased()) {
      share = used - bytes + need <= budget || files.Closed() == gone;
    } else {
      share = files.Count() - gone < static_cast<uint64_t>(folder.entry.m_fileNum);
    }
    return share && room + freed >= freeNeeded;
  };
  if (fits(0, 0, 0)) {
    folder.starved = false;
    return KSR_FILEMAN_OK;
  }
  if (folder.starved && room <= folder.starvedRoom) {
    BB_LOG(Log(), 1, "%s: the card is full of other files\n", folder.path.c_str());
    return KSR_FILEMAN_NO_OVERWRITE;
  }
  folder.starved = false;
  // Overwriting is only worth it when it ends in a new file: the fewest of
  // this folder's oldest closed files (never one being written) whose
  // deletion makes the share and the card's room. When even all of them
  // would not, nothing is deleted.
  std::vector<RecordingList::Iter> plan;
  uint64_t freed = 0, bytes = 0;
  bool enough = false;
  for (auto it = files.begin(); it != files.end() && !enough; ++it) {
    if (it->second.open) continue;
    plan.push_back(it);
    bytes += it->second.size;
    freed += RoundUp(it->second.size, space.unit);
    enough = fits(plan.size(), freed, bytes);
  }
  if (!enough) {
    BB_LOG(Log(), 0, "%s is full and holds nothing to overwrite\n", folder.path.c_str());
    return KSR_FILEMAN_NO_OVERWRITE;
  }
  for (auto it : plan) {
    if (!DeleteRec(folder, it, removed)) return KSR_FILEMAN_ERROR;
  }
  // The room must be there now. When it is not, another writer is filling
  // the card: deleting more would only feed it.
  const uint64_t before = room;
  if (!RoomLeft(&room, &space)) return KSR_FILEMAN_ERROR;
  if (room < freeNeeded) {
    BB_LOG(Log(), 0, "%s: %zu deleted for %llu bytes, but the card's room went from %llu to %llu bytes\n",
           folder.path.c_str(), plan.size(), static_cast<unsigned long long>(freed),
           static_cast<unsigned long long>(before), static_cast<unsigned long long>(room));
    folder.starved = true;
    folder.starvedRoom = room;
    return KSR_FILEMAN_NO_OVERWRITE;
  }
  return KSR_FILEMAN_OK;
}

KSR_FILEMAN* KSR_FileMan_Init(const char* mountPath, const KSR_FILEMAN_ENTRY* entries, int count,
                              int flags, const KSR_FILEMAN_SHARED* shared) {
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
  if (flags & KSR_FILEMAN_KEEP_UPLOAD_SHARE) fm->uploadShare = KSR_HttpUploadShare(space.total);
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
  const std::string* bestName = nullptr;
  for (const auto& f : fm->folders) {
    auto it = f->files.NewestFinished();
    if (it == f->files.end()) continue;
    // Names begin with their start time, so the greatest name is the newest.
    if (bestName == nullptr || it->first > *bestName) {
      best = f.get();
      bestName = &it->first;
    }
  }
  if (bestName == nullptr) return -1;
  std::string p = best->PathOf(*bestName);
  if (p.size() >= outSize) return -1;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return 0;
}

int KSR_FileMan_GetTotalFileNum(KSR_FILEMAN* fm, int kind) {
  if (fm == nullptr) return 0;
  std::lock_guard<std::mutex> lock(fm->mu);
  size_t n = 0;
  for (const auto& f : fm->folders) {
    if (kind == 0 || f->entry.m_recMode == kind) n += f->files.Finished();
  }
  return static_cast<int>(n);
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
      folder->files.Clear();
      folder->starved = false;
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
        rec.open = true;
        // A listed name whose file had gone is that name again.
        auto listed = folder->files.Find(base);
        if (listed != folder->files.end()) {
          folder->files.Set(listed, rec);
        } else {
          folder->files.Insert(base, rec);
        }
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
    RecordingList& files = folder->files;
    // A removal takes exactly the file named: "X.avi" must never reach the
    // open "X.tmp" being written. A done may name the file by its stem.
    auto rec = bad > 0 ? files.Find(base) : files.FindStem(StemOf(base));
    if (rec == files.end() && bad <= 0 && folder->Owns(base) && IsRegular(folder->PathOf(base))) {
      // A file written without the name service (no temporary stage).
      files.Insert(base, FileRec{});
      rec = files.FindStem(StemOf(base));
    }
    if (rec == files.end()) {
      BB_LOG(Log(), 0, "done: %s is not a recording of %s\n", path, folder->path.c_str());
      return -1;
    }
    if (bad == KSR_FILEMAN_DONE_UNFINISHED) {
      // Closed as it stands: it no longer grows, and stays for repair.
      BB_LOG(Log(), 0, "done: %s left unfinished for repair\n", path);
      FileRec now;
      now.unfinished = true;
      now.size = FileSize(folder->PathOf(rec->first));
      files.Set(rec, now);
      rc = 0;
    } else if (bad > 0) {
      rc = fm->DeleteRec(*folder, rec, &removed) ? 0 : -1;
    } else {
      std::string name = rec->first;
      std::string finalName = name;
      if (EndsWithNoCase(name, ".tmp") && extension != nullptr && *extension != '\0' &&
          std::strchr(extension, '/') == nullptr) {
        finalName = StemOf(name) + "." + extension;
      }
      rc = 0;
      if (finalName != name) {
        if (bb::fileman::RenameNoReplace(folder->PathOf(name), folder->PathOf(finalName)) != 0) {
          BB_LOG(Log(), 0, "cannot rename %s to %s: %s\n", folder->PathOf(name).c_str(),
                 finalName.c_str(), std::strerror(errno));
          rc = -1;
        } else {
          SyncDir(folder->path);
          // The file of that name was not on the card: a listing of it is stale.
          auto stale = files.Find(finalName);
          if (stale != files.end()) files.Erase(stale);
          files.Rename(files.Find(name), finalName);
          name = finalName;
        }
      }
      FileRec now;
      now.unfinished = rc != 0;
      now.size = FileSize(folder->PathOf(name));
      files.Set(files.Find(name), now);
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
        auto it = folder->files.Find(name);
        if (it != folder->files.end() && !it->second.open) {
          rc = fm->DeleteRec(*folder, it, &removed) ? 0 : -1;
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
  auto it = folder->files.NthNewestFinished(*cursor);
  if (it == folder->files.end() || it->first.size() >= outSize) {
    *cursor = 0;
    return 0;
  }
  std::memcpy(out, it->first.c_str(), it->first.size() + 1);
  ++*cursor;
  return 1;
}
