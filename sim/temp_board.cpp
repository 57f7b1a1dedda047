/*
 * Makes a uniquely named folder, builds a board in it, and takes both away when the object dies.
 * The process-wide root is pointed at the folder only after the board was created. The destructor
 * first stops programs still running on the board and then deletes the tree through RemoveBoard,
 * which can also be called on its own.
 */
#include "sim/temp_board.h"

#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "board/board_testing.h"
#include "board/sim_state.h"

namespace bb::sim {

namespace {

std::string MakeTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bbsim-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary board root");
  return pattern;
}

// remove() takes a folder only when it is empty, so the walk must hand over contents before their
// folder (FTW_DEPTH).
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

int RemoveBoard(const std::string& root) {
  struct stat st;
  if (root.empty() || root == "/" || ::lstat((root + "/sim/board").c_str(), &st) != 0) return -1;
  // Symlinks (the tools, /mnt/mmc, /dev/ttyS4) are removed, never followed.
  return ::nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

TempBoard::TempBoard(const BoardOptions& options, bool pointSeam) : board_(MakeTempRoot()) {
  std::string error;
  // The destructor does not run when a constructor throws, so this path cleans up itself.
  if (!Board::Create(board_.Root(), options, false, &error)) {
    ::rmdir(board_.Root().c_str());
    throw std::runtime_error("cannot create a board: " + error);
  }
  if (pointSeam) bb::board::testing::SetRoot(board_.Root());
}

TempBoard::~TempBoard() {
  const char* keep = std::getenv("BB_KEEP_BOARDS");
  if (keep != nullptr && *keep != '\0') {
    std::fprintf(stderr, "board kept at %s\n", board_.Root().c_str());
    return;
  }
  // Programs a test left running on the board (a tool still at work) end
  // with it.
  for (int round = 0; round < 100; ++round) {
    // Listed afresh each round, since killed programs need time to go; after 100 rounds of 10 ms
    // the removal goes ahead anyway.
    auto pids = bb::board::sim::BoardProcesses(board_.Root(), static_cast<int>(::getpid()));
    if (pids.empty()) break;
    for (int pid : pids) ::kill(pid, SIGKILL);
    ::usleep(10 * 1000);
  }
  RemoveBoard(board_.Root());
}

}  // namespace bb::sim
