// boardsim's commands for corvis: the messages "gui ..." puts on the
// board's queue 2000, and the touch panel's reports through "touch serve"
// and "touch tap".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "ipc/ipc.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

// The --root option goes before the command words, so boardsim works on the test's temporary
// board.
std::vector<std::string> Boardsim(const std::string& root, std::vector<std::string> args) {
  std::vector<std::string> argv = {bbtest::Program("boardsim"), "--root", root};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Drains the queue into text, one line per message: the id, then the payload as signed 32-bit
// numbers. Reading removes the messages, so a second call shows only what came later. The words
// are copied out with memcpy because the payload need not be aligned, and a rest shorter than four
// bytes is left out.
std::string Taken() {
  std::string out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) {
    out += std::to_string(m.id);
    for (uint32_t i = 0; i + 4 <= m.length; i += 4) {
      int32_t w;
      std::memcpy(&w, m.data + i, 4);
      out += " " + std::to_string(w);
    }
    out += "\n";
  }
  return out;
}

TEST(BoardsimGui, EachCommandPutsItsMessagesOnQueue2000) {
  bb::sim::TempBoard board;
  IPCMessageInit(0, "boardsim-gui-test");
  const std::vector<std::vector<std::string>> commands = {
      {"gui", "click", "30", "40"},        {"gui", "touch", "100", "200", "5"}, {"gui", "key", "down", "0x40"},
      {"gui", "key", "up", "64"},          {"gui", "notify", "8"},              {"gui", "notify", "36", "5"},
      {"gui", "send", "2019", "7"},        {"gui", "send", "2092"},
  };
  for (const auto& c : commands) EXPECT_EQ(bbtest::Run(Boardsim(board.root(), c)).code(), 0) << c[1];
  // Eight commands give nine messages, since a touch becomes a pair: 2007 with 0, then 2008 with
  // the given 5. Key codes may be hex or decimal (0x40 is 64), and a notify without a second
  // number sends 0.
  EXPECT_EQ(Taken(), "2113 30 40\n2007 100 200 0\n2008 100 200 5\n2090 64\n2091 64\n2006 8 0\n2006 36 5\n2019 7\n2092\n");
  // A missing coordinate, an unknown key direction and an id that is no number must each end with
  // exit code 2.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"gui", "click", "1"},
                                               {"gui", "key", "left", "1"}, {"gui", "send", "x"}}) {
    EXPECT_EQ(bbtest::Run(Boardsim(board.root(), bad)).code(), 2) << bad[1];
  }
}

TEST(BoardsimTouch, ATapSendsAPressAndAReleaseReport) {
  bb::sim::TempBoard board;
  EXPECT_EQ(bbtest::Run(Boardsim(board.root(), {"touch", "tap", "1", "2"})).code(), 1) << "no panel runs";
  pid_t serve = bbtest::Start(Boardsim(board.root(), {"touch", "serve"}), {});
  ASSERT_GT(serve, 0);
  const std::string device = board->Path("/dev/input/touchscreen0");
  // The device is opened only once touch.in exists, the sign used here that the panel is up.
  ASSERT_TRUE(bbtest::WaitFor([&] { return ::access((board.root() + "/sim/touch.in").c_str(), F_OK) == 0; }, 10000));
  int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t;
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  // Without raw mode the terminal layer would hold the bytes back until a newline and could alter
  // some of them.
  cfmakeraw(&t);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  ASSERT_EQ(bbtest::Run(Boardsim(board.root(), {"touch", "tap", "300", "1000", "10"})).code(), 0);
  uint8_t got[10];
  size_t n = 0;
  // One read may return only part of the ten bytes.
  while (n < sizeof got) {
    ssize_t r = ::read(fd, got + n, sizeof got - n);
    ASSERT_GT(r, 0);
    n += static_cast<size_t>(r);
  }
  // Each coordinate is split into 7-bit halves: 300 = 2 * 128 + 44 and 1000 = 7 * 128 + 104. Only
  // the leading byte of a report, 0x81 for press or 0x80 for release, therefore has its top bit
  // set.
  const uint8_t expected[10] = {0x81, 300 >> 7, 300 & 0x7f, 1000 >> 7, 1000 & 0x7f,
                                0x80, 300 >> 7, 300 & 0x7f, 1000 >> 7, 1000 & 0x7f};
  EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0);
  ::close(fd);
  ::kill(serve, SIGTERM);
  EXPECT_NE(bbtest::Wait(serve, 10000), -1);
}

}  // namespace
