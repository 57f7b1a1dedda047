#include "fileman/fileman_space.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace bb::fileman {

namespace {

// Bytes taken by the files below dir (the card's own usage).
uint64_t UsedBelow(const std::string& dir, int depth) {
  if (depth > 8) return 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  uint64_t sum = 0;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      sum += UsedBelow(p, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      sum += static_cast<uint64_t>(st.st_size);  // a FAT card holds no sparse files
    }
  }
  ::closedir(d);
  return sum;
}

// The card's size in bytes from its block device's sector count.
bool CardBytes(const std::string& mountPath, uint64_t* bytes) {
  const char* dev = mountPath == "/mnt/mmc1" ? "mmcblk1" : "mmcblk0";
  std::string node = bb::board::Path(std::string("/sys/block/") + dev + "/size");
  FILE* f = std::fopen(node.c_str(), "r");
  if (f == nullptr) return false;
  unsigned long long sectors = 0;
  bool ok = std::fscanf(f, "%llu", &sectors) == 1;
  std::fclose(f);
  if (!ok) return false;
  *bytes = sectors * 512ull;
  return true;
}

}  // namespace

bool QueryCardSpace(const std::string& mountPath, CardSpace* out) {
  std::string root = bb::board::Path(mountPath);
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A board that does not give the card's size gets the size of a common
  // card; the host disk's figures never stand for a card.
  uint64_t total = 8ull << 30;
  CardBytes(mountPath, &total);
  uint64_t used = UsedBelow(root, 0);
  out->total = total;
  out->free = used < total ? total - used : 0;
  return true;
}

}  // namespace bb::fileman
