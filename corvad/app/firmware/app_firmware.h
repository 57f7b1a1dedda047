// The firmware upgrade from the SD card in the upgrade start mode: the
// image looked for in the card's root folder, checked (trailer mark,
// checksum, signature with the installed key, the partitions' places), and
// written partition by partition to the NAND flash; then the board reboots,
// or powers off for a "_keep" image, which stays on the card for the next
// device. And the speed-camera database's installation at a card's start.
#pragma once
#include <cstdint>

#include "app/firmware/fw_image.h"

// Where the key that signs firmware images is installed with the programs.
// Never read from the card or /mnt/userdata: without it no image is
// accepted.
constexpr const char* FW_KEY_FILE = "/mnt/blackbox/bin/firmware.pub";

// The upgrade's log: "[FWUP] " and the message when level is -1 or not
// above BB_DEBUG_FWUP (0 when unset), which FWInit reads; nothing prints
// before.
void FWInit();
void FWDebug(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// 1 when text matches the extended, case-insensitive regular expression;
// 0 when it does not, or the expression does not compile. Its lines go to
// log.
using FwLog = void (*)(int level, const char* fmt, ...);
int PatternMatch(const char* pattern, const char* text, FwLog log = &FWDebug);

// Looks in /mnt/mmc for the first image in directory order (a regular file
// of 25 characters "KT-71A_firmware_vD?DD?dat", or of 30 with "_keep"
// before the ".dat", any case); a plain image is renamed to firmware.bin
// first. Plays the upgrade prompt and returns FWUpgradeFileAnalyze's
// answer, 0 without an image.
int FWUpgradeFileCheck();
// Checks an image in fixed blocks: trailer mark, checksum, the signature
// block's place, the installed key, every partition inside the signed part,
// the signature. 1 accepted (FWGetFirmwareInfo describes it). 0 refused: the
// image is deleted; or 0 with the image kept when it cannot be read or no
// key is installed.
int FWUpgradeFileAnalyze(const char* path);
// Writes the accepted image's partitions in the order logo, UBoot, boot,
// rootfs, boot0, Env (MBR skipped), flushes them, and reboots (a "_keep"
// image: powers off) once a second for ever. An image whose writing failed
// somewhere is kept, and prompt 41 tells it. Returns only in tests.
int FWUpgradeStart(int type);
// One partition of the image at path: 1 written (MBR: skipped), 0 when the
// write failed, -1 for an unknown code.
int FWUpgradeMtd(int code, const char* path, int offset, int size);
// Boot0 (type 1) or U-Boot (type 8) from the image into its boot area of
// the NAND driver: 1 written, 0 failed.
int write_boot0_uboot(int type, const char* device, const char* path, int offset, int size);
// Returns 1 and erases nothing.
int FWUpgradeENVMtdErase();
// Path slot index (0: the image in use), "" outside 0 to 6.
const char* FWGetFilePath(int index);

// The accepted image's header and the checksum the check computed.
struct FIRMWARE_INFO {
  FIRMWARE_HEADER header;
  uint8_t reserved[15];
  uint8_t checksum;
};
static_assert(sizeof(FIRMWARE_INFO) == 112, "the header and its checksum");
const FIRMWARE_INFO& FWGetFirmwareInfo();
// 1 when the image found is a "_keep" image.
int FWGetKeepFlag();

// ---- the speed-camera database ----

// Installs a new database from the card's root folder: safetycam_keep.dat
// (kept on the card) or the one file named like safetycam_kr.dat (deleted
// from the card once installed). It is checked, copied beside the installed
// /mnt/userdata/safetycam.dat and put in its place at once; the GPS driver
// starts anew on it. Prompt 106, or 107 with nothing changed when the file
// is refused or cannot be copied. Returns 1 when installed.
int AppSafecamDBFileCheck();
// The number of new-database files in /mnt/mmc; name (size bytes) holds
// the last one found.
int AppSafecamFindDB(char* name, int size);
// 1 when the file is a database: it opens read-write, has its 80-byte head
// and the head's "QLMSAFETYCAM" text.
int AppSafecamDBFileVerify(const char* path);

namespace bb::firmware::testing {
// Replaces the upgrade's last step (the reboot or power-off every second
// for ever): called once with the keep flag, then FWUpgradeStart returns.
// Null: the real one.
void SetFinalStep(void (*step)(int keep));
// Called after every block the database copy wrote, with the bytes so far.
void SetCopyHook(void (*hook)(int64_t copied));
}  // namespace bb::firmware::testing
