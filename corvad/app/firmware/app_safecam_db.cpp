// A new speed-camera database from the card's root folder, installed as
// /mnt/userdata/safetycam.dat. The installed database is replaced only by a
// complete, checked copy (a new name, flushed, then renamed over it), and
// the card's copy goes only once that has happened, so a full flash or a
// card pulled out mid-copy leaves both as they were.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/firmware/app_firmware.h"
#include "app/gps/app_gps.h"
#include "app/shell/app_debug.h"
#include "board/board.h"

namespace {

constexpr const char* kCardRoot = "/mnt/mmc";
constexpr const char* kUserdata = "/mnt/userdata";
constexpr const char* kKeepName = "safetycam_keep.dat";
constexpr const char* kInstalledName = "safetycam.dat";
constexpr const char* kInstalled = "/mnt/userdata/safetycam.dat";
constexpr const char* kIncoming = "/mnt/userdata/safetycam.dat.new";
constexpr const char* kOldFiles = "safetycam*.*";
constexpr const char* kNewName = "safetycam+_[a-z]{1}[a-z]{1}\\.[d]{1}[a]{1}[t]{1}$";
constexpr off_t kHeadSize = 80;
constexpr char kMagic[13] = "QLMSAFETYCAM";  // with its zero byte
constexpr int kSoundUpdated = 2;
constexpr int kSoundFailed = 3;
constexpr size_t kCopyBlock = 64 * 1024;

std::atomic<void (*)(int64_t)> g_copyHook{nullptr};

std::string Host(const std::string& devicePath) { return bb::board::Path(devicePath); }

void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  AppDebug(level, "%s", text);
}

void Tildes(const char* text) {
  static const char kRule[] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
  AppDebug(0, "%s", kRule);
  AppDebug(0, "%s", text);
  AppDebug(0, "%s", kRule);
}

bool Present(const std::string& devicePath) {
  struct stat st;
  return ::lstat(Host(devicePath).c_str(), &st) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Removes every entry of folder named like safetycam*.* (a folder with what
// it holds; a link itself, never what it leads to), but spare.
void RemoveOld(const char* folder, const char* spare, const char* line) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(Host(folder).c_str())) {
    while (struct dirent* e = ::readdir(dir)) {
      if (::fnmatch(kOldFiles, e->d_name, FNM_PERIOD) == 0 && (spare == nullptr || std::strcmp(e->d_name, spare) != 0)) {
        names.push_back(e->d_name);
      }
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string device = std::string(folder) + "/" + name;
    const std::string path = Host(device);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    } else {
      ::unlink(path.c_str());
    }
    AppDebug(0, line, device.c_str());
  }
  bb::board::Sync();
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void SyncFolder(const char* folder) {
  int fd = ::open(Host(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The card's file in place of the installed database, or nothing changed.
bool Install(const std::string& cardPath) {
  int src = ::open(Host(cardPath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (src < 0 || ::fstat(src, &st) != 0) {
    Log(-1, "[SAFECAM] New DB Copy fail - %s cannot be read\n", cardPath.c_str());
    if (src >= 0) ::close(src);
    return false;
  }
  const int64_t size = st.st_size;
  // The old database stays until the new one is whole: both must fit.
  struct statfs fs;
  if (bb::board::Statfs(kUserdata, &fs) == 0 &&
      static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize) < size) {
    Log(-1, "[SAFECAM] New DB Copy fail - %s: %lld bytes, %lld free in %s\n", cardPath.c_str(),
        static_cast<long long>(size), static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_bsize),
        kUserdata);
    ::close(src);
    return false;
  }
  const std::string incoming = Host(kIncoming);
  ::unlink(incoming.c_str());  // a copy left by an earlier break, or whatever took its name
  int dst = ::open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = dst >= 0;
  int64_t copied = 0;
  std::vector<char> buf(kCopyBlock);
  while (ok) {
    ssize_t n = ::read(src, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = WriteAll(dst, buf.data(), static_cast<size_t>(n));
    copied += n;
    if (void (*hook)(int64_t) = g_copyHook.load()) hook(copied);
  }
  ::close(src);
  if (dst >= 0 && ::fsync(dst) != 0) ok = false;
  if (dst >= 0 && ::close(dst) != 0) ok = false;
  if (ok && copied != size) {
    Log(-1, "[SAFECAM] New DB Copy fail - %lld of %lld bytes of %s\n", static_cast<long long>(copied),
        static_cast<long long>(size), cardPath.c_str());
    ok = false;
  }
  ok = ok && AppSafecamDBFileVerify(kIncoming) == 1 && ::rename(incoming.c_str(), Host(kInstalled).c_str()) == 0;
  if (!ok) {
    Log(-1, "[SAFECAM] New DB Copy fail - %s; %s stays as it was\n", cardPath.c_str(), kInstalled);
    ::unlink(incoming.c_str());
    return false;
  }
  SyncFolder(kUserdata);
  return true;
}

}  // namespace

int AppSafecamFindDB(char* name, int size) {
  if (name == nullptr || size <= 0) return 0;
  std::memset(name, 0, static_cast<size_t>(size));
  struct stat st;
  if (::stat(Host(kCardRoot).c_str(), &st) != 0) {
    AppDebug(-1, "[SAFECAM] folder  - %s is not exist.\n", kCardRoot);
    return 0;
  }
  DIR* dir = ::opendir(Host(kCardRoot).c_str());
  if (dir == nullptr) {
    AppDebug(-1, "[SAFECAM] folder open error - %s\n", kCardRoot);
    return 0;
  }
  int count = 0;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string entry = Host(std::string(kCardRoot) + "/" + e->d_name);
    // Only plain files of the card's root: a folder (or a link) is passed by.
    if (e->d_name[0] == '.' || ::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      AppDebug(3, "[SAFECAM] %s/%s subfolder skip\n", kCardRoot, e->d_name);
      continue;
    }
    if (PatternMatch(kNewName, e->d_name, &Log) != 1) continue;
    ++count;
    AppDebug(0, "[SAFECAM] found new db:%s/%s, cnt:%d\n", kCardRoot, e->d_name, count);
    std::snprintf(name, static_cast<size_t>(size), "%s", e->d_name);
  }
  ::closedir(dir);
  return count;
}

int AppSafecamDBFileVerify(const char* path) {
  if (path == nullptr) {
    AppDebug(-1, "[AppSafecamDBFileVerify] Path is null(path : %s)\n", "(null)");
    return 0;
  }
  int fd = ::open(Host(path).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    AppDebug(-1, "[AppSafecamDBFileVerify] File Open Error(path : %s)\n", path);
    return 0;
  }
  struct stat st = {};
  char head[16] = {};
  bool sized = ::fstat(fd, &st) == 0 && st.st_size >= kHeadSize;
  bool read = sized && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  ::close(fd);
  if (!sized) {
    AppDebug(-1, "[AppSafecamDBFileVerify] Size is small(size : %d)\n", static_cast<int>(st.st_size));
    return 0;
  }
  if (!read || std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    AppDebug(-1, "[AppSafecamDBFileVerify] Header Check Fail (Header : %.16s)\n", head);
    return 0;
  }
  return 1;
}

int AppSafecamDBFileCheck() {
  char found[128];
  bool keep = Present(std::string(kCardRoot) + "/" + kKeepName);
  if (keep) {
    std::snprintf(found, sizeof found, "%s", kKeepName);
  } else if (AppSafecamFindDB(found, sizeof found) != 1) {
    AppDebug(-1, "[SAFECAM] There are too many new db files or there is not db file.\n");
    return 0;
  }
  const std::string cardPath = std::string(kCardRoot) + "/" + found;
  if (!Present(cardPath)) {
    AppDebug(-1, "[SAFECAM] No New DB Found(%s)\n", cardPath.c_str());
    return 0;
  }
  Tildes("[SAFECAM] New DB Found. Start.\n");
  APP_DEVICES dev = AppDevices();
  if (AppSafecamDBFileVerify(cardPath.c_str()) != 1) {
    AppSafecamSettingApply();
    dev.gpsSafecamPlayWav(kSoundFailed);
    return 0;
  }
  // Readers of the GPS driver find none (no database) until it is back.
  dev.gpsDestroy();
  bool installed = Install(cardPath);
  if (installed) {
    AppDebug(0, "[SAFECAM] New DB Copy - %s\n", cardPath.c_str());
    RemoveOld(kUserdata, kInstalledName, "[SAFECAM] Old DB Delete - %s\n");
    if (keep) {
      AppDebug(0, "[SAFECAM] New DB No Delete - %s\n", cardPath.c_str());
    } else {
      // The file installed goes by its own name too: matched in any case,
      // it may not be one the pattern removes, and would install again at
      // every start.
      if (::unlink(Host(cardPath).c_str()) == 0) AppDebug(0, "[SAFECAM] New DB Delete - %s\n", cardPath.c_str());
      RemoveOld(kCardRoot, nullptr, "[SAFECAM] New DB Delete - %s\n");
    }
  }
  dev.gpsCreate();
  Tildes("[SAFECAM] New DB Found. End.\n");
  AppSafecamSettingApply();
  dev.gpsSafecamPlayWav(installed ? kSoundUpdated : kSoundFailed);
  return installed ? 1 : 0;
}

namespace bb::firmware::testing {
void SetCopyHook(void (*hook)(int64_t copied)) { g_copyHook = hook; }
}  // namespace bb::firmware::testing
