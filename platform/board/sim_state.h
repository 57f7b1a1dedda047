// State of a simulated board kept in its root, shared by the simulated back
// end of the seam (inside the board's programs), the board's stand-in tools
// and the test harness. Every function takes the root explicitly, so one
// harness process can drive several boards.
//
// Files below <root>/sim:
//   board       key=value settings of the board (power_gpio=363)
//   card        key=value state of the SD card (see CardState)
//   card.d/     the card's contents; /mnt/mmc shows them while mounted
//   mnt-mmc/    the empty mount point /mnt/mmc shows otherwise
//   i2c/i2c-<bus>/<aa>.reg, <aa>.model   register files of the I2C chips
//   journal     one line per tool run, mount, umount, clock set, I2C write,
//               format, power event and serial-line open: "<kind> <text>"
//   nodes.log   one line per node written through the seam: "<path> <text>"
//   mixer       name=value lines kept by the amixer stand-in
//   ap          the access point that control_ap runs (iwgetid names it)
//   uevent      the last uevent sequence number
//   gps.in      the GPS line's input (boardsim gps send)
//   <tty>.tx    what the programs wrote to a serial line (ttyS4.tx: GPS)
//   lock        taken for read-modify-write sequences
// and <root>/proc/mounts, the board's mount table.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bb::board::sim {

// <root>/sim
std::string SimDir(const std::string& root);

// Strips the root from a host path below it ("<root>/dev/x" -> "/dev/x");
// other paths are returned unchanged.
std::string Unmap(const std::string& root, const std::string& hostPath);

// Writes a file by way of a temporary file and a rename, so a reader sees
// the old or the new text, never a part. Returns 0 or -1 (errno set).
int WriteFileAtomic(const std::string& path, const std::string& text);
// Reads a whole (small) file. Returns false when it cannot be read.
bool ReadFile(const std::string& path, std::string* text);

// Appends one line to the board's journal (one write, so lines of several
// processes never mix).
void Journal(const std::string& root, const std::string& kind, const std::string& text);
// Appends one line to the node trace.
void TraceNode(const std::string& root, const std::string& devicePath, const std::string& text);

// key=value files.
std::map<std::string, std::string> LoadKeyValues(const std::string& path);
int SaveKeyValues(const std::string& path, const std::map<std::string, std::string>& values);

// Serialises read-modify-write sequences on the board's state between
// processes (flock on <root>/sim/lock).
class BoardLock {
 public:
  explicit BoardLock(const std::string& root);
  ~BoardLock();
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

 private:
  int fd_;
};

// The SD card in slot 0.
struct CardState {
  bool present = false;
  std::string fs = "vfat";     // vfat, exfat or none
  int64_t sizeMB = 32768;
  int clusterKB = 32;
  int64_t freeMB = -1;         // -1: size less what the card's files use
  std::string label;
  bool writeProtected = false; // the card's switch (shown in its csd)
  bool readOnly = false;       // the kernel mounts it read-only
  bool busy = false;           // unmount refused with EBUSY
  bool partitioned = true;     // false: a file system on the whole disk
  bool blockDevice = true;     // false: the slot sees the card, but no block
                               // device appears for it (a faulty card)
};
CardState LoadCard(const std::string& root);
int SaveCard(const std::string& root, const CardState& card);
// Bytes the card's files take, counted in whole clusters.
int64_t CardUsedBytes(const std::string& root, int clusterKB);
// Points /mnt/mmc at the card's contents (visible) or at the empty mount
// point.
int ShowCard(const std::string& root, bool visible);
// A mount whose card was pulled: /mnt/mmc names a plain file, so that, as
// on a device, nothing can be read or created below it until it is
// unmounted.
int ShowCardGone(const std::string& root);

// The board's mount table (<root>/proc/mounts).
struct MountEntry {
  std::string source, target, type, options;
};
std::vector<MountEntry> LoadMounts(const std::string& root);
int SaveMounts(const std::string& root, const std::vector<MountEntry>& mounts);

// A power cut or reset of the board: every program of this board (every
// process whose BB_SIM_ROOT names it) is killed with SIGKILL, the mounts are
// dropped and the journal gets "power <reason>". The calling process is
// spared when spareSelf is set; otherwise it is killed last when it is a
// program of this board. Never signals a process of another board or of
// the host. Returns the number of processes killed.
int PowerCycle(const std::string& root, const std::string& reason, bool spareSelf);

// The pids of the programs of this board (spare: a pid left out).
std::vector<int> BoardProcesses(const std::string& root, int spare);

}  // namespace bb::board::sim
