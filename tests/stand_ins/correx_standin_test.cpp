// The correx stand-in on the real queues of a simulated board, with this
// test in corvad's place: its answers to the recorder commands, its
// heartbeat, and the control lines that make it refuse, report files or go
// silent.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/ids_correx.h"
#include "ipc/ids_corvad.h"
#include "ipc/ipc.h"
#include "process/process.h"
#include "records/correx_info.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>();
    ::setenv("BB_SIM_TIME_SCALE", "20", 1);  // a heartbeat every 50 ms
    ASSERT_EQ(IPCMessageInit(1, "test"), 1);
    pid_ = bb::proc::Spawn({bbtest::TestTool("correx_standin")});
    ASSERT_GT(pid_, 0);
  }
  void TearDown() override {
    KillApp("correx_standin", AppIsRunning("correx_standin"));
    ::unsetenv("BB_SIM_TIME_SCALE");
    board_.reset();
  }

  std::string Journal() {
    std::ifstream f(board_->root() + "/correx-standin.log");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  // Appends a control line and waits until the stand-in has taken it.
  void Control(const std::string& line) {
    std::ofstream(board_->root() + "/correx-standin.ctl", std::ios::app) << line << "\n";
    for (int i = 0; i < 500 && Journal().find("control " + line + "\n") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(Journal().find("control " + line + "\n"), std::string::npos) << "control line not taken: " << line;
  }

  void Command(uint32_t id, int recordMode = 0, int returnMute = 0) {
    CORREX_INFO info;
    std::memset(&info, 0, sizeof info);
    info.recordMode = recordMode;
    info.returnMute = static_cast<uint8_t>(returnMute);
    ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, id, &info, sizeof info)), 1);
  }

  // The reports that come within ms milliseconds, heartbeats and run
  // notices left out (counted in alive_); with want > 0, the wait ends
  // 100 ms after the want-th report.
  std::vector<IPC_MESSAGE> Reports(int ms, size_t want = 0) {
    std::vector<IPC_MESSAGE> out;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (want > 0 && out.size() == want) {
        until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        want = 0;
      }
      IPC_MESSAGE m;
      if (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (m.id == IPC_MSG_ID_CORVAD_ENCODING_ALIVE) {
        ++alive_;
      } else if (m.id != IPC_MSG_ID_CORVAD_ENCODING_RUN) {
        out.push_back(m);
      }
    }
    return out;
  }

  // The ids of the reports that come for an answer of want.size() reports.
  std::vector<IPC_MESSAGE> Expect(const std::vector<uint32_t>& want) {
    return want.empty() ? Reports(300) : Reports(5000, want.size());
  }

  void ExpectReports(const std::vector<uint32_t>& want) { EXPECT_EQ(Ids(Expect(want)), want); }

  static std::vector<uint32_t> Ids(const std::vector<IPC_MESSAGE>& ms) {
    std::vector<uint32_t> ids;
    for (const IPC_MESSAGE& m : ms) ids.push_back(m.id);
    return ids;
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
  int alive_ = 0;
};

using U = std::vector<uint32_t>;

TEST_F(StandInTest, AnswersStartsAndStopsAsTheRecorderDoes) {
  struct Case {
    uint32_t command;
    int mode;
    int mute;
    U reports;
  };
  const Case cases[] = {
      {IPC_MSG_ID_CORREX_ENCODING_START, 0, 0, {1121, 1093, 1170}},
      {IPC_MSG_ID_CORREX_ENCODING_STOP, 0, 0, {1094}},
      {IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 0, 1, {1121, 1095, 1170}},
      {IPC_MSG_ID_CORREX_ENCODING_STOP, 0, 0, {1094}},
      {IPC_MSG_ID_CORREX_ENCODING_PARK_START, 1, 16, {1121, 1122, 1170}},
      {IPC_MSG_ID_CORREX_ENCODING_LIVE_START, 0, 0, {1102}},
      {IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP, 0, 0, {1094}},
      {IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 0, 0, {}},  // nothing after a power-off stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Command(c.command, c.mode, c.mute);
    std::vector<IPC_MESSAGE> got = Expect(c.reports);
    EXPECT_EQ(Ids(got), c.reports);
    if (got.size() == 3) {  // a start: its report carries the record, returnMute cleared
      CORREX_INFO r;
      ASSERT_EQ(got[1].length, sizeof r);
      IpcCopyPayload(got[1], &r, sizeof r);
      EXPECT_EQ(r.returnMute, 0);
      EXPECT_EQ(r.recordStatus, 1);
      EXPECT_EQ(r.recordMode, c.mode);
    }
  }
  EXPECT_GE(alive_, 10) << "no heartbeat every board second";
}

TEST_F(StandInTest, ControlLinesRefuseReportFilesAndSilenceIt) {
  Control("refuse 4002");
  Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
  ExpectReports({1121, 1095, 1170});
  Command(IPC_MSG_ID_CORREX_ENCODING_STOP);
  ExpectReports({});
  Control("accept 4002");
  Command(IPC_MSG_ID_CORREX_ENCODING_STOP);
  ExpectReports({1094});

  Control("file 1124 /mnt/mmc/INF/drive_1.avi");
  std::vector<IPC_MESSAGE> got = Expect({1124, 1127});
  ASSERT_EQ(Ids(got), (U{1124, 1127}));
  char path[64];
  IpcCopyText(got[0], path, sizeof path);
  EXPECT_STREQ(path, "/mnt/mmc/INF/drive_1.avi");
  Control("send 1125 3");
  got = Expect({1125});
  ASSERT_EQ(Ids(got), U{1125});
  int32_t value = 0;
  IpcCopyPayload(got[0], &value, sizeof value);
  EXPECT_EQ(value, 3);

  Control("need-format 1");
  Command(IPC_MSG_ID_CORREX_ENCODING_START);
  ExpectReports({1117});

  Control("silent");
  Reports(100);
  alive_ = 0;
  Command(IPC_MSG_ID_CORREX_ENCODING_START);
  ExpectReports({});
  EXPECT_EQ(alive_, 0) << "a silent stand-in sent its heartbeat";
  EXPECT_NE(Journal().find("recv 4001 mode=0 mute=0\n"), std::string::npos) << Journal();
}

TEST_F(StandInTest, EventsAnswerOnlyWhileRecordingAndCloseTheirFile) {
  Command(IPC_MSG_ID_CORREX_ENCODING_GSENSOR);
  ExpectReports({});  // an event without a recording
  Command(IPC_MSG_ID_CORREX_ENCODING_PARK_START, 1);
  ExpectReports({1121, 1096, 1170});
  Command(IPC_MSG_ID_CORREX_ENCODING_MOTION, 1);
  Command(IPC_MSG_ID_CORREX_ENCODING_GSENSOR, 1);         // an event runs: nothing
  Command(IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL, 1);  // ends the motion event
  ExpectReports({1109, 1110, 1127, 1106, 1107, 1127});
}

}  // namespace
