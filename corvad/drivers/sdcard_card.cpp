// The SD card driver's card operations: finding the block device,
// mounting and unmounting, the checks that classify the card, its sizes,
// and the format. Every board access goes through the board seam; the
// tools (mount.exfat, mkfs.fat, fuser, ps) run without a shell from the
// board's tools, with their arguments as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "drivers/sdcard.h"

namespace {

// statfs reports these two values for FAT and for FUSE file systems. exFAT is mounted through FUSE
// here, so the second stands for exFAT; another FUSE file system on the mount path would be taken
// for exFAT too.
constexpr long kMsdosMagic = 0x4D44;
constexpr long kFuseMagic = 0x65735546;
constexpr int kMountTries = 20;
constexpr int kUmountTries = 11;
constexpr int kFindTries = 5;
constexpr int kMinSizeMB = 9216;
// Tied to the -s64 in Format: 64 sectors of 512 bytes make 32 KB, so a freshly formatted card just
// meets this limit. Change one and the other has to follow.
constexpr int kMinClusterKB = 32;
constexpr uint8_t kFat32LbaType = 0x0C;
// An MBR's partition table starts at byte 446 and the type is byte 4 of a 16-byte entry: 446 + 4 =
// 450, the type of the first partition.
constexpr off_t kPartitionTypeOffset = 450;

constexpr const char* kDiskName = "mmcblk0";
constexpr const char* kMountPath = "/mnt/mmc";
constexpr const char* kInsertNode = "/sys/devices/platform/soc/sdc0/sunxi_insert";
constexpr const char* kExtCsdDir = "/sys/kernel/debug/mmc0";
constexpr const char* kCsdNode = "/sys/block/mmcblk0/device/csd";

bool Exists(const std::string& devicePath) { return ::access(bb::board::Path(devicePath).c_str(), F_OK) == 0; }

// The type of f_type differs between platforms; going through 32 unsigned bits drops any sign
// extension, so comparisons and %lx logs see the plain magic.
long FsType(const struct statfs& fs) { return static_cast<long>(static_cast<uint32_t>(fs.f_type)); }

// Joins the arguments with spaces for the log. Nothing is quoted, so the text is not fit to be run
// as a command.
std::string Joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

// The first line of a board file, at most 255 characters, without its line
// end. False when the file cannot be opened; *line is empty when it has no
// text.
bool FirstLine(const std::string& devicePath, std::string* line) {
  // The "e" opens the file close-on-exec, so a tool started meanwhile does not inherit it.
  FILE* f = std::fopen(bb::board::Path(devicePath).c_str(), "re");
  if (f == nullptr) return false;
  char buf[256] = {};
  line->clear();
  if (std::fgets(buf, sizeof buf, f) != nullptr) *line = buf;
  std::fclose(f);
  // WriteProtectCheck counts digits from the end of this text, so a line end left on would shift
  // it to the wrong digit. One character is removed at most.
  if (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return true;
}

// The ext_csd files of the first MMC host's cards, sorted by name.
std::vector<std::string> ExtCsdFiles() {
  std::vector<std::string> out;
  DIR* d = ::opendir(bb::board::Path(kExtCsdDir).c_str());
  if (d == nullptr) return out;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "mmc", 3) != 0) continue;
    std::string file = std::string(kExtCsdDir) + "/" + e->d_name + "/ext_csd";
    if (Exists(file)) out.push_back(file);
  }
  ::closedir(d);
  // readdir gives no fixed order. Sorting makes the first entry, the one WriteProtectCheck takes,
  // the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// The first four fields of a mount table line, in the table's own order.
struct MountLine {
  std::string device, point, type, options;
};

// The board's mount table; false when it cannot be read.
bool ReadMounts(std::vector<MountLine>* out) {
  FILE* f = std::fopen(bb::board::Path("/proc/mounts").c_str(), "re");
  if (f == nullptr) return false;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char dev[256], point[256], type[64], opts[256];
    // Each width is one less than its buffer, leaving room for the terminator. The kernel writes a
    // space inside a path as \040, so splitting at blanks keeps the fields whole. A line with
    // fewer than four fields is dropped.
    if (std::sscanf(line, "%255s %255s %63s %255s", dev, point, type, opts) == 4) {
      out->push_back({dev, point, type, opts});
    }
  }
  std::fclose(f);
  return true;
}

}  // namespace

// ownThread must be true only on the driver's thread, whose Sleep a stop can cut short. With false
// the full time is waited; 0 or less then returns at once.
void CSDcard::Pause(int ms, bool ownThread) {
  if (ownThread) {
    Sleep(ms);
  } else if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void CSDcard::SyncCard() {
  // The name is empty until FindDevice succeeds and after it fails, so the fixed mount path stands
  // in.
  const char* path = m_slot.mountPath[0] != '\0' ? m_slot.mountPath : kMountPath;
  // syncfs flushes the file system that holds this directory. The descriptor has to be closed
  // again before an unmount, because an open one keeps the mount busy.
  int fd = ::open(bb::board::Path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

int CSDcard::RunTool(const std::vector<std::string>& argv) { return bb::board::Run(argv); }

// Format needs this besides Umount, which returns 1 without looking at the mount when mountType is
// SD_MOUNT_NONE, as OnRemove leaves it. Here the mount table decides, not the kept type. An
// unreadable table gives false.
bool CSDcard::MountedAt(const std::string& mountPath) {
  std::vector<MountLine> mounts;
  if (!ReadMounts(&mounts)) return false;
  for (const auto& m : mounts) {
    if (m.point == mountPath) return true;
  }
  return false;
}

// --- detection ----------------------------------------------------------------------

int CSDcard::SDInsertCheck(int slot) {
  // Answers 0 without the log line that ValidSlot would write.
  if (slot > 0) return 0;
  std::string text;
  // An unreadable node counts as a card present, so StartupDetection, having found no block
  // device, reports an error instead of an empty slot.
  if (bb::board::ReadNode(kInsertNode, &text) != 0) {
    DrvDebug(-1, "open(%s) failed\n", kInsertNode);
    return 1;  // taken as inserted
  }
  if (text.find("inserted") != std::string::npos) {
    DrvPrint("sdcard insert\n");
    return 1;
  }
  DrvPrint("sdcard detection failed, re insert!!\n");
  return 0;
}

// Looks up to five times and pauses after each miss: with the default 500 ms a missing card costs
// about 2.5 s, with the card lock held throughout. The lock is recursive because OnInsert already
// holds it.
int CSDcard::FindDevice(int slot) {
  if (!ValidSlot(slot, "FindDevice")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  Slot& s = m_slot;
  // StartupDetection and OnInsert call this on the driver thread, where a stop must be able to end
  // the wait; another caller's thread gets a plain sleep.
  bool ownThread = pthread_equal(pthread_self(), m_thread) != 0;
  for (int retry = 0; retry < kFindTries; ++retry) {
    // The first partition, or a file system on the whole disk.
    std::string name = std::string(kDiskName) + "p1";
    bool found = Exists("/dev/" + name);
    if (!found) {
      name = kDiskName;
      found = Exists("/dev/" + name);
    }
    if (found) {
      std::snprintf(s.devName, sizeof s.devName, "%s", name.c_str());
      std::snprintf(s.devPath, sizeof s.devPath, "/dev/%s", name.c_str());
      std::snprintf(s.diskName, sizeof s.diskName, "%s", kDiskName);
      std::snprintf(s.mountPath, sizeof s.mountPath, "%s", kMountPath);
      DrvDebug(0, "SDcard[%d] %d(retry:%d) - mmc:%s, dev:%s, mount:%s\n", slot, 1, retry, s.devName, s.devPath,
               s.mountPath);
      return 1;
    }
    // Cleared names keep a device that is gone from being used: Mount skips its tries and Format
    // refuses while they are empty. diskName keeps its last value.
    s.devName[0] = s.devPath[0] = s.mountPath[0] = '\0';
    Pause(m_timing.probePauseMs, ownThread);
    DrvDebug(-1, "SDcard[%d] %d(retry:%d). SD found retry.\n", slot, 0, retry);
    // Checked after the pause, since a stop is what ends that pause early.
    if (ownThread && m_run.load() == 0) break;  // stopping
  }
  DrvDebug(0, "SDcard[%d] %d(retry:%d) - mmc:%s, dev:%s, mount:%s\n", slot, 0, kFindTries, s.devName, s.devPath,
           s.mountPath);
  return 0;
}

// --- mount and unmount ------------------------------------------------------------

int CSDcard::Mount(int slot) {
  if (!ValidSlot(slot, "Mount")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  Slot& s = m_slot;
  for (int retry = 0; retry < kMountTries; ++retry) {
    s.mountType = SD_MOUNT_NONE;
    // FindDevice sets these names under the same lock, so they cannot change during the loop; with
    // one of them empty the result is 0.
    if (s.devPath[0] == '\0' || s.mountPath[0] == '\0') {
      DrvDebug(-1, "SD[%d] is NULL. mount skip. retry:%d\n", slot, retry);
      continue;
    }
    struct statfs fs;
    // With nothing mounted, statfs still succeeds and describes the file system the directory
    // itself lies on, so the magic has to be checked as well as the result.
    int ret = bb::board::Statfs(s.mountPath, &fs);
    if (ret == 0 && FsType(fs) == kMsdosMagic) {
      s.mountType = SD_MOUNT_FAT;
      DrvDebug(0, "SD[%d] is FAT(%s:0x%lx). already sd is mount" "(%d).\n", slot, s.mountPath, FsType(fs), retry);
      return 1;
    }
    if (ret == 0 && FsType(fs) == kFuseMagic) {
      s.mountType = SD_MOUNT_EXFAT;
      DrvDebug(0, "SD[%d] is exFAT(%s:0x%lx). already sd is mount" "(%d).\n", slot, s.mountPath, FsType(fs), retry);
      return 1;
    }
    DrvDebug(0, "SD[%d] mount try(%d).(ret:%d, f_type:%lx). error:%d(%s)\n", slot, retry, ret,
             ret == 0 ? FsType(fs) : 0L, errno, std::strerror(errno));
    // Takes away whatever else may be mounted there before the new mount. The result is ignored,
    // as having nothing to unmount is the usual case.
    bb::board::Umount(s.mountPath);
    SyncCard();
    if (bb::board::Mount(s.devPath, s.mountPath, "vfat", 0, "") == 0) {
      SyncCard();
      s.mountType = SD_MOUNT_FAT;
      DrvDebug(0, "SD[%d] vfat mount ok(%d). (mount:%s -> %s)\n", slot, retry, s.devPath, s.mountPath);
      continue;  // the next try confirms it
    }
    // Kept now because the tool run and the sync below may overwrite errno; the failure log is to
    // show the vfat error.
    int err = errno;
    // "nonempty" lets FUSE mount over a directory that has files in it. The tool's result is not
    // used: the statfs after it decides whether the mount took.
    RunTool({"mount.exfat", "-o", "nonempty", s.devPath, s.mountPath});
    SyncCard();
    if (bb::board::Statfs(s.mountPath, &fs) == 0 && FsType(fs) == kFuseMagic) {
      s.mountType = SD_MOUNT_EXFAT;
      DrvDebug(0, "SD[%d] exfat mount ok(%d). (mount:%s -> %s)\n", slot, retry, s.devPath, s.mountPath);
      return 1;
    }
    DrvDebug(-1, "SD[%d] mount failed. retry:%d, error:%d(%s)\n", slot, retry, err, std::strerror(err));
  }
  return 0;
}

// Returns 1 early when no mount type is kept or when statfs shows neither FAT nor FUSE. Otherwise
// each of the 11 tries syncs, waits and unmounts, which with the default 100 ms is 1.1 s of pauses
// before giving up.
int CSDcard::Umount(int slot) {
  if (!ValidSlot(slot, "Umount")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  Slot& s = m_slot;
  RunTool({"ps"});  // who is still running, for the log
  DrvDebug(0, "SD[%d] umount - type:%d, path:%s\n", slot, s.mountType.load(), s.mountPath);
  if (s.mountType.load() == SD_MOUNT_NONE || s.mountPath[0] == '\0') {
    DrvDebug(-1, "SD[%d] is NULL. umount skip.\n", slot);
    return 1;
  }
  struct statfs fs;
  int ret = bb::board::Statfs(s.mountPath, &fs);
  if (ret != 0 || (FsType(fs) != kMsdosMagic && FsType(fs) != kFuseMagic)) {
    DrvDebug(0, "SD[%d] is Not FAT(%s - %d, %lx). umount skip.\n", slot, s.mountPath, ret, ret == 0 ? FsType(fs) : 0L);
    return 1;
  }
  DrvDebug(0, "SD[%d] is FAT(%s). umount try.\n", slot, s.mountPath);
  for (int i = 1; i <= kUmountTries; ++i) {
    SyncCard();
    // The wait gives processes that still have files open on the card time to let go.
    Pause(m_timing.umountPauseMs, false);
    if (bb::board::Umount(s.mountPath) == 0) {
      s.mountType = SD_MOUNT_NONE;
      DrvDebug(0, "SD[%d] is FAT(%s). umount ok(%d).\n", slot, s.mountPath, i);
      return 1;
    }
    // After the last try nobody retries, so the holders are not listed again. errno is logged
    // before fuser runs, which could change it.
    if (i < kUmountTries) {
      DrvDebug(-1, "umount retry[%d]. error:%d(%s)\n", i, errno, std::strerror(errno));
      DrvDebug(-1, "========================================================\n");
      RunTool({"fuser", "-m", s.mountPath});  // the holders of the mount, for the log
      DrvDebug(-1, "========================================================\n");
    }
  }
  s.mountType = SD_MOUNT_NONE;
  DrvDebug(-1, "Fail, umount" "(%d).\n", kUmountTries);
  return 0;
}

// Returns 1 whatever the unmount gave; a caller that needs the outcome calls Umount(0).
int CSDcard::Umount() {
  DrvDebug(0, "All sd umount.\n");
  Umount(0);
  return 1;
}

// Compares the mount table with the names FindDevice keeps. Both device and path have to match,
// and the first such line decides. Empty names match nothing, since a parsed field has at least
// one character.
int CSDcard::IsMount(int slot) {
  if (!ValidSlot(slot, "IsMount")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  const Slot& s = m_slot;
  std::vector<MountLine> mounts;
  if (!ReadMounts(&mounts)) {
    DrvDebug(-1, "SD[%d] IsMount - %s open error:%d(%s)\n", slot, "/proc/mounts", errno, std::strerror(errno));
    return 0;
  }
  for (const auto& m : mounts) {
    if (m.device != s.devPath || m.point != s.mountPath) continue;
    // Only the first four characters count, so below "fuse", "fuseblk" and "fuse.exfat" are all
    // taken as exFAT.
    if (m.type.compare(0, 4, "vfat") == 0) {
      DrvDebug(0, "SD[%d] IsMount - FAT mount : %s, %s, %s\n", slot, m.device.c_str(), m.point.c_str(), m.type.c_str());
      return 1;
    }
    if (m.type.compare(0, 4, "fuse") == 0) {
      DrvDebug(0, "SD[%d] IsMount - exFAT mount : %s, %s, %s\n", slot, m.device.c_str(), m.point.c_str(),
               m.type.c_str());
      return 1;
    }
    DrvDebug(0, "SD[%d] IsMount - Not FAT mount : %s, %s, %s\n", slot, m.device.c_str(), m.point.c_str(),
             m.type.c_str());
    return -1;
  }
  DrvDebug(0, "SD[%d] IsMount - no mount : %s, %s\n", slot, s.devPath, s.mountPath);
  return 0;
}

// --- classification ---------------------------------------------------------------

void CSDcard::SDMountCheck(int slot) {
  if (!ValidSlot(slot, "SDMountCheck")) return;
  Slot& s = m_slot;
  if (Mount(slot) == 0) {
    s.status = SD_STATUS_NEED_FORMAT;
    Event("[EVENT] SD%d NEED FORMAT", slot);
    return;
  }
  if (WriteProtectCheck(slot) > 0) {
    s.status = SD_STATUS_WRITE_PROTECT;
    Event("[EVENT] SD%d Write Protect ERROR", slot);
    return;
  }
  // Only 0 rejects the card; -1, an unreadable mount table, lets the checks go on.
  if (ReadOnlyCheck(slot) == 0) {
    s.status = SD_STATUS_NEED_FORMAT;
    Event("[EVENT] SD%d Read-Only ERROR", slot);
    return;
  }
  // Returns before DiskSize, so the kept sizes of an exFAT card are not updated here.
  if (s.mountType.load() == SD_MOUNT_EXFAT) {
    s.status = SD_STATUS_EXFAT;
    Event("[EVENT] SD%d EXFAT", slot);
    return;
  }
  // Has to come before ClusterSize, which just returns what DiskSize stored. A failed statfs
  // stores zeros and so ends as not supported.
  int size = DiskSize(slot);
  int cluster = ClusterSize(slot);
  // Size goes before clusters, because formatting cannot cure a small card: 7580 MB with 4 KB
  // clusters is not supported, while 30436 MB with 16 KB clusters needs a format.
  if (size < kMinSizeMB) {
    s.status = SD_STATUS_NOT_SUPPORT;
    Event("[EVENT] SD%d NOT SUPPORT", slot);
  } else if (cluster < kMinClusterKB) {
    s.status = SD_STATUS_NEED_FORMAT;
    Event("[EVENT] SD%d NEED FORMAT", slot);
  } else {
    Event("[EVENT] SD%d INSERT", slot);
  }
}

// Takes no card lock, as it reads kernel files and nothing of the slot. The first source that
// yields text decides, even when it shows no protection; one that cannot be opened or is empty
// passes the turn to the next.
int CSDcard::WriteProtectCheck(int slot) {
  if (!ValidSlot(slot, "WriteProtectCheck")) return 0;
  // The card's registers as the kernel shows them: an eMMC's ext_csd
  // first, then the CSD of an SD card.
  std::vector<std::string> ext = ExtCsdFiles();
  // Without an ext_csd file a pattern takes its place. Nothing expands the asterisk, so opening it
  // fails, the log shows what was looked for, and the loop moves on to the CSD.
  const std::string sources[] = {ext.empty() ? std::string(kExtCsdDir) + "/mmc*/ext_csd" : ext.front(), kCsdNode};
  int result = 0;
  std::string decided = "none";
  for (const auto& source : sources) {
    std::string line;
    if (!FirstLine(source, &line)) {
      DrvDebug(0, "SD%d Write Protect Path Open Error:%s\n", slot, source.c_str());
      continue;
    }
    DrvDebug(0, "SD%d Write Protect Path:%s\n", slot, source.c_str());
    if (line.empty()) {
      DrvDebug(0, "SD%d Write Protect Data Empty\n", slot);
      continue;
    }
    DrvDebug(0, "SD%d Write Protect Data(%d):%s\n", slot, static_cast<int>(line.size()), line.c_str());
    decided = source;
    if (line.size() >= 4) {
      // In the 32-digit CSD text the 4th digit from the end holds the
      // permanent and the temporary write-protect bits (its low two bits).
      char digit[2] = {line[line.size() - 4], '\0'};
      // A text ending in "2040" gives the digit 2, and 2 & 3 is not 0, so the card is protected;
      // one ending in "4040" gives 4, and 4 & 3 is 0. A character that is not a hex digit counts
      // as 0.
      unsigned value = std::isxdigit(static_cast<unsigned char>(digit[0])) ? std::strtoul(digit, nullptr, 16) : 0;
      if ((value & 0x3) != 0) {
        result = 1;
        DrvDebug(-1, "\n\nSD%d Write Protect(%s, %x)\n\n", slot, line.c_str(), value);
      }
    }
    break;
  }
  DrvDebug(0, "SD%d Write Protect Check. Result:%d(%s)\n", slot, result, decided.c_str());
  return result;
}

int CSDcard::ReadOnlyCheck(int slot) {
  // A wrong slot, like a device that is not in the table, counts as writable.
  if (!ValidSlot(slot, "ReadOnlyCheck")) return 1;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  std::vector<MountLine> mounts;
  if (!ReadMounts(&mounts)) {
    DrvDebug(0, "SD%d Read-Only Check. Result:%d(%s)\n", slot, -1, "no mount table");
    return -1;
  }
  int result = 1;
  std::string options;
  for (const auto& m : mounts) {
    if (m.device != m_slot.devPath) continue;
    options = m.options;
    // The kernel lists ro or rw first, so the start of the options is enough. Searching the whole
    // text for "ro" would also hit "errors=remount-ro" on a writable FAT mount.
    if (options == "ro" || options.compare(0, 3, "ro,") == 0) {
      DrvDebug(-1, "SD%d Read-Only detected(%s)\n", slot, options.c_str());
      result = 0;
    }
    break;
  }
  DrvDebug(0, "SD%d Read-Only Check. Result:%d(%s)\n", slot, result, options.c_str());
  return result;
}

// --- sizes ------------------------------------------------------------------------

int CSDcard::DiskSize(int slot) {
  if (!ValidSlot(slot, "DiskSize")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  Slot& s = m_slot;
  int64_t size = 0, cluster = 0, free = 0;
  struct statfs fs;
  if (bb::board::Statfs(s.mountPath, &fs) == 0) {
    if (m_debugLevel >= 3) {
      DrvDebug(3, "f_type    - %lx\n", FsType(fs));
      DrvDebug(3, "f_bsize   - %ld\n", static_cast<long>(fs.f_bsize));
      DrvDebug(3, "f_blocks  - %llu\n", static_cast<unsigned long long>(fs.f_blocks));
      DrvDebug(3, "f_bfree   - %llu\n", static_cast<unsigned long long>(fs.f_bfree));
      DrvDebug(3, "f_bavail  - %llu\n", static_cast<unsigned long long>(fs.f_bavail));
      DrvDebug(3, "f_files   - %llu\n", static_cast<unsigned long long>(fs.f_files));
      DrvDebug(3, "f_ffree   - %llu\n", static_cast<unsigned long long>(fs.f_ffree));
      DrvDebug(3, "f_namelen - %d\n", static_cast<int>(fs.f_namelen));
    }
    // In bytes first: a file system with blocks below 1 KB still has its
    // size.
    int64_t bsize = fs.f_bsize > 0 ? static_cast<int64_t>(fs.f_bsize) : 0;
    cluster = bsize / 1024;
    if (fs.f_blocks != 0) {
      // Multiplying before dividing keeps small blocks from being lost: 2097152 blocks of 512
      // bytes give 1024 MB, although the cluster size in whole KB is 0. f_bavail leaves out blocks
      // reserved for root.
      size = static_cast<int64_t>(fs.f_blocks) * bsize / (1024 * 1024);
      free = static_cast<int64_t>(fs.f_bavail) * bsize / (1024 * 1024);
    }
  } else {
    DrvDebug(-1, "SD[%d] DiskSize. %s statfs error:%d(%s)\n", slot, s.mountPath, errno, std::strerror(errno));
  }
  // The slot keeps 32-bit values, so a larger result is held at INT32_MAX instead of wrapping.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
  s.sizeMB = clamp(size);
  s.clusterKB = clamp(cluster);
  s.freeMB = clamp(free);
  DrvDebug(0, "SD[%d] DiskSize:%d MBytes, FreeSize:%d MBytes, Cluster:%d KBytes\n", slot, s.sizeMB.load(),
           s.freeMB.load(), s.clusterKB.load());
  return s.sizeMB.load();
}

// Works on the values of the last DiskSize: 7500 MB free of 30000 MB gives 25, with fractions cut
// off.
int CSDcard::DiskUsedSize(int slot) {
  if (!ValidSlot(slot, "DiskUsedSize")) return 0;
  int64_t size = m_slot.sizeMB.load(), free = m_slot.freeMB.load();
  // Size and free space are loaded separately, so a DiskSize in between can leave a pair that does
  // not fit; a free space above the size gives 0, not more than 100.
  if (size <= 0 || free > size || free < 0) return 0;
  return static_cast<int>(free * 100 / size);
}

int CSDcard::ClusterSize(int slot) {
  if (!ValidSlot(slot, "ClusterSize")) return 0;
  DrvDebug(0, "SD[%d] Cluster size:%d KBytes\n", slot, m_slot.clusterKB.load());
  return m_slot.clusterKB.load();
}

// Copies the kept values without touching the card. info is left as it was when the result is 0.
int CSDcard::GetDiskSize(int slot, SD_INFO* info) {
  if (info == nullptr || !ValidSlot(slot, "GetDiskSize")) return 0;
  info->size = m_slot.sizeMB.load();
  info->clusterSize = m_slot.clusterKB.load();
  info->freeSize = m_slot.freeMB.load();
  return 1;
}

// --- format -----------------------------------------------------------------------

int CSDcard::Format(int slot) {
  if (!ValidSlot(slot, "Format")) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  Slot& s = m_slot;
  if (s.mountPath[0] == '\0' || s.devPath[0] == '\0') {
    DrvDebug(0, "SD[%d] Format Error. Invalid status:%d,%s. ret:%d\n", slot, s.mountType.load(), s.mountPath, 0);
    return 0;
  }
  // A file system that is still mounted is never formatted.
  if (Umount(slot) == 0 || MountedAt(s.mountPath)) {
    DrvDebug(-1, "SD[%d] Format Error. %s is still mounted. ret:%d\n", slot, s.mountPath, 0);
    return 0;
  }
  // -I allows a whole disk without partitions as the target, which FindDevice can choose; -n sets
  // the label, -F32 forces FAT32.
  std::vector<std::string> mkfs = {"mkfs.fat", "-I", "-v", "-n", m_label, "-s64", "-F32", s.devPath};
  DrvDebug(0, "SD[%d] Format:%s\n", slot, Joined(mkfs).c_str());
  int rc = RunTool(mkfs);
  bool formatted = rc == 0;
  DrvDebug(0, "SD[%d] Format Done\n", slot);
  if (!formatted) DrvDebug(-1, "SD[%d] Format Error. mkfs.fat ended with %d\n", slot, rc);

  SyncCard();
  Pause(m_timing.formatSettleMs, false);
  // Tried even after a failed format, so that a card that is still readable comes back into use.
  int mounted = Mount(slot);
  // In all other cases the status from before the format stays.
  if (formatted && mounted == 1 && s.mountType.load() == SD_MOUNT_FAT) s.status = SD_STATUS_READY;
  DrvDebug(0, "SD[%d] Format Mount:%d, SDStatus:%d\n", slot, mounted, s.status.load());

  // The partition table of a card that was not formatted is left as it is.
  if (formatted) FixPartitionType(s);
  return formatted && mounted == 1 ? 1 : 0;
}

// mkfs.fat writes inside the partition and leaves the disk's partition table alone, so a card that
// was exFAT would keep its old type byte. This sets the byte to FAT32 LBA. Problems are only
// logged and do not change the result of Format.
void CSDcard::FixPartitionType(Slot& s) {
  DrvDebug(0, "FAT32 info update start\n");
  // diskName has at most 63 characters, so "/dev/" and the name need 69 bytes and "p1" adds two:
  // neither text can be cut.
  char disk[80], part[96];
  std::snprintf(disk, sizeof disk, "/dev/%s", s.diskName);
  std::snprintf(part, sizeof part, "%sp1", disk);
  // Runs once; the loop lets each break skip to the closing log line.
  do {
    // Without a first partition the file system starts at sector 0, and byte 450 belongs to its
    // boot sector, so nothing may be written there.
    if (!Exists(part)) {
      DrvDebug(-1, "MMCBLOCK(%s) file is not exist. No Partition Info.  Error:%d(%s)\n", part, errno,
               std::strerror(errno));
      break;
    }
    int fd = ::open(bb::board::Path(disk).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      DrvDebug(-1, "MMCBLOCK(%s) Open Error:%d(%s)\n", disk, errno, std::strerror(errno));
      break;
    }
    unsigned char mbr[512];
    // The whole sector is read and later written back, so every byte but the type stays as it was.
    // A short read counts as an error, because writing back a partly filled buffer would damage
    // the table.
    if (::pread(fd, mbr, sizeof mbr, 0) != static_cast<ssize_t>(sizeof mbr)) {
      DrvDebug(-1, "MMCBLOCK(%s) Read Error:%d(%s)\n", disk, errno, std::strerror(errno));
      ::close(fd);
      break;
    }
    if (mbr[kPartitionTypeOffset] == kFat32LbaType) {
      DrvDebug(-1, "MMCBLOCK(%s) Already info OK. %02X\n", disk, mbr[kPartitionTypeOffset]);
      ::close(fd);
      break;
    }
    mbr[kPartitionTypeOffset] = kFat32LbaType;
    if (::pwrite(fd, mbr, sizeof mbr, 0) != static_cast<ssize_t>(sizeof mbr)) {
      DrvDebug(-1, "MMCBLOCK(%s) Write Error:%d(%s)\n", disk, errno, std::strerror(errno));
      ::close(fd);
      break;
    }
    ::fsync(fd);
    unsigned char check[512];
    if (::pread(fd, check, sizeof check, 0) != static_cast<ssize_t>(sizeof check)) {
      DrvDebug(-1, "MMCBLOCK(%s) Verify Read Error:%d(%s)\n", disk, errno, std::strerror(errno));
      ::close(fd);
      break;
    }
    bool ok = check[kPartitionTypeOffset] == kFat32LbaType;
    DrvDebug(-1, "MMCBLOCK(%s) Verify %s. %02X\n", disk, ok ? "OK" : "ERROR", check[kPartitionTypeOffset]);
    ::close(fd);
  } while (false);
  DrvDebug(0, "FAT32 info update end\n");
}
