/*
 * Keeps the simulated flash as host files with a key=value record beside them. InitNand lays both
 * down from the area table; later changes to the record go through Update, which holds the board
 * lock from load to save, while plain reads take no lock. A boot-area write first meets the
 * failure mark, then the size check, then replaces the file, and only then is recorded.
 */
#include "board/sim_flash.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "board/sim_state.h"

namespace bb::board::sim {

// InitNand reads its sizes by position, so the order here is also the order of that array.
const NandArea kNand[kNandAreas] = {
    {"nanda", "/dev/nanda", 8 << 20},   // logo
    {"nandb", "/dev/nandb", 1 << 20},   // environment
    {"nandc", "/dev/nandc", 16 << 20},  // kernel
    {"nandd", "/dev/nandd", 64 << 20},  // root file system
    {"boot0", "", 256 << 10},
    {"uboot", "", 2 << 20},
};

namespace {

std::string StateFile(const std::string& root) { return SimDir(root) + "/nand"; }

int64_t Number(const std::map<std::string, std::string>& kv, const std::string& key, int64_t def) {
  auto it = kv.find(key);
  if (it == kv.end() || it->second.empty()) return def;
  return std::strtoll(it->second.c_str(), nullptr, 10);
}

// Changes the state under the board lock.
template <class F>
int Update(const std::string& root, F change) {
  // The change must not take a BoardLock itself: the second flock would wait for this one forever.
  BoardLock lock(root);
  auto kv = LoadKeyValues(StateFile(root));
  change(kv);
  return SaveKeyValues(StateFile(root), kv);
}

int64_t g_used = 0;
int AddUsed(const char*, const struct stat* sb, int type, struct FTW*) {
  // Rounds up to whole blocks: 1 byte counts 4096, 4097 bytes count 8192, an empty file 0.
  if (type == FTW_F) g_used += (static_cast<int64_t>(sb->st_size) + 4095) / 4096 * 4096;
  return 0;
}

}  // namespace

const NandArea* FindNandArea(const std::string& nameOrDevice) {
  for (const NandArea& a : kNand) {
    // Without the test for an empty device, an empty name would find boot0.
    if (nameOrDevice == a.name || (a.device[0] != '\0' && nameOrDevice == a.device)) return &a;
  }
  return nullptr;
}

std::string NandFile(const std::string& root, const NandArea& area) {
  return area.device[0] != '\0' ? root + area.device : SimDir(root) + "/nand-" + area.name;
}

int64_t NandSize(const std::string& root, const NandArea& area) {
  return Number(LoadKeyValues(StateFile(root)), std::string(area.name) + ".size", area.defaultSize);
}

int64_t NandWritten(const std::string& root, const NandArea& area) {
  return Number(LoadKeyValues(StateFile(root)), std::string(area.name) + ".written", 0);
}

void NoteNandWrite(const std::string& root, const NandArea& area, int64_t end) {
  Update(root, [&](auto& kv) { kv[std::string(area.name) + ".written"] = std::to_string(end); });
}

int FailNextNandWrite(const std::string& root, const NandArea& area) {
  return Update(root, [&](auto& kv) { kv["fail"] = area.name; });
}

// Test and erase share one hold of the lock, so two writers at once do not both see the same mark;
// a mark for another area stays.
bool TakeNandFailure(const std::string& root, const NandArea& area) {
  bool fail = false;
  Update(root, [&](auto& kv) {
    auto it = kv.find("fail");
    fail = it != kv.end() && it->second == area.name;
    if (fail) kv.erase(it);
  });
  return fail;
}

int InitNand(const std::string& root, const int64_t sizes[kNandAreas]) {
  // Starts from an empty record, which drops earlier written lengths and a pending failure mark.
  std::map<std::string, std::string> kv;
  for (int i = 0; i < kNandAreas; ++i) {
    const NandArea& a = kNand[i];
    int64_t size = sizes != nullptr && sizes[i] > 0 ? sizes[i] : a.defaultSize;
    kv[std::string(a.name) + ".size"] = std::to_string(size);
    if (a.device[0] == '\0') continue;
    int fd = ::open(NandFile(root, a).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    int rc = ::ftruncate(fd, size);
    ::close(fd);
    if (rc != 0) return -1;
  }
  return SaveKeyValues(StateFile(root), kv);
}

int WriteBootAreaFile(const std::string& root, const NandArea& area, const void* data, size_t size) {
  // A request too large for the area still uses up the mark, since this comes first.
  if (TakeNandFailure(root, area)) {
    errno = EIO;
    return -1;
  }
  // A full area is allowed: with boot0 at its default, 262144 bytes pass and 262145 give EFBIG,
  // the old content untouched.
  if (static_cast<int64_t>(size) > NandSize(root, area)) {
    errno = EFBIG;
    return -1;
  }
  if (WriteFileAtomic(NandFile(root, area), std::string(static_cast<const char*>(data), size)) != 0) return -1;
  NoteNandWrite(root, area, static_cast<int64_t>(size));
  Journal(root, "nand", std::string(area.name) + " " + std::to_string(size) + " bytes");
  return 0;
}

UserdataSpace LoadUserdataSpace(const std::string& root) {
  auto kv = LoadKeyValues(SimDir(root) + "/userdata");
  UserdataSpace s;
  // A missing key keeps the struct's default, so a board without the file has 128 MB and a
  // computed free space.
  s.sizeMB = Number(kv, "size_mb", s.sizeMB);
  s.freeMB = Number(kv, "free_mb", s.freeMB);
  return s;
}

int SaveUserdataSpace(const std::string& root, const UserdataSpace& space) {
  BoardLock lock(root);
  return SaveKeyValues(SimDir(root) + "/userdata",
                       {{"size_mb", std::to_string(space.sizeMB)}, {"free_mb", std::to_string(space.freeMB)}});
}

int64_t UserdataUsedBytes(const std::string& root) {
  // nftw takes no context: the sum is kept for the one walk under the lock.
  static std::mutex* const walk = new std::mutex;
  std::lock_guard<std::mutex> lock(*walk);
  g_used = 0;
  ::nftw((root + kUserdataDir).c_str(), AddUsed, 16, FTW_PHYS);
  return g_used;
}

}  // namespace bb::board::sim
