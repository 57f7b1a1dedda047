// The interface thread on the real queues: it receives queue 1000 until its
// run flag is cleared, and with the corlink stand-in beside it takes the
// Wi-Fi reports and stream defaults and gets new credentials saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ipc/app_interface.h"
#include "app/ipc/app_records.h"
#include "ipc/ipc.h"
#include "ipc_fixture.h"
#include "mem/bb_mem.h"
#include "records/http_answers.h"
#include "test_root.h"

namespace ipc_test {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& pred, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// The in-process ids posted within ms, until want has come.
std::vector<int> PostsUntil(int want, int ms = 10000) {
  std::vector<int> ids;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, 100) != 1) continue;
    if (m.payload != nullptr) bbMemFree(m.payload);
    ids.push_back(m.id);
    if (m.id == want) break;
  }
  return ids;
}

// One message of queue q, waiting up to ms.
bool Receive(int q, IPC_MESSAGE* m, int ms = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until)
    if (IPCMessageReceiveBlocked(m, q) == 1) return true;
  return false;
}

class IpcThread : public IpcTest {
 protected:
  void TearDown() override {
    if (standin_ > 0) {
      ::kill(standin_, SIGKILL);
      ::waitpid(standin_, nullptr, 0);
    }
    AppInterfaceStop();
    IpcTest::TearDown();
  }

  void StartStandIn() {
    std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "corlink_standin").string();
    standin_ = ::fork();
    ASSERT_GE(standin_, 0);
    if (standin_ == 0) {
      ::execl(program.c_str(), "corlink", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // Exit status of the stand-in once it has ended (-1 when it does not).
  int WaitStandIn(int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
      int status = 0;
      if (::waitpid(standin_, &status, WNOHANG) == standin_) {
        standin_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  static std::string Journal() { return corvad_test::ReadFile(corvad_test::Root() + "/corlink-standin.log"); }
  static std::string StoredSsid() {
    std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
    return std::string(AppGetStreamInfo()->ssid);
  }

  pid_t standin_ = -1;
};

TEST_F(IpcThread, ReceivesQueue1000UntilItsRunFlagIsCleared) {
  AppInterfaceStart();
  ASSERT_TRUE(AppInterfaceRunning());
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, 1016, nullptr, 0));
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, 1115, "\x03\0\0\0", 4));
  EXPECT_EQ(PostsUntil(394), (std::vector<int>{265, 394}));
  AppInterfaceStop();
  EXPECT_FALSE(AppInterfaceRunning());
  std::string log = Log();
  size_t run = log.find("run IPC App Thread\n");
  size_t stop = log.find("stop IPC App Thread\n");
  ASSERT_NE(run, std::string::npos);
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(run, stop);
  EXPECT_NE(log.find("app ipc msg : IPC_MSG_ID_CORVAD_RECORD_START\n"), std::string::npos);
}

TEST_F(IpcThread, CorlinkStandInReportsTheDongleAndGetsNewCredentialsSaved) {
  AppInterfaceStart();
  StartStandIn();
  // Dongle found, the stream defaults, access point verified.
  std::vector<int> posts = PostsUntil(425);
  EXPECT_EQ(posts, (std::vector<int>{432, 425}));
  ASSERT_TRUE(WaitFor([] { return StoredSsid() == "\"Dashcam_KT-71A\""; })) << StoredSsid();
  // The stored defaults go on to correx.
  IPC_MESSAGE m;
  ASSERT_TRUE(Receive(4000, &m));
  EXPECT_EQ(m.id, 4056u);
  ASSERT_EQ(m.length, sizeof(NETWORK_STREAM_INFO));
  NETWORK_STREAM_INFO relayed;
  std::memcpy(&relayed, m.data, sizeof relayed);
  EXPECT_STREQ(relayed.ipaddress, "224.1.1.1");
  EXPECT_EQ(relayed.port, 9010);
  EXPECT_STREQ(relayed.mount, "live");
  EXPECT_EQ(relayed.width, 640);

  // The phone's information request sees the access point.
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, 1171, nullptr, 0));
  ASSERT_TRUE(Receive(7000, &m));
  NET_INFORMATION info;
  std::memcpy(&info, m.data, sizeof info);
  EXPECT_STREQ(info.ssid, "\"Dashcam_KT-71A\"");
  EXPECT_STREQ(info.netpasswd, "\"12345678\"");

  // New credentials from the phone go to corlink, which saves them.
  NETDEVICE_NETCONFIG c{};
  std::strcpy(c.ssid, "NewNet");
  std::strcpy(c.password, "newpassword1");
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, 1175, &c, sizeof c));
  EXPECT_EQ(PostsUntil(429), (std::vector<int>{429}));
  std::string cfg = corvad_test::Root() + "/mnt/userdata/network_ap.cfg";
  EXPECT_EQ(corvad_test::ReadFile(cfg), "SSID=\"NewNet\"\nWPAPSK=\"newpassword1\"\n");
  struct stat st;
  ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ::kill(standin_, SIGTERM);
  EXPECT_EQ(WaitStandIn(), 0);
  std::string journal = Journal();
  EXPECT_NE(journal.find("got 9003 len 96"), std::string::npos) << journal;
  EXPECT_NE(journal.find("saved ssid NewNet"), std::string::npos) << journal;
  EXPECT_NE(journal.find("end"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("newpassword1"), std::string::npos);
  EXPECT_EQ(Log().find("newpassword1"), std::string::npos);
}

TEST_F(IpcThread, CorlinkStandInFollowsItsScript) {
  corvad_test::WriteFile(corvad_test::Root() + "/corlink-standin.script",
                         "# no dongle on this board\nset ssid \"Other\"\nset port 8554\ninfo\nwait 20\nreport 1165\n");
  AppInterfaceStart();
  StartStandIn();
  EXPECT_EQ(PostsUntil(433), (std::vector<int>{433}));
  EXPECT_EQ(StoredSsid(), "\"Other\"");
  EXPECT_EQ(WaitStandIn(), 0);
}

// The answers copy the shared records under their locks: while the stream
// description is replaced over and over, every answer holds the SSID and
// key of one and the same description.
TEST_F(IpcThread, AnswersNeverMixTwoUpdates) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int k = 0; !stop; k = (k + 1) % 10) {
      NETWORK_STREAM_INFO s{};
      std::memset(s.ssid, '0' + k, 40);
      std::memset(s.wpapsk, '0' + k, 40);
      Handle(1170, BytesOf(s));
    }
  });
  int mixed = 0;
  for (int i = 0; i < 300; ++i) {
    Handle(1171, {});
    std::vector<Sent> sent = TakeSent(7000);
    ASSERT_EQ(sent.size(), 1u);
    NET_INFORMATION info;
    std::memcpy(&info, sent[0].data.data(), sizeof info);
    std::string ssid = info.ssid;
    std::string key = info.netpasswd;
    if (ssid.empty()) continue;  // before the first store
    if (ssid != std::string(40, ssid[0]) || key != ssid) ++mixed;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace ipc_test
