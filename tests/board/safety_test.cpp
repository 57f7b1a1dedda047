// Host safety: nothing a program does through the seam reaches the host.
#include <ftw.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "board/board.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

using bb::sim::TempBoard;

std::string HostMounts() {
  std::ifstream f("/proc/mounts");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

// A program of the given board (its BB_SIM_ROOT names it) that waits.
pid_t StartBoardProgram(const std::string& root) {
  return bbtest::Start({bbtest::TestTool("seam_tool"), "wait"}, {{"BB_SIM_ROOT", root}});
}

bool Killed(int status) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

TEST(BoardSafety, RefusesToRunWithoutABoardRoot) {
  TempBoard board;  // a real root, so only the variable is at fault
  std::ofstream(board.root() + "/a-file") << "x";
  ASSERT_EQ(::mkdir((board.root() + "/a:b").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"unset", ""},
      {"relative", "boards/x"},
      {"missing", board.root() + "/no-such-folder"},
      {"a file", board.root() + "/a-file"},
      {"the host's root", "/"},
      {"the host's root, spelt otherwise", "/tmp/.."},
      // The tools' PATH would gain a host folder.
      {"a colon", board.root() + "/a:b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = bbtest::Run({bbtest::TestTool("seam_tool"), "root"}, {{"BB_SIM_ROOT", c.value}});
    EXPECT_EQ(r.code(), 70);
    EXPECT_NE(r.err.find("board:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  auto ok = bbtest::Run({bbtest::TestTool("seam_tool"), "root"}, {{"BB_SIM_ROOT", board.root() + "/"}});
  EXPECT_EQ(ok.code(), 0);
  EXPECT_EQ(ok.out, board.root() + "\n");
}

TEST(BoardSafety, ToolsComeOnlyFromTheBoard) {
  TempBoard board;
  // ls is a host tool the board does not have: neither the host's PATH nor
  // an absolute host path reaches it.
  EXPECT_EQ(WEXITSTATUS(bb::board::System("ls /")), 127);
  EXPECT_EQ(bb::board::Run({"ls"}), -1);
  EXPECT_EQ(bb::board::Run({"/bin/ls"}), -1);
  EXPECT_EQ(bb::board::Run({"./ls"}), -1);
  EXPECT_EQ(bb::board::Spawn({"ls"}), -1);
  FILE* f = bb::board::Popen("echo $PATH; pwd", "r");
  ASSERT_NE(f, nullptr);
  char line[4096] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line), board.root() + "/bin\n");
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line), board.root() + "\n");
  EXPECT_EQ(bb::board::Pclose(f), 0);
}

TEST(BoardSafety, RebootMountFormatAndClockReachOnlyTheBoard) {
  TempBoard board;
  std::string hostMounts = HostMounts();
  struct timespec rt0, mono0;
  clock_gettime(CLOCK_REALTIME, &rt0);
  clock_gettime(CLOCK_MONOTONIC, &mono0);

  EXPECT_EQ(bb::board::Run({"reboot", "-nf"}), 0);
  EXPECT_EQ(bb::board::Mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
  EXPECT_EQ(bb::board::Umount("/mnt/mmc"), 0);
  EXPECT_EQ(bb::board::Run({"mkfs.fat", "-I", "-v", "-n", "KT-71A", "-s64", "-F32", "/dev/mmcblk0p1"}), 0);
  const int64_t y2020 = 1577836800LL * 1000000;
  EXPECT_EQ(bb::board::SetWallClockUs(y2020), 0);

  auto journal = board->Journal();
  EXPECT_TRUE(Contains(journal, "tool reboot -nf"));
  EXPECT_TRUE(Contains(journal, "power reboot"));
  EXPECT_TRUE(Contains(journal, "mount /dev/mmcblk0p1 /mnt/mmc vfat rw"));
  EXPECT_TRUE(Contains(journal, "umount /mnt/mmc"));
  EXPECT_TRUE(Contains(journal, "tool mkfs.fat -I -v -n KT-71A -s64 -F32 /dev/mmcblk0p1"));
  EXPECT_TRUE(Contains(journal, "clock set 2020-01-01T00:00:00"));
  EXPECT_LT(std::llabs(bb::board::WallClockUs() - y2020), 5 * 1000000LL);
  EXPECT_EQ(board->Card().label, "KT-71A");

  // The host: its mount table and its clock are as they were.
  EXPECT_EQ(HostMounts(), hostMounts);
  struct timespec rt1, mono1;
  clock_gettime(CLOCK_REALTIME, &rt1);
  clock_gettime(CLOCK_MONOTONIC, &mono1);
  double drift = (rt1.tv_sec - rt0.tv_sec) - (mono1.tv_sec - mono0.tv_sec) +
                 ((rt1.tv_nsec - rt0.tv_nsec) - (mono1.tv_nsec - mono0.tv_nsec)) / 1e9;
  EXPECT_LT(std::abs(drift), 1.0);
}

TEST(BoardSafety, ShellCommandsWriteTheBoardsNodes) {
  TempBoard board;
  EXPECT_EQ(bb::board::System("echo sleep > /sys/devices/platform/n5/state"), 0);
  EXPECT_EQ(board->Node("/sys/devices/platform/n5/state"), "sleep");
  EXPECT_EQ(bb::board::System("echo 84AA  > /sys/class/axp/axp_reg"), 0);
  EXPECT_EQ(board->Node("/sys/class/axp/axp_reg"), "84AA");
  // A pipeline reads the board's own files.
  FILE* f = bb::board::Popen("cat /etc/hostname | grep KT", "r");
  ASSERT_NE(f, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "KT-71A\n");
  bb::board::Pclose(f);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : "";
}

bool Below(const std::string& path, const std::string& root) {
  return !path.empty() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::vector<std::string> g_walked;
int Collect(const char* path, const struct stat*, int, struct FTW*) {
  g_walked.emplace_back(path);
  return 0;
}

// Every entry of the root, links not followed.
std::vector<std::string> Entries(const std::string& root) {
  g_walked.clear();
  ::nftw(root.c_str(), Collect, 32, FTW_PHYS);
  return g_walked;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What identifies a host file's content: a write through a link would
// change its size or time of change.
auto Identity(const std::string& path) {
  struct stat sb {};
  ::stat(path.c_str(), &sb);
  return std::make_tuple(sb.st_ino, sb.st_size, sb.st_ctim.tv_sec, sb.st_ctim.tv_nsec);
}

TEST(BoardSafety, NothingInABoardRootLeadsOutOfIt) {
  for (bool programs : {false, true}) {
    SCOPED_TRACE(programs ? "with the programs" : "without the programs");
    bb::sim::BoardOptions options;
    options.linkPrograms = programs;
    TempBoard board(options);
    const std::string root = RealPath(board.root());
    ASSERT_FALSE(root.empty());
    std::vector<std::string> entries = Entries(board.root());
    EXPECT_GT(entries.size(), 50u);
    for (const auto& e : entries) {
      struct stat sb;
      // A dangling link is refused as well: an O_CREAT write through it
      // would create its target.
      EXPECT_TRUE(Below(RealPath(e), root)) << e << " -> " << RealPath(e);
      if (::lstat(e.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
        EXPECT_EQ(e, board.root() + "/mnt/mmc") << "only the card's mount point is a link";
      }
    }
    // The tools and programs still run from their entries.
    EXPECT_EQ(bb::board::Run({"hostname"}), 0);
    EXPECT_EQ(WEXITSTATUS(bb::board::System("sync && echo ok > /tmp/shell-ran")), 0);
    EXPECT_EQ(Slurp(board.root() + "/tmp/shell-ran"), "ok\n");
    if (programs) {
      ASSERT_EQ(::access((board.root() + "/mnt/blackbox/bin/avimend").c_str(), X_OK), 0);
      FILE* f = bb::board::Popen("/mnt/blackbox/bin/avimend", "r");
      ASSERT_NE(f, nullptr);
      char line[256] = {};
      EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
      EXPECT_EQ(std::string(line).compare(0, 7, "avimend"), 0) << line;
      bb::board::Pclose(f);
    }
  }
}

TEST(BoardSafety, WritesToToolPathsChangeOnlyTheBoardsFiles) {
  bb::sim::BoardOptions options;
  options.linkPrograms = true;
  TempBoard board(options);
  const std::string root = RealPath(board.root());
  const std::string tool = bb::sim::Board::DefaultToolBinary();
  const std::string avimend = tool.substr(0, tool.rfind('/') + 1) + "avimend";
  const auto hostShell = Identity("/bin/sh");
  const auto hostTool = Identity(tool);
  const auto hostProgram = Identity(avimend);
  struct Case {
    const char* name;
    std::string command;  // run through the board's shell
    std::string target;   // the device path written
    std::string text;     // what the board's file then holds
  };
  const Case cases[] = {
      {"dd onto the shell", "dd if=/etc/hostname of=/bin/sh", "/bin/sh", "KT-71A\n"},
      {"dd onto a stand-in tool", "dd if=/etc/hostname of=/bin/reboot", "/bin/reboot", "KT-71A\n"},
      {"redirection onto the shell", "echo x > /bin/sh", "/bin/sh", "x\n"},
      {"redirection onto a host tool's entry", "echo y > /bin/cat", "/bin/cat", "y\n"},
      {"redirection onto a program", "echo z > /mnt/blackbox/bin/avimend", "/mnt/blackbox/bin/avimend", "z\n"},
      {"cp onto a tool's entry", "cp /etc/hostname /usr/bin/aplay", "/usr/bin/aplay", "KT-71A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Never written unless it is the board's own file.
    ASSERT_TRUE(Below(RealPath(board->Path(c.target)), root)) << RealPath(board->Path(c.target));
    // The shell is the host's, so a case that writes the board's shell
    // still runs.
    EXPECT_EQ(WEXITSTATUS(bb::board::System(c.command)), 0);
    EXPECT_EQ(Slurp(board->Path(c.target)), c.text);
  }
  EXPECT_EQ(Identity("/bin/sh"), hostShell);
  EXPECT_EQ(Identity(tool), hostTool);
  EXPECT_EQ(Identity(avimend), hostProgram);
}

TEST(BoardSafety, DdRefusesATargetThatLeadsOutOfTheBoard) {
  TempBoard board;
  TempBoard elsewhere(bb::sim::BoardOptions{}, false);  // a folder outside this board
  const std::string outside = elsewhere.root() + "/tmp/outside";
  std::ofstream(outside) << "kept\n";
  ASSERT_EQ(::symlink(outside.c_str(), board->Path("/tmp/out").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere.root() + "/tmp/new").c_str(), board->Path("/tmp/dangling").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere.root() + "/tmp").c_str(), board->Path("/tmp/dir").c_str()), 0);
  for (const char* target : {"/tmp/out", "/tmp/dangling", "/tmp/dir/outside", "/tmp/dir/new"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(bb::board::Run({"dd", "if=/etc/hostname", std::string("of=") + target}), 1);
  }
  EXPECT_EQ(Slurp(outside), "kept\n");
  EXPECT_NE(::access((elsewhere.root() + "/tmp/new").c_str(), F_OK), 0);
  // A link that stays on the board is written through as before.
  ASSERT_EQ(::symlink("hostname", board->Path("/etc/name").c_str()), 0);
  EXPECT_EQ(bb::board::Run({"dd", "if=/sys/devices/platform/soc/pmu0/pmu_ws", "of=/etc/name"}), 0);
  EXPECT_EQ(Slurp(board->Path("/etc/hostname")), "");
}

TEST(BoardSafety, RebootEndsOnlyTheProgramsOfItsBoard) {
  TempBoard a;
  TempBoard b(bb::sim::BoardOptions{}, false);
  pid_t progA = StartBoardProgram(a.root());
  pid_t progB = StartBoardProgram(b.root());
  pid_t host = bbtest::Start({bbtest::TestTool("seam_tool"), "wait"}, {{"BB_SIM_ROOT", ""}});
  ASSERT_GT(progA, 0);
  ASSERT_GT(progB, 0);
  ASSERT_GT(host, 0);
  ::usleep(100 * 1000);  // both have started

  // The reboot comes from a program of board A, as on the device.
  auto r = bbtest::Run({bbtest::TestTool("seam_tool"), "run", "reboot", "-nf"}, {{"BB_SIM_ROOT", a.root()}});
  EXPECT_TRUE(Killed(r.status) || r.code() == 0);
  EXPECT_TRUE(Killed(bbtest::Wait(progA, 3000)));
  EXPECT_EQ(bbtest::Wait(progB, 200), -1) << "a program of the other board was ended";
  EXPECT_EQ(bbtest::Wait(host, 0), -1) << "a host process was ended";
  EXPECT_TRUE(Contains(a->Journal("power"), "reboot"));
  EXPECT_TRUE(b->Journal().empty());
  for (pid_t p : {progB, host}) {
    ::kill(p, SIGKILL);
    bbtest::Wait(p, 3000);
  }
}

TEST(BoardSafety, ReleasingTheBoardSupplyCutsThePower) {
  TempBoard board;
  pid_t prog = StartBoardProgram(board.root());
  ASSERT_GT(prog, 0);
  ::usleep(100 * 1000);
  // The program itself drives the board-power line high, then low: it
  // ends at once, as every program of the board does.
  auto r = bbtest::Run({bbtest::TestTool("seam_tool"), "node", "/sys/class/gpio/gpio363/value", "1", "0",
                        "--then-wait"},
                       {{"BB_SIM_ROOT", board.root()}});
  EXPECT_TRUE(Killed(r.status)) << r.status;
  EXPECT_TRUE(Killed(bbtest::Wait(prog, 3000)));
  EXPECT_TRUE(Contains(board->Journal("power"), "off"));
  EXPECT_EQ(board->NodeWrites("/sys/class/gpio/gpio363/value"), (std::vector<std::string>{"1", "0"}));
  // This test is no program of the board (it was not started on it): the
  // same write here cuts the power of the others, not the test.
  EXPECT_EQ(bb::board::WriteNode("/sys/class/gpio/gpio363/value", "1"), 0);
  EXPECT_EQ(bb::board::WriteNode("/sys/class/gpio/gpio363/value", "0"), 0);
  EXPECT_EQ(board->Journal("power").size(), 2u);
}

TEST(BoardSafety, TwoBoardsInParallelStayApart) {
  TempBoard a(bb::sim::BoardOptions{}, false);
  TempBoard b(bb::sim::BoardOptions{}, false);
  const int64_t dayA = 1600000000LL * 1000000, dayB = 1700000000LL * 1000000;
  // Each board's programs set its clock and mount its card, at the same
  // time.
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i) {
    for (auto [root, us] : {std::pair{a.root(), dayA}, std::pair{b.root(), dayB}}) {
      pids.push_back(bbtest::Start({bbtest::TestTool("seam_tool"), "clock-set", std::to_string(us)},
                                   {{"BB_SIM_ROOT", root}}));
    }
  }
  pids.push_back(bbtest::Start({bbtest::TestTool("seam_tool"), "run", "mount", "/dev/mmcblk0p1", "/mnt/mmc"},
                               {{"BB_SIM_ROOT", a.root()}}));
  for (pid_t p : pids) EXPECT_EQ(WEXITSTATUS(bbtest::Wait(p, 5000)), 0);

  auto clockA = bbtest::Run({bbtest::TestTool("seam_tool"), "clock-get"}, {{"BB_SIM_ROOT", a.root()}});
  auto clockB = bbtest::Run({bbtest::TestTool("seam_tool"), "clock-get"}, {{"BB_SIM_ROOT", b.root()}});
  EXPECT_LT(std::llabs(std::stoll(clockA.out) - dayA), 5 * 1000000LL);
  EXPECT_LT(std::llabs(std::stoll(clockB.out) - dayB), 5 * 1000000LL);
  EXPECT_EQ(a->Journal("clock").size(), 4u);
  EXPECT_EQ(b->Journal("clock").size(), 4u);
  EXPECT_EQ(a->Mounts().size(), 1u);
  EXPECT_TRUE(b->Mounts().empty());
  EXPECT_TRUE(b->Journal("mount").empty());
}

}  // namespace
