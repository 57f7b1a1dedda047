// Simulated back end: mount, umount and statfs act on the board's card
// model. The card in slot 0 is the only thing that can be mounted, at
// /mnt/mmc; the board's mount table is its /proc/mounts.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/board_sim_internal.h"
#include "board/sim_flash.h"
#include "board/sim_state.h"

namespace bb::board {

namespace {

// Mounts, unmounts and measures the board's card by working on a mount table and a card state
// instead of the kernel's mounts. Mount and Umount hold the board lock from their first check
// until the table is saved, so what they checked still holds when they write. A refusal is
// journaled and returned as -1 with errno set. Statfs takes the lock only to copy table and card,
// works out its figures from the copies, and passes other paths on to the host's statfs.
constexpr const char* kCardMountPoint = "/mnt/mmc";
constexpr long kMsdosMagic = 0x4D44;
constexpr long kFuseMagic = 0x65735546;

// The whole disk and its first partition both count as the card, so a mount under one name also
// blocks the other.
bool IsCardDevice(const std::string& dev) { return dev == "/dev/mmcblk0p1" || dev == "/dev/mmcblk0"; }

bool Exists(const std::string& devicePath) {
  struct stat st;
  return ::stat(Path(devicePath).c_str(), &st) == 0;
}

// The first word of what becomes the journal's tag and the rest its text: "umount /mnt/mmc" with
// EBUSY is filed under umount as "/mnt/mmc failed: " and the error's text. errno is set last
// because the journal call may change it.
int Fail(const std::string& what, int err) {
  sim::Journal(Root(), what.substr(0, what.find(' ')), what.substr(what.find(' ') + 1) + " failed: " + std::strerror(err));
  errno = err;
  return -1;
}

}  // namespace

int Mount(const std::string& source, const std::string& target, const std::string& fsType,
          unsigned long flags, const std::string& data) {
  std::string what = "mount " + source + " " + target + " " + fsType;
  sim::BoardLock lock(Root());
  if (!Exists(source) || !Exists(target)) return Fail(what, ENOENT);
  if (!IsCardDevice(source)) return Fail(what, ENOTBLK);
  if (target != kCardMountPoint) return Fail(what, EINVAL);
  sim::CardState card = sim::LoadCard(Root());
  if (!card.present) return Fail(what, ENOMEDIUM);
  std::vector<sim::MountEntry> mounts = sim::LoadMounts(Root());
  for (const auto& m : mounts) {
    if (m.target == target || IsCardDevice(m.source)) return Fail(what, EBUSY);
  }
  bool fits = (card.fs == "vfat" && (fsType == "vfat" || fsType == "msdos")) ||
              (card.fs == "exfat" && (fsType == "fuseblk" || fsType == "exfat"));
  if (!fits) return Fail(what, EINVAL);
  // The conditional binds looser than ||, so one of the three conditions is enough for "ro". A
  // write-protected card mounted with MS_NOSUID and the data "utf8" ends up as "ro,nosuid,utf8".
  std::string opts = (flags & MS_RDONLY) || card.readOnly || card.writeProtected ? "ro" : "rw";
  if (flags & MS_NOSUID) opts += ",nosuid";
  if (flags & MS_NODEV) opts += ",nodev";
  if (flags & MS_NOEXEC) opts += ",noexec";
  if (!data.empty()) opts += "," + data;
  // An exfat card is listed as fuseblk whichever of its two names was asked for; Statfs picks the
  // magic number by this type.
  mounts.push_back({source, target, card.fs == "exfat" ? "fuseblk" : fsType, opts});
  if (sim::SaveMounts(Root(), mounts) != 0 || sim::ShowCard(Root(), true) != 0) return Fail(what, EIO);
  sim::Journal(Root(), "mount", source + " " + target + " " + mounts.back().type + " " + opts);
  return 0;
}

int Umount(const std::string& target) {
  std::string what = "umount " + target;
  sim::BoardLock lock(Root());
  std::vector<sim::MountEntry> mounts = sim::LoadMounts(Root());
  for (size_t i = 0; i < mounts.size(); ++i) {
    // The argument may name the mount point or the mounted device.
    if (mounts[i].target != target && mounts[i].source != target) continue;
    if (sim::LoadCard(Root()).busy) return Fail(what, EBUSY);
    // Copied because the erase below destroys the entry, and the journal still needs its mount
    // point.
    std::string point = mounts[i].target;
    mounts.erase(mounts.begin() + static_cast<long>(i));
    if (sim::SaveMounts(Root(), mounts) != 0) return Fail(what, EIO);
    if (point == kCardMountPoint) sim::ShowCard(Root(), false);
    sim::Journal(Root(), "umount", point);
    return 0;
  }
  return Fail(what, EINVAL);
}

namespace {

// /mnt/userdata answers the capacity the board gives it, not the host's.
bool UserdataStatfs(const std::string& devicePath, struct statfs* out) {
  const std::string dir = sim::kUserdataDir;
  std::string path = detail::Lexical(devicePath);
  // The slash in the comparison keeps out siblings whose names merely begin with the folder's
  // name.
  if (path != dir && path.compare(0, dir.size() + 1, dir + "/") != 0) return false;
  // The host's answer supplies the fields that are not replaced below, such as the type.
  if (::statfs(Path(devicePath).c_str(), out) != 0) return false;
  constexpr int64_t kBlock = 4096;
  sim::UserdataSpace space = sim::LoadUserdataSpace(Root());
  int64_t size = space.sizeMB * 1024 * 1024;
  // A negative freeMB means that no free space is prescribed, so it follows from the files stored
  // there. The result is then held between 0 and the size.
  int64_t avail = space.freeMB >= 0 ? space.freeMB * 1024 * 1024 : size - sim::UserdataUsedBytes(Root());
  if (avail < 0) avail = 0;
  if (avail > size) avail = size;
  out->f_bsize = kBlock;
  out->f_frsize = kBlock;
  out->f_blocks = static_cast<fsblkcnt_t>(size / kBlock);
  out->f_bfree = static_cast<fsblkcnt_t>(avail / kBlock);
  out->f_bavail = out->f_bfree;
  return true;
}

}  // namespace

int Statfs(const std::string& devicePath, struct statfs* out) {
  std::memset(out, 0, sizeof *out);
  if (UserdataStatfs(devicePath, out)) return 0;
  sim::CardState card;
  const sim::MountEntry* mounted = nullptr;
  // Declared outside the locked block because mounted points into it afterwards.
  std::vector<sim::MountEntry> mounts;
  {
    sim::BoardLock lock(Root());
    mounts = sim::LoadMounts(Root());
    card = sim::LoadCard(Root());
  }
  for (const auto& m : mounts) {
    // The loop does not stop at a match, so the last fitting entry of the table counts.
    if (devicePath == m.target || devicePath.compare(0, m.target.size() + 1, m.target + "/") == 0) {
      mounted = &m;
    }
  }
  if (mounted == nullptr || !card.present) return ::statfs(Path(devicePath).c_str(), out);
  // A card without a cluster size is reported with 32 KB clusters: 1024 MB then give 32768 blocks.
  int64_t cluster = int64_t{card.clusterKB > 0 ? card.clusterKB : 32} * 1024;
  int64_t size = card.sizeMB * 1024 * 1024;
  int64_t avail = card.freeMB >= 0 ? card.freeMB * 1024 * 1024 : size - sim::CardUsedBytes(Root(), card.clusterKB);
  if (avail < 0) avail = 0;
  if (avail > size) avail = size;
  out->f_type = mounted->type == "fuseblk" ? kFuseMagic : kMsdosMagic;
  out->f_bsize = cluster;
  out->f_frsize = cluster;
  out->f_blocks = static_cast<fsblkcnt_t>(size / cluster);
  out->f_bfree = static_cast<fsblkcnt_t>(avail / cluster);
  out->f_bavail = out->f_bfree;
  out->f_namelen = 255;
  return 0;
}

}  // namespace bb::board
