/*
 * Gives the test process one simulated board with a card, and turns board paths into host paths by
 * putting the board's root in front. The board is a static made on first use, normally by the
 * gtest environment before the first test, and every helper works on that same board. ResetCard
 * depends on its order: it mounts the card if needed, empties the folders behind the mount points,
 * and then has SetCardBytes insert a card of the wanted size. Failed assertions in these helpers
 * return from the helper only, so the calling test runs on.
 */
#include "sim_board.h"

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/temp_board.h"

namespace correx_test {

namespace {

// remove() takes both files and empty folders. A non-zero result ends the nftw walk.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes what a folder holds (the folder stays; links are not followed).
void EmptyFolder(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // Names are gathered first, so that the folder does not change while it is being read.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  ::closedir(d);
  // FTW_DEPTH visits the contents before their folder, which could not be removed while it still
  // held anything.
  for (const auto& n : names) ::nftw((dir + "/" + n).c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

bb::sim::BoardOptions Options() {
  bb::sim::BoardOptions o;
  o.card = true;
  o.cardSetup.sizeMB = 64;
  o.cardMounted = true;
  return o;
}

bb::sim::TempBoard& TheBoard() {
  static bb::sim::TempBoard board(Options());
  return board;
}

// Made before the first test, after every static of the board seam exists.
class BoardEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TheBoard(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new BoardEnvironment);

bool CardMounted() {
  for (const auto& m : TheBoard()->Mounts()) {
    if (m.target == "/mnt/mmc") return true;
  }
  return false;
}

}  // namespace

const std::string& BoardRoot() { return TheBoard().root(); }

std::string HostPath(const std::string& devicePath) { return BoardRoot() + devicePath; }

void MakeDirs(const std::string& devicePath) {
  std::string p = BoardRoot();
  size_t i = 0;
  while (i < devicePath.size()) {
    // Searching from i + 1 skips the slash that starts the current part, so "/sys/devices" makes
    // "/sys" and then "/sys/devices". A folder that already exists only makes mkdir fail, which is
    // ignored.
    size_t j = devicePath.find('/', i + 1);
    if (j == std::string::npos) j = devicePath.size();
    p += devicePath.substr(i, j - i);
    ::mkdir(p.c_str(), 0755);
    i = j;
  }
}

void SetCardBytes(uint64_t bytes) {
  bb::sim::CardSetup setup;
  // Whole megabytes only: 64ull << 20 gives 64, and a remainder is dropped.
  setup.sizeMB = static_cast<int64_t>(bytes >> 20);
  ASSERT_EQ(TheBoard()->InsertCard(setup), 0);
  if (!CardMounted()) {
    ASSERT_EQ(TheBoard()->MountCard(), 0);
  }
}

void ResetCard(uint64_t bytes) {
  if (!CardMounted()) TheBoard()->MountCard();
  char real[PATH_MAX];
  if (::realpath(HostPath("/mnt/mmc").c_str(), real) != nullptr) EmptyFolder(real);
  EmptyFolder(HostPath("/mnt/mmc1"));
  SetCardBytes(bytes);
}

void UnmountCard() { ASSERT_EQ(TheBoard()->UnmountCard(), 0); }

void WriteFile(const std::string& devicePath, uint64_t size) {
  size_t slash = devicePath.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(devicePath.substr(0, slash));
  FILE* f = std::fopen(HostPath(devicePath).c_str(), "wb");
  ASSERT_NE(f, nullptr) << devicePath;
  std::vector<char> block(64 * 1024, 'x');
  // Writes in blocks of at most 65536 bytes: 100000 bytes go out as 65536 and 34464. A size of 0
  // leaves an empty file.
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
