// The card in slot 0: insertion, removal and the kernel's uevents.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/layout.h"
#include "sim/sim_board.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

// Reads, raises and stores the uevent counter. The caller must hold the board lock, or two
// processes could hand out the same number. With no number stored yet, atoi gives 0 and the first
// event gets 1.
int NextSeqnum(const std::string& root) {
  auto kv = st::LoadKeyValues(st::SimDir(root) + "/uevent");
  int seq = std::atoi(kv["seqnum"].c_str()) + 1;
  kv["seqnum"] = std::to_string(seq);
  st::SaveKeyValues(st::SimDir(root) + "/uevent", kv);
  return seq;
}

std::vector<std::string> DiskVars() { return {"MAJOR=179", "MINOR=0", "DEVNAME=mmcblk0", "DEVTYPE=disk"}; }
std::vector<std::string> PartVars() {
  return {"MAJOR=179", "MINOR=1", "DEVNAME=mmcblk0p1", "DEVTYPE=partition", "PARTN=1"};
}

}  // namespace

// Builds one datagram in the kernel's layout: "add@DEVPATH", then KEY=value strings, each ended by
// a zero byte. The lock covers just the sequence number; InsertCard and RemoveCard leave their own
// locked block before they call this.
int Board::SendUevent(const std::string& action, const std::string& devpath, const std::vector<std::string>& vars) {
  int seq;
  {
    st::BoardLock lock(root_);
    seq = NextSeqnum(root_);
  }
  std::string msg = action + "@" + devpath;
  msg.push_back('\0');
  auto add = [&](const std::string& v) {
    msg += v;
    msg.push_back('\0');
  };
  add("ACTION=" + action);
  add("DEVPATH=" + devpath);
  add("SUBSYSTEM=block");
  for (const auto& v : vars) add(v);
  add("SEQNUM=" + std::to_string(seq));

  std::string path = root_ + "/run/uevent.sock";
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size, and the path must fit with its terminating zero, which the memcpy
  // below copies along. A deeply nested board root can exceed it.
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ssize_t n = ::sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  // close may change errno, so the value from sendto is kept for the caller.
  int saved = errno;
  ::close(fd);
  errno = saved;
  return n == static_cast<ssize_t>(msg.size()) ? 0 : -1;
}

// The new state and nodes are written before the events go out, so a program that reacts to an
// event finds the card already there. The results of the sends are ignored: inserting succeeds
// even if nobody listens.
int Board::InsertCard(const CardSetup& setup) {
  CardState card;
  {
    st::BoardLock lock(root_);
    card = st::LoadCard(root_);
    card.present = true;
    card.fs = setup.fs;
    card.sizeMB = setup.sizeMB;
    card.clusterKB = setup.clusterKB;
    card.freeMB = setup.freeMB;
    card.writeProtected = setup.writeProtected;
    card.readOnly = setup.readOnly;
    card.partitioned = setup.partitioned;
    card.blockDevice = setup.blockDevice;
    card.busy = false;
    if (st::SaveCard(root_, card) != 0) return -1;
    WriteCardNodes(root_, card);
  }
  // A card reader announces the disk, then its partition; a card whose
  // block device does not come up announces nothing.
  if (!card.blockDevice) return 0;
  SendUevent("add", kDiskDevpath, DiskVars());
  if (card.partitioned) SendUevent("add", std::string(kDiskDevpath) + "/mmcblk0p1", PartVars());
  return 0;
}

// An already empty slot is a success and sends no events. Only present and busy are changed, so
// the loaded card still tells which events its removal needs.
int Board::RemoveCard() {
  CardState card;
  {
    st::BoardLock lock(root_);
    card = st::LoadCard(root_);
    if (!card.present) return 0;
    card.present = false;
    card.busy = false;
    if (st::SaveCard(root_, card) != 0) return -1;
    WriteCardNodes(root_, card);
    // A mount of the removed card stays in the table until it is unmounted,
    // but its files are gone and nothing can be written there.
    bool mounted = false;
    for (const auto& m : st::LoadMounts(root_)) mounted |= m.target == "/mnt/mmc";
    if (mounted) st::ShowCardGone(root_);
    else st::ShowCard(root_, false);
  }
  if (!card.blockDevice) return 0;
  // The reverse of insertion: the partition goes before the disk that holds it.
  if (card.partitioned) SendUevent("remove", std::string(kDiskDevpath) + "/mmcblk0p1", PartVars());
  SendUevent("remove", kDiskDevpath, DiskVars());
  return 0;
}

int Board::SetCardBusy(bool busy) {
  st::BoardLock lock(root_);
  CardState card = st::LoadCard(root_);
  card.busy = busy;
  return st::SaveCard(root_, card);
}

int Board::MountCard() {
  st::BoardLock lock(root_);
  CardState card = st::LoadCard(root_);
  // A card without a filesystem cannot be mounted any more than an empty slot can; both give
  // ENOMEDIUM.
  if (!card.present || card.fs == "none") {
    errno = ENOMEDIUM;
    return -1;
  }
  auto mounts = st::LoadMounts(root_);
  for (const auto& m : mounts) {
    if (m.target == "/mnt/mmc") {
      errno = EBUSY;
      return -1;
    }
  }
  std::string dev = card.partitioned ? "/dev/mmcblk0p1" : "/dev/mmcblk0";
  // An exfat card is listed as "fuseblk", any other as "vfat". Either the write-protect or the
  // read-only flag is enough to make the mount "ro".
  mounts.push_back({dev, "/mnt/mmc", card.fs == "exfat" ? "fuseblk" : "vfat",
                    card.readOnly || card.writeProtected ? "ro" : "rw"});
  if (st::SaveMounts(root_, mounts) != 0) return -1;
  return st::ShowCard(root_, true);
}

// Does not look at the card, so the mount of a card already pulled out can still be cleared. With
// nothing mounted it rewrites the same table.
int Board::UnmountCard() {
  st::BoardLock lock(root_);
  auto mounts = st::LoadMounts(root_);
  std::vector<MountEntry> kept;
  for (const auto& m : mounts) {
    if (m.target != "/mnt/mmc") kept.push_back(m);
  }
  if (st::SaveMounts(root_, kept) != 0) return -1;
  return st::ShowCard(root_, false);
}

}  // namespace bb::sim
