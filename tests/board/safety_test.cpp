// Host safety: nothing a program does through the seam reaches the host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <sstream>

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
  EXPECT_EQ(bb::board::System("echo mem > /sys/power/state"), 0);
  EXPECT_EQ(board->Node("/sys/power/state"), "mem");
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
