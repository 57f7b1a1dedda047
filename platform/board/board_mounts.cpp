// The mount table as both back ends read it: the board's /proc/mounts.
#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace bb::board {

bool IsMounted(const std::string& mountPoint) {
  FILE* f = std::fopen(Path("/proc/mounts").c_str(), "re");
  if (f == nullptr) return false;
  char line[1024];
  bool mounted = false;
  while (!mounted && std::fgets(line, sizeof line, f) != nullptr) {
    char source[512], target[512];
    mounted = std::sscanf(line, "%511s %511s", source, target) == 2 && mountPoint == target;
  }
  std::fclose(f);
  return mounted;
}

}  // namespace bb::board
