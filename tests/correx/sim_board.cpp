#include "sim_board.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace correx_test {

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

void RemoveTree(const std::string& dir) {
  ::nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void MakeDirsUnder(const std::string& root, const std::string& devicePath) {
  std::string p = root;
  size_t i = 0;
  while (i < devicePath.size()) {
    size_t j = devicePath.find('/', i + 1);
    if (j == std::string::npos) j = devicePath.size();
    p += devicePath.substr(i, j - i);
    ::mkdir(p.c_str(), 0755);
    i = j;
  }
}

struct Board {
  std::string root;
  Board() {
    char tmpl[] = "/tmp/correx-test-XXXXXX";
    char* r = ::mkdtemp(tmpl);
    if (r == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = r;
    ::setenv("BB_SIM_ROOT", root.c_str(), 1);
    MakeDirsUnder(root, "/mnt/mmc");
    MakeDirsUnder(root, "/mnt/blackbox/bin");
  }
  ~Board() {
    if (std::getenv("CORREX_TEST_KEEP") == nullptr) RemoveTree(root);
  }
};

Board& TheBoard() {
  static Board board;
  return board;
}

// Made before main so that nothing reads BB_SIM_ROOT first.
const bool g_made = (TheBoard(), true);

}  // namespace

const std::string& BoardRoot() { return TheBoard().root; }

std::string HostPath(const std::string& devicePath) { return BoardRoot() + devicePath; }

void MakeDirs(const std::string& devicePath) { MakeDirsUnder(BoardRoot(), devicePath); }

void SetCardBytes(const std::string& mount, uint64_t bytes) {
  std::string dev = mount == "/mnt/mmc1" ? "mmcblk1" : "mmcblk0";
  MakeDirs("/sys/block/" + dev);
  FILE* f = std::fopen(HostPath("/sys/block/" + dev + "/size").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "%llu\n", static_cast<unsigned long long>(bytes / 512));
  std::fclose(f);
}

void ResetCard(uint64_t bytes) {
  RemoveTree(HostPath("/mnt/mmc"));
  RemoveTree(HostPath("/mnt/mmc1"));
  MakeDirs("/mnt/mmc");
  SetCardBytes("/mnt/mmc", bytes);
}

void WriteFile(const std::string& devicePath, uint64_t size) {
  size_t slash = devicePath.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(devicePath.substr(0, slash));
  FILE* f = std::fopen(HostPath(devicePath).c_str(), "wb");
  ASSERT_NE(f, nullptr) << devicePath;
  std::vector<char> block(64 * 1024, 'x');
  while (size > 0) {
    size_t n = size < block.size() ? static_cast<size_t>(size) : block.size();
    std::fwrite(block.data(), 1, n, f);
    size -= n;
  }
  std::fclose(f);
}

bool Exists(const std::string& devicePath) {
  struct stat st;
  return ::stat(HostPath(devicePath).c_str(), &st) == 0;
}

}  // namespace correx_test
