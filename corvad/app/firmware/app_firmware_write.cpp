// The accepted image written to the NAND flash: each partition copied by
// the board's dd (an argument list, no shell) in fixed blocks, the boot
// areas through the NAND driver's requests; then the board reboots or, for a
// "_keep" image, powers off.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/firmware/app_firmware.h"
#include "app/ipc/app_message.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "settings/settings.h"

namespace {

constexpr int kWavUpgradeFail = 41;
constexpr int kNotiDoneUpgradeMode = 24;
constexpr int kNotiDone = 22;
constexpr int kLedKeepDone = 2;
// Only the transfer unit: skip and count are given in bytes through iflag, so offsets and sizes
// need not be multiples of it.
constexpr const char* kCopyBlock = "1048576";

// One row per writable partition code. With bootArea set the bytes go through write_boot0_uboot
// and device only appears in the log; otherwise device is what dd writes to.
struct Target {
  int code;
  const char* name;    // logged as it is
  const char* device;
  bool bootArea;
};
constexpr Target kTargets[] = {
    {FW_PART_BOOT0, "BOOT0\n", "/dev/nanda", true}, {FW_PART_ENV, "ENV\n", "/dev/nandb", false},
    {FW_PART_LOGO, "LOGO\n", "/dev/nanda", false},  {FW_PART_UBOOT, "UBOOT\n", "/dev/nanda", true},
    {FW_PART_BOOT, "BOOT\n", "/dev/nandc", false},  {FW_PART_ROOTFS, "ROOTFS\n", "/dev/nandd", false},
};

// Bytes offset to offset + size - 1 of the image to the start of the
// device, in place: notrunc keeps a file standing for a device whole, fsync
// has the bytes on the flash before dd reports them written.
int BlockCopy(const char* path, const char* device, int offset, int size) {
  // For offset 96 and size 5000 this gives skip=96 and count=5000, so dd copies bytes 96 to 5095
  // and nothing of the next partition.
  std::vector<std::string> argv = {"dd",
                                   std::string("if=") + path,
                                   std::string("of=") + device,
                                   std::string("bs=") + kCopyBlock,
                                   "skip=" + std::to_string(offset),
                                   "count=" + std::to_string(size),
                                   "iflag=skip_bytes,count_bytes",
                                   "conv=notrunc,fsync"};
  // The joined text is for the log alone; Run gets the separate arguments, so a space in path
  // cannot split one.
  std::string cmd;
  for (const std::string& a : argv) cmd += (cmd.empty() ? "" : " ") + a;
  FWDebug(0, "cmd : %s\n", cmd.c_str());
  int rc = bb::board::Run(argv);
  if (rc != 0) FWDebug(-1, "FWUpgradeMtd %s: dd failed (%d)\n", device, rc);
  return rc == 0 ? 1 : 0;
}

// Never returns: the request is repeated after each wait, so one that has no effect is simply made
// again.
void RealFinalStep(int keep) {
  for (;;) {
    if (keep != 0) {
      DeviceDrvPowerOff();
    } else {
      DeviceDrvSystemReboot(1);
    }
    AppPowerWait(1000);
    FWDebug(0, "Reboot\n");
  }
}

// Null selects RealFinalStep.
std::atomic<void (*)(int)> g_finalStep{nullptr};

}  // namespace

// Reads the whole area into memory before the first byte is written, so a read error leaves the
// boot area untouched.
int write_boot0_uboot(int type, const char* device, const char* path, int offset, int size) {
  static const char* const kMe = "write_boot0_uboot";
  int fd = ::open(bb::board::Path(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    FWDebug(-1, "[%s] fopen error!![%s]\n", kMe, path);
    return 0;
  }
  // A size of 0 or less leaves buf null and ends in the same refusal as a failed allocation, which
  // nothrow turns into null instead of an exception.
  std::unique_ptr<char[]> buf(size > 0 ? new (std::nothrow) char[static_cast<size_t>(size)] : nullptr);
  if (!buf) {
    FWDebug(-1, "[%s] buf malloc fail\n", kMe);
    ::close(fd);
    return 0;
  }
  ssize_t got = 0;
  // pread may return less than asked: with size 1000 and 600 bytes got, the next turn asks for 400
  // at offset + 600. The end of the file or an error leaves got short.
  while (got < size) {
    ssize_t n = ::pread(fd, buf.get() + got, static_cast<size_t>(size - got), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  // A short read would burn a truncated boot loader: nothing is written.
  if (got != size) {
    FWDebug(-1, "[%s] fread error!![%s - %d,%d]\n", kMe, path, static_cast<int>(got), size);
    return 0;
  }
  // Every type but boot0 means U-Boot here; FWUpgradeMtd calls this only for the two bootArea
  // rows.
  bb::board::BootArea area = type == FW_PART_BOOT0 ? bb::board::BootArea::kBoot0 : bb::board::BootArea::kUboot;
  int rc = bb::board::WriteBootArea(area, buf.get(), static_cast<size_t>(size));
  // -1 is told apart from other failures only for the log; the caller gets 0 for both.
  if (rc == -1) {
    FWDebug(-1, "open failed. (errno %d)\n", errno);
    return 0;
  }
  if (rc != 0) {
    FWDebug(-1, "[ioctl] BLKREADBOOT0 error!![%d]\n", errno);
    return 0;
  }
  FWDebug(0, "[%s] %s %s area written, %d bytes\n", kMe, device, type == FW_PART_BOOT0 ? "boot0" : "uboot", size);
  return 1;
}

int FWUpgradeMtd(int code, const char* path, int offset, int size) {
  FWDebug(0, "FWUpgradeMtd start mtd:%d, path:%s fileoffset:%d filesize:%d\n", code, path, offset, size);
  if (code == FW_PART_MBR) {
    FWDebug(0, "FWUpgradeMtd MBR skip\n");
    return 1;
  }
  // Codes are compared whole, not as bit masks, so a sum such as 12 matches no row and ends in -1.
  for (const Target& t : kTargets) {
    if (t.code != code) continue;
    FWDebug(0, "%s", t.name);
    int ok = t.bootArea ? write_boot0_uboot(code, t.device, path, offset, size)
                        : BlockCopy(path, t.device, offset, size);
    FWDebug(0, "FWUpgradeMtd Write:%s\n", t.device);
    return ok;
  }
  FWDebug(-1, "FWUpgradeMtd [%d] : mtd index error.\n", code);
  return -1;
}

int FWUpgradeStart(int) {
  DeviceDrvPowerOn();
  AppPlayStopWait(1);
  DeviceDrvDestroyForFirmwareUpgrade();
  bb::board::Sync();
  FWDebug(-1, "========================= FWUpgrade Start ============================\n");

  // The places come from the header kept by the check, not from a new read of the file.
  const FIRMWARE_HEADER& h = FWGetFirmwareInfo().header;
  const std::string path = FWGetFilePath(0);
  int failed = 0;
  // The table's order is the writing order. A failed partition is counted and the loop goes on to
  // the next.
  for (const FwPartEntry& p : FW_PARTS) {
    const FW_PART& part = h.*p.field;
    if (part.offset == 0 || part.size == 0) continue;
    const int offset = static_cast<int>(part.offset), size = static_cast<int>(part.size);
    FWDebug(0, "[%s] %s - offset : %d, size : %d\n", "FWUpgradeStart", p.name, offset, size);
    // Both 0 and -1 count as failed, while the skipped MBR returns 1 and does not keep the image
    // from being deleted.
    if (FWUpgradeMtd(p.code, path.c_str(), offset, size) != 1) ++failed;
  }

  const int keep = FWGetKeepFlag();
  struct stat st;
  if (failed > 0) {
    // The image is the only copy to try again with.
    FWDebug(-1, "FWUpgradeStart: %d partition(s) not written, %s kept\n", failed, path.c_str());
    AppPlayWavVolume(kWavUpgradeFail, GetSpeakerVolumeValue(), 0);
  } else if (keep == 0 && ::stat(bb::board::Path(path).c_str(), &st) == 0) {
    if (::unlink(bb::board::Path(path).c_str()) == 0) {
      FWDebug(0, "%s firmware dat file delete success.\n", path.c_str());
    } else {
      // Saved at once, since later calls may change errno before it is logged.
      int err = errno;
      FWDebug(-1, "%s firmware dat file delete error:%d(%s)\n", path.c_str(), err, std::strerror(err));
    }
    bb::board::Sync();
  }
  AppPowerWait(2000);
  AppGuiIPCNotificationCommand(AppGetUpgradeMode() > 0 ? kNotiDoneUpgradeMode : kNotiDone);
  FWDebug(0, "Firmware Upgrade Finished. System Reboot\n");
  AppPowerWait(2000);
  APP_DEVICES dev = AppDevices();
  dev.lcdTurnOff();
  if (keep != 0) dev.ledSetStatusMode(kLedKeepDone);
  if (failed > 0) AppPlayStopWait(0);
  // Neither the reboot nor the power cut writes out what is still cached.
  bb::board::Sync();
  // Loaded once, so the pointer tested is the pointer called.
  void (*step)(int) = g_finalStep.load();
  (step != nullptr ? step : RealFinalStep)(keep);
  return 0;
}

namespace bb::firmware::testing {
void SetFinalStep(void (*step)(int keep)) { g_finalStep = step; }
}  // namespace bb::firmware::testing
