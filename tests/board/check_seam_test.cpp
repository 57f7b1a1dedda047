// scripts/check-seam.sh finds the board's system calls in product code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Builds a throwaway source tree holding one file with the given line as a function body, runs the
// script on it and returns the script's exit status. It returns -1 when no temporary folder can be
// made, which matches neither test's expected value.
int CheckTree(const std::string& line) {
  char dir[] = "/tmp/bbseam-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return -1;
  std::string root = dir;
  std::system(("mkdir -p " + root + "/corvad/drivers").c_str());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(root + "/corvad/drivers/x.cpp") << "void f() {\n" << line << "\n}\n";
  int status = std::system(("bash " BB_SOURCE_DIR "/scripts/check-seam.sh --root " + root + " >/dev/null").c_str());
  std::system(("rm -rf " + root).c_str());
  // std::system returns a wait status, not the exit code: exit 1 arrives as 256 on Linux.
  return WEXITSTATUS(status);
}

TEST(CheckSeam, FindsTheBoardsSystemCalls) {
  const char* const forbidden[] = {
      "  system(\"reboot -nf\");",
      "  int r = std::system(cmd.c_str());",
      "  int r=system (cmd);",
      "  FILE* f = popen(\"ls\", \"r\");",
      "  FILE* f = ::popen(cmd, \"r\");",
      "  ioctl(fd, I2C_RDWR, &data);",
      "  if (mount(dev, dir, \"vfat\", 0, \"\") != 0) return;",
      "  ::umount2(\"/mnt/mmc\", MNT_DETACH);",
      "  umount(path);",
      "  clock_settime(CLOCK_REALTIME, &ts);",
      "  settimeofday(&tv, nullptr);",
      "  reboot(RB_AUTOBOOT);",
      "  execl(\"/usr/bin/aplay\", \"aplay\", \"-twav\", path, nullptr);",
      "  ::execvp(argv[0], argv);",
      "  posix_spawn(&pid, path, nullptr, nullptr, argv, environ);",
  };
  // Each line gets its own tree, so one match cannot hide a miss on another. Requiring exactly 1
  // also keeps a script that could not start, for which bash exits with 127, from counting as a
  // find.
  for (const char* line : forbidden) EXPECT_EQ(CheckTree(line), 1) << line;
}

// The look-alikes are calls qualified by the board namespace, names inside comments, member calls
// through . or ->, and longer identifiers that contain a forbidden name, such as remount and
// ioctl_count.
TEST(CheckSeam, LeavesTheSeamAndLookAlikesAlone) {
  const char* const allowed[] = {
      "  bb::board::System(\"reboot -nf\");",
      "  board::Mount(dev, dir, \"vfat\", 0, \"\");",
      "  // system(\"x\") is not called here",
      "   * popen() in a block comment",
      "  card.mount(x); drv->mount(y);",
      "  remount(x); mysystem(y);",
      "  ioctl_count++;",
      "  bb::board::Spawn({\"aplay\", \"-twav\", path}); bb::proc::Spawn(argv);",
  };
  for (const char* line : allowed) EXPECT_EQ(CheckTree(line), 0) << line;
}

}  // namespace
