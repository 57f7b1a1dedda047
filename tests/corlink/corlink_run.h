// The real corlink on a simulated board, with the test in corvad's place:
// it reads queue 1000, sends the commands of queue 9000 and looks at the
// board's journal and the program's output.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "sim/temp_board.h"
#include "sim/wifi_board.h"
#include "support/child.h"
#include "support/text.h"

namespace corlink_test {

class CorlinkRun : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    board_.reset();
  }

  // A board with the built-in configuration; the dongle plugged or not.
  void MakeBoard(bool plugged, bool builtInConfig = true) {
    bb::sim::BoardOptions options;
    options.wifiConfig = builtInConfig;
    options.wifiDongle = plugged;
    options.cardMounted = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_EQ(IPCMessageInit(1, "corvad-test"), 1);
  }

  bb::sim::Board& B() { return board_->board(); }
  std::string OutFile() const { return board_->root() + "/corlink.out"; }
  std::string Out() const { return bbtest::ReadFile(OutFile()); }

  void Start() {
    int fd = ::open(OutFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start({bbtest::Program("corlink")}, {{"BB_SIM_ROOT", board_->root()}, {"BB_DEBUG_WIFI", "3"}}, fd,
                         fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  void Send(uint32_t id, const void* data = nullptr, size_t length = 0) {
    ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORLINK, id, data, length)), 1);
  }

  // Takes what corlink sent to queue 1000 so far.
  void Drain() {
    IPC_MESSAGE m;
    while (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) > 0) got_.push_back(m);
  }
  // Waits until corlink has sent id after the reports already looked at;
  // the reports up to it become looked at.
  bool WaitReport(uint32_t id, int ms) {
    return bbtest::WaitFor(
        [&] {
          Drain();
          for (size_t i = seen_; i < got_.size(); ++i) {
            if (got_[i].id == id) {
              seen_ = i + 1;
              return true;
            }
          }
          return false;
        },
        ms);
  }
  // The ids of the reports not yet looked at (taking what is pending).
  std::vector<uint32_t> Pending() {
    Drain();
    std::vector<uint32_t> ids;
    for (size_t i = seen_; i < got_.size(); ++i) ids.push_back(got_[i].id);
    return ids;
  }
  // The ids from report n on.
  std::vector<uint32_t> IdsFrom(size_t n) {
    Drain();
    std::vector<uint32_t> ids;
    for (size_t i = n; i < got_.size(); ++i) ids.push_back(got_[i].id);
    return ids;
  }
  size_t Seen() const { return seen_; }

  std::vector<std::string> Tools() { return B().Journal("tool"); }
  bool ToolRan(const std::string& line) {
    for (const auto& l : Tools()) {
      if (l == line) return true;
    }
    return false;
  }
  size_t ToolCount(const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : Tools()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // Exit status once it ended within ms, else -1.
  int Exit(int ms) {
    int status = bbtest::Wait(pid_, ms);
    if (status == -1) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
  std::vector<IPC_MESSAGE> got_;
  size_t seen_ = 0;
};

}  // namespace corlink_test
