// The board's internal flash as the tests and boardsim see it: the NAND
// areas with the digest of what their last write left, a write made to
// fail, and the free space of /mnt/userdata (board/sim_flash.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

struct FlashArea {
  std::string name;     // nanda ... nandd, boot0, uboot
  std::string device;   // "" for a boot area
  int64_t size = 0;
  int64_t written = 0;  // the end of the last write's bytes
  std::string sha256;   // of bytes 0 to written - 1, in hex
};
std::vector<FlashArea> FlashAreas(const Board& board);
// The area's whole content (a partition to its size, a boot area as kept).
std::string FlashBytes(const Board& board, const std::string& name);
// The next write to the area (a name or device path) fails. Returns 0, or
// -1 with errno EINVAL for no such area.
int FailNextFlashWrite(Board& board, const std::string& name);
// The free space statfs answers for /mnt/userdata (-1: what its files leave).
int SetUserdataFreeMB(Board& board, int64_t mb);
// SHA-256 of bytes, in hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace bb::sim
