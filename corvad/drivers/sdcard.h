// The SD card driver: finds the card's block device, mounts it at
// /mnt/mmc (FAT through the kernel, exFAT through its FUSE mount tool),
// checks that it can take recordings (write protection, read-only mount,
// exFAT, capacity, cluster size), keeps its sizes, formats it, and reports
// to the application state machine. Its thread listens to the kernel's
// block-device uevents to see the card come and go.
//
// This edition has one slot, slot 0; the names of a second slot follow the
// same rules (mmcblk1, /mnt/mmc1) but no operation accepts it.
//
// The driver thread writes the status, names, mount type and sizes; the
// application calls Format, WriteProtectCheck, DiskUsedSize, SetSDStatus
// and the getters from its own threads. Status, mount type and sizes are
// single words; the card operations that touch the names and the mount
// (find, mount, unmount, format, sizes) take the card lock, so an insert
// event that arrives during a format is handled after it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/driver_base.h"
#include "records/sdcard.h"

// Statuses of a slot.
constexpr int SD_STATUS_UNKNOWN = -1;      // not yet detected, or no such slot
constexpr int SD_STATUS_NO_CARD = 0;
constexpr int SD_STATUS_READY = 1;         // mounted and accepted
constexpr int SD_STATUS_ERROR = 2;         // the slot has a card but no block device
constexpr int SD_STATUS_NOT_SUPPORT = 4;   // below 9216 MB
constexpr int SD_STATUS_NEED_FORMAT = 5;   // mount failed, read-only, or clusters below 32 KB
constexpr int SD_STATUS_EXFAT = 7;
constexpr int SD_STATUS_WRITE_PROTECT = 8;

// Mount types.
constexpr uint8_t SD_MOUNT_NONE = 0;
constexpr uint8_t SD_MOUNT_FAT = 1;
constexpr uint8_t SD_MOUNT_EXFAT = 2;

class CSDcard : public CThreadDriver {
 public:
  // Pauses of the card's slow steps; the device keeps the defaults, tests
  // shorten them.
  struct Timing {
    int probePauseMs = 500;    // between two looks for the block device
    int umountPauseMs = 100;   // before each unmount try
    int formatSettleMs = 1000; // between the format and the remount
  };

  // label: the volume label a format gives the card (the model name).
  CSDcard(int id, const char* name, const char* label);
  CSDcard(int id, const char* name, const char* label, const Timing& timing);
  ~CSDcard() override;

  void Init() override;

  bool SDReady(int slot);
  int GetSDStatus(int slot);
  void SetSDStatus(int slot, int status);
  // The slot's device path ("/dev/mmcblk0p1") and mount path ("/mnt/mmc");
  // null for a slot that does not exist.
  char* GetSDDevName(int slot);
  char* GetSDMountPathName(int slot);

  // 1 when the slot's card-detect reports a card.
  int SDInsertCheck(int slot);
  // 1 when the block device was found (names set), 0 after five tries.
  int FindDevice(int slot);
  // 1 mounted (FAT or exFAT), 0 after 20 failed tries.
  int Mount(int slot);
  // 1 unmounted or nothing to unmount, 0 when the unmount failed 11 times.
  int Umount(int slot);
  int Umount();
  // Mounts and classifies the card (sets the status).
  void SDMountCheck(int slot);
  // 1 write-protected, 0 not (also when no register can be read).
  int WriteProtectCheck(int slot);
  // 1 writable, 0 mounted read-only, -1 the mount table cannot be read.
  int ReadOnlyCheck(int slot);
  // 1 mounted as FAT or exFAT, -1 mounted with another type, 0 not mounted.
  int IsMount(int slot);
  // Size in MB; also keeps size, cluster size and free space.
  int DiskSize(int slot);
  // Free space in percent of the size (0 for a size of 0).
  int DiskUsedSize(int slot);
  int ClusterSize(int slot);
  int GetDiskSize(int slot, SD_INFO* info);
  // Formats the card as FAT32 with 32 KB clusters and remounts it. 1 only
  // when the card was formatted and mounted again; 0 when the slot does
  // not exist or has no card, the unmount failed (nothing is formatted
  // then), the format tool failed, or the remount failed.
  int Format(int slot);
  // Logs and posts the current status report.
  void Notification();
  int Reinsert();
  int RePower(int slot);

 protected:
  void Thread() override;

 private:
  struct Slot {
    char devName[64] = {};    // "mmcblk0p1", or "mmcblk0" for a card without partitions
    char devPath[64] = {};    // "/dev/<devName>"
    char mountPath[64] = {};  // "/mnt/mmc"; empty while no device is known
    char diskName[64] = {};   // "mmcblk0"
    std::atomic<uint8_t> mountType{SD_MOUNT_NONE};
    std::atomic<int32_t> status{SD_STATUS_UNKNOWN};
    std::atomic<int32_t> sizeMB{0};
    std::atomic<int32_t> clusterKB{0};
    std::atomic<int32_t> freeMB{0};
  };

  bool ValidSlot(int slot, const char* what);
  void StartupDetection();
  void EventLoop(int fd);
  void HandleUevent(const char* text, ssize_t len);
  void OnInsert(const char* text, ssize_t len, int index);
  void OnRemove(const char* text, ssize_t len, int index);
  // A pause on the driver's own thread ends early when the driver stops.
  void Pause(int ms, bool ownThread);
  // Writes out what is cached for the card's file system.
  void SyncCard();
  int RunTool(const std::vector<std::string>& argv);
  // The card's mount path has a mount in the board's mount table.
  bool MountedAt(const std::string& mountPath);
  void FixPartitionType(Slot& s);
  void Event(const char* fmt, int slot);
  void Post(int id, int param);
  void PostStatus(const SDCARD_MASSAGE& status);

  Slot m_slot;
  char m_label[128] = {};
  const Timing m_timing;
  std::atomic<int> m_socketFd{-1};
  std::recursive_mutex m_cardLock;
};

// The registry's creator (drivers.def).
std::shared_ptr<CDriverBase> CreateSDcardDriver();
