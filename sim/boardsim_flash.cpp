/*
 * Lists the simulated NAND areas, arms a write failure on one of them, or sets the free space of
 * the user-data partition. Arguments are checked first and a form that does not match returns 2
 * without calling the board; when a board call reports failure, the reason goes to stderr and the
 * status is 1.
 */
#include "sim/boardsim_flash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/flash_board.h"

namespace bb::sim {

const char kFlashCommandsUsage[] =
    "  nand show                     size, written length and its SHA-256 of each NAND partition and boot area\n"
    "  nand fail NAME                the next write to NAME (nanda-nandd, boot0, uboot) fails\n"
    "  userdata --free MB            the free space of /mnt/userdata (-1: what its files leave)\n";

int FlashCommand(Board& board, const std::string& command, const std::vector<std::string>& a) {
  if (command == "nand") {
    if (a.size() == 1 && a[0] == "show") {
      for (const FlashArea& f : FlashAreas(board)) {
        std::printf("%-6s %-11s size %10" PRId64 "  written %10" PRId64 "  sha256 %s\n", f.name.c_str(),
                    f.device.empty() ? "(boot area)" : f.device.c_str(), f.size, f.written, f.sha256.c_str());
      }
      return 0;
    }
    if (a.size() == 2 && a[0] == "fail") {
      if (FailNextFlashWrite(board, a[1]) == 0) return 0;
      std::fprintf(stderr, "boardsim: nand fail: %s: %s\n", a[1].c_str(),
                   errno == EINVAL ? "no such NAND area" : std::strerror(errno));
      return 1;
    }
    return 2;
  }
  if (command == "userdata") {
    char* end = nullptr;
    if (a.size() != 2 || a[0] != "--free") return 2;
    long long mb = std::strtoll(a[1].c_str(), &end, 10);
    // A number must fill the whole argument, so "12MB" is refused. -1 passes as the special value
    // of the usage text.
    if (a[1].empty() || *end != '\0' || mb < -1) return 2;
    if (SetUserdataFreeMB(board, mb) == 0) return 0;
    std::fprintf(stderr, "boardsim: userdata: %s\n", std::strerror(errno));
    return 1;
  }
  return kNotAFlashCommand;
}

}  // namespace bb::sim
