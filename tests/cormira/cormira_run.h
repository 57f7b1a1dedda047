// The real cormira with the real player on a simulated board: recordings of
// the pipeline on the board's card, corvis's stand-in on queues 3000 and
// 2000, the program's output in a file of the board.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "corvis_standin.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_corvis.h"
#include "recording_maker.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace cormira_test {

inline bb::sim::BoardOptions RunBoardOptions() {
  bb::sim::BoardOptions o;
  o.cardMounted = true;
  o.resources = false;
  return o;
}

class CormiraRun : public ::testing::Test {
 public:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // A recording of the pipeline: one file per channel.
  std::vector<std::string> Record(int seconds, int channels = 2, const std::string& stem = "20240101_101010_INF") {
    mediatest::RecordingSpec spec;
    spec.seconds = seconds;
    spec.channels = channels;
    spec.stem = stem;
    std::string error;
    std::vector<std::string> files = mediatest::MakeRecording(spec, &error);
    EXPECT_EQ(static_cast<int>(files.size()), channels) << error;
    return files;
  }

  // Starts cormira with args (none: it prints as it goes).
  void Start(const std::vector<std::string>& args = {}, const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv = {bbtest::Program("cormira")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> e = {{"BB_SIM_ROOT", board_.root()}, {"BB_DEBUG_PLAYER", "1"}};
    for (const auto& [k, v] : env) e[k] = v;
    int fd = ::open(OutFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_ = bbtest::Start(argv, e, fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }
  // The exit status once it ended by itself, or -1.
  int WaitEnd(int ms) {
    int status = bbtest::Wait(pid_, ms);
    if (status != -1) pid_ = -1;
    return status;
  }
  int Terminate() {
    ::kill(pid_, SIGTERM);
    return WaitEnd(10000);
  }

  std::string OutFile() const { return board_.root() + "/cormira.out"; }
  std::string Out() const { return bbtest::ReadFile(OutFile()); }
  bool OutHas(const std::string& text, int ms = 5000) {
    return bbtest::WaitFor([&] { return bbtest::Has(Out(), text); }, ms);
  }

  // Waits for report id; fails the test when it does not come.
  Report Expect(uint32_t id, int ms = 10000) {
    Report r;
    EXPECT_TRUE(corvis_.Wait(id, ms, &r)) << "no report " << id << "\n" << Out();
    return r;
  }

  // The camera that most of a rectangle of the video layer shows.
  int Camera(int x, int y, int w, int h) {
    return mediatest::CameraOfRegion(mediatest::VideoLayerNow(board_.root()), x, y, w, h);
  }

  // Started without arguments (so it prints), playing the recording.
  Report PlayRecording(int seconds = 5, int speed = 1, int pipType = 2) {
    files_ = Record(seconds);
    Start();
    EXPECT_TRUE(corvis_.Play(PlayRequest(files_, speed, pipType)));
    return Expect(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START);
  }

  bb::sim::TempBoard board_{RunBoardOptions()};
  CorvisStandin corvis_;
  pid_t pid_ = -1;
  std::vector<std::string> files_;
};

inline std::string FileList(const std::vector<std::string>& files) {
  std::string s;
  for (const std::string& f : files) s += (s.empty() ? "" : ",") + f;
  return s;
}

}  // namespace cormira_test
