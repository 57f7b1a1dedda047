// A simulated board's internal flash, shared by the seam (the boot-area
// requests, statfs of /mnt/userdata), the dd stand-in and the harness.
//
// The NAND partition devices /dev/nanda to /dev/nandd are sparse files of a
// fixed size: a write past the end fails as on the device. The two boot
// areas, which no partition device reaches, are whole files under sim/,
// replaced at every request. <root>/sim/nand keeps each area's size, the
// length its last write left, and the area whose next write is to fail;
// <root>/sim/userdata keeps the capacity of /mnt/userdata.
#pragma once
#include <cstdint>
#include <string>

namespace bb::board::sim {

struct NandArea {
  const char* name;    // "nanda" ... "nandd", "boot0", "uboot"
  const char* device;  // "/dev/nanda" ...; "" for a boot area
  int64_t defaultSize;
};

constexpr int kNandAreas = 6;
extern const NandArea kNand[kNandAreas];

// The area of a name or a device path, or null.
const NandArea* FindNandArea(const std::string& nameOrDevice);
// The host file that holds the area's bytes.
std::string NandFile(const std::string& root, const NandArea& area);
// The area's size, and the length its last write left (the end of the
// bytes written, 0 before any write).
int64_t NandSize(const std::string& root, const NandArea& area);
int64_t NandWritten(const std::string& root, const NandArea& area);
// The record of a write that ended at end (its start is 0).
void NoteNandWrite(const std::string& root, const NandArea& area, int64_t end);
// The next write to the area fails; TakeNandFailure answers true once for
// that write and clears the mark.
int FailNextNandWrite(const std::string& root, const NandArea& area);
bool TakeNandFailure(const std::string& root, const NandArea& area);
// The layout's sizes (defaults for those at 0 or below); the partition
// files are made sparse at their size.
int InitNand(const std::string& root, const int64_t sizes[kNandAreas]);

// The seam's boot-area request: size bytes as the area's whole content.
// Returns 0, or -1 with errno set (EIO: the failure asked for; EFBIG: more
// than the area holds).
int WriteBootAreaFile(const std::string& root, const NandArea& area, const void* data, size_t size);

// /mnt/userdata's capacity: its size and the free space statfs answers
// (-1: the size less what its files take).
constexpr const char* kUserdataDir = "/mnt/userdata";
struct UserdataSpace {
  int64_t sizeMB = 128;
  int64_t freeMB = -1;
};
UserdataSpace LoadUserdataSpace(const std::string& root);
int SaveUserdataSpace(const std::string& root, const UserdataSpace& space);
// Bytes the files below /mnt/userdata take, in 4-KiB blocks.
int64_t UserdataUsedBytes(const std::string& root);

}  // namespace bb::board::sim
