// Login, sessions and the dispatcher of the recorder's HTTP server.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "net_harness.h"
#include "records/http_answers.h"
#include "records/network.h"
#include "settings/settings.h"

namespace bbtest {
namespace {

using Ids = std::vector<uint32_t>;

const char* const kPaths[] = {
    "/keepalive",       "/getthumbnail",    "/changevtrack",     "/setinformation", "/getinformation",
    "/startrecordvod",  "/stoprecordvod",   "/startliveview",    "/stopliveview",   "/ldwslineget",
    "/ldwslineset",     "/adasget",         "/adasset",          "/adastriggerget", "/adastriggerset",
    "/setnetwork",      "/getconfiguration", "/setconfiguration", "/setcommand",    "/newfirmware",
    "/newbinaryfile",   "/getstatus",       "/getstatusfactory", "/getfilelist",    "/getfileinfo",
    "/filedownload",    "/changeliveview",  "/getdriverecord",   "/getgpsrecord",   "/deldrvrecdbrange",
    "/setbookmark",     "/getbookmarkstat", "/bookmarkcancel",   "/deletefile",     "/testvolume",
    "/sendsignal",      "/nosuchpath",
};

class NetSession : public NetServerTest {};

TEST_F(NetSession, WithoutASessionOnlyTheLoginIsOpen) {
  for (const char* path : kPaths) {
    auto r = Get(std::string(path) + "?command=reboot&volume=1&password=" + kPassword);
    EXPECT_EQ(r.status, 403) << path;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(corvad_.ReceivedIds(), Ids{});  // nothing reached corvad
}

TEST_F(NetSession, OnlyTheStoredPasswordOpensASession) {
  struct Case {
    std::string query;
    int status;
  };
  const Case cases[] = {
      {"", 400},
      {"?password=", 400},
      {"?password=1234567", 400},
      {"?password=123456789", 400},
      {std::string("?password=") + kPassword + std::string(40, 'x'), 400},  // too long: never cut to a prefix
      {"?password=12345678%00xyz", 400},
      {"?passwd=12345678", 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get("/verifypassword" + c.query).status, c.status) << c.query;
    EXPECT_EQ(Get("/getstatus").status, 403) << c.query;
  }
  EXPECT_EQ(corvad_.ReceivedIds(), Ids{});  // no session start, no request

  Login();
  ASSERT_TRUE(corvad_.WaitFor(1204));
  EXPECT_EQ(Get("/getstatus").status, 200);

  // The password is never printed, right or wrong.
  std::string out = ServerOutput();
  EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
  EXPECT_EQ(out.find("1234567"), std::string::npos);
}

TEST_F(NetSession, ThePasswordComesFromTheSettingsStore) {
  SettingSetDebeg(0, "KT-71A", "test");
  ASSERT_EQ(SetHttpPasswordValue("n3w-secret"), 0);
  ASSERT_EQ(SettingSave(0), 0);
  EXPECT_EQ(Get(std::string("/verifypassword?password=") + kPassword).status, 400);
  EXPECT_EQ(Get("/verifypassword?password=n3w-secret").status, 200);
  EXPECT_EQ(ServerOutput().find("n3w-secret"), std::string::npos);
}

TEST_F(NetSession, ASessionBelongsToTheAddressThatLoggedIn) {
  Login();
  EXPECT_EQ(Get("/getstatus").status, 200);
  EXPECT_EQ(Get("/getstatus", {"--interface", "127.0.0.2"}).status, 403);
  EXPECT_EQ(Get("/getinformation", {"--interface", "127.0.0.2"}).status, 403);
}

TEST_F(NetSession, AnEndedSessionStopsTheStreamsAndResumesRecording) {
  Login();
  StopForFileAccess();  // recording flag 0
  EXPECT_EQ(Get("/keepalive").status, 400);
  EXPECT_EQ(Get("/keepalive?timeout=-5").status, 400);
  corvad_.Clear();
  // A keep-alive of one second (50 ms here) lets the session lapse at once.
  ASSERT_EQ(Get("/keepalive?timeout=1").status, 200);
  ASSERT_TRUE(corvad_.WaitFor(1179));
  auto got = corvad_.Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, 1203u);
  EXPECT_EQ(got[1].id, 1178u);
  EXPECT_EQ(got[2].id, 1183u);
  EXPECT_EQ(got[3].id, 1179u);
  int32_t value = -1;
  std::memcpy(&value, got[3].data, sizeof value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Get("/getstatus").status, 403);

  // Recording runs again: file access is refused until it is stopped.
  Login();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Get("/setconfiguration?language=1").status, 400);
}

TEST_F(NetSession, AnUnattendedSessionExpires) {
  Login();
  ASSERT_TRUE(corvad_.WaitFor(1204));
  // The login keeps the session 60 s (3 s here); nothing keeps it longer.
  EXPECT_TRUE(corvad_.WaitFor(1203) || corvad_.WaitFor(1203));
  EXPECT_EQ(Get("/getstatus").status, 403);
}

TEST_F(NetSession, AnUnknownPathFailsForALoggedInClient) {
  Login();
  EXPECT_EQ(Get("/nosuchpath").status, 400);
  EXPECT_EQ(Get("/getstatus/").status, 400);  // exact paths only
  EXPECT_NE(ServerOutput().find("'/nosuchpath' is unknown request!"), std::string::npos);
}

TEST_F(NetSession, AnAnswerMeantForAnotherRequestCannotEndAWait) {
  Login();
  // corvad sends a record-started notice and the status before the
  // configuration: the request must wait for its own answer.
  NETDEVICE_CONFIG cfg{};
  cfg.language = 7;
  std::snprintf(cfg.time, sizeof cfg.time, "2024-01-02 03:04:05");
  corvad_.SetAnswer(1173, [cfg](const IPC_MESSAGE&) {
    NET_STATUS st{};
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7011, nullptr, 0),
                                    CorvadStandIn::Message(7003, &st, sizeof st),
                                    CorvadStandIn::Message(7002, &cfg, sizeof cfg)};
  });
  auto r = Get("/getconfiguration");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"language\":7"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\"time\":\"2024-01-02 03:04:05\""), std::string::npos) << r.body;

  // Two requests at once each get their own answer.
  CurlReply a, b;
  std::thread ta([&] { a = Get("/getstatus"); });
  std::thread tb([&] { b = Get("/getinformation"); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(a.body.rfind("{\"recmode\":", 0), 0u) << a.body;
  EXPECT_EQ(b.body.rfind("{\"name\":", 0), 0u) << b.body;
}

TEST_F(NetSession, AnUnansweredRequestFailsAfterTheWaitLimit) {
  Login();
  corvad_.Silence(1192);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get("/getstatus").status, 400);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(20 * kSecondMs - 50));
  // A 7006 answer of a length that is neither record is not taken.
  corvad_.SetAnswer(1199, [](const IPC_MESSAGE&) {
    char junk[60] = {0};
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7006, junk, sizeof junk)};
  });
  EXPECT_EQ(Get("/adasget").status, 400);
  EXPECT_NE(ServerOutput().find("Unknown Structure! (size 60)"), std::string::npos);
}

TEST_F(NetSession, UploadsNeedASessionAndAPathThatTakesThem) {
  char tmpl[] = "/tmp/bb-net-upload-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteFile(dir + "/fw.bin", std::string(4096, 'E'));
  auto uploads = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(Card("/mnt/mmc/UPLOAD"), ec)) {
      names.push_back(e.path().filename());
    }
    return names;
  };
  // Without a session nothing is stored, not even through the login path.
  EXPECT_EQ(Get("/newfirmware", {"-F", "file=@" + dir + "/fw.bin"}).status, 403);
  EXPECT_EQ(Get("/verifypassword", {"-F", "file=@" + dir + "/fw.bin"}).status, 400);  // no password
  EXPECT_EQ(uploads(), std::vector<std::string>{});
  // A login by POST still opens the session; its body is not kept.
  ASSERT_EQ(Get(std::string("/verifypassword?password=") + kPassword, {"-F", "file=@" + dir + "/fw.bin"}).status,
            200);
  EXPECT_EQ(uploads(), std::vector<std::string>{});

  // Logged in, the firmware upload is kept; an upload to a path that takes
  // none neither lands nor replaces it.
  WriteFile(dir + "/fw.bin", std::string(4096, 'F'));
  ASSERT_EQ(Get("/newfirmware", {"-F", "file=@" + dir + "/fw.bin"}).status, 200);
  WriteFile(dir + "/fw.bin", std::string(100, 'X'));
  EXPECT_EQ(Get("/getstatus", {"-F", "file=@" + dir + "/fw.bin"}).status, 200);
  WriteFile(dir + "/other.bin", "o");
  EXPECT_EQ(Get("/nosuchpath", {"-F", "file=@" + dir + "/other.bin"}).status, 400);
  EXPECT_EQ(uploads(), std::vector<std::string>{"fw.bin"});
  EXPECT_EQ(ReadFile(Card("/mnt/mmc/UPLOAD/fw.bin")), std::string(4096, 'F'));
  std::filesystem::remove_all(dir);
}

TEST_F(NetSession, ALateAnswerCannotEndTheNextRequestOfTheSameAnswer) {
  Login();
  ASSERT_EQ(Get("/adasget").status, 200);  // the stored resolution
  // /adasset and /adastriggerset are both answered by 7007. The first is
  // never answered in time; its answer comes while the second waits, and
  // the second's own never comes.
  corvad_.Silence(1200);
  corvad_.SetAnswer(1202, [](const IPC_MESSAGE&) {
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7007, nullptr, 0)};
  });
  EXPECT_EQ(Get("/adasset?version=2&width=1280&height=720").status, 400);
  EXPECT_EQ(Get("/adastriggerset?ldws-on=1").status, 400);
  // The second's answer is owed in turn; once it comes, the next answer
  // ends its wait again.
  corvad_.SetAnswer(1202, [](const IPC_MESSAGE&) {
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7007, nullptr, 0),
                                    CorvadStandIn::Message(7007, nullptr, 0)};
  });
  EXPECT_EQ(Get("/adastriggerset?ldws-on=1").status, 200);
}

TEST_F(NetSession, QueuedRequestsFailWithinTheirOwnWaitLimit) {
  Login();
  corvad_.Silence(1192);
  // Behind a silent corvad each request gives up on its own limit (the wait
  // for the slot, then at most one wait), not after every request queued
  // ahead of it.
  constexpr int kRequests = 5;
  const auto limit = std::chrono::milliseconds(20 * kSecondMs);
  std::vector<std::thread> clients;
  std::vector<int> status(kRequests, 0);
  std::vector<std::chrono::steady_clock::duration> took(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    clients.emplace_back([&, i] {
      auto start = std::chrono::steady_clock::now();
      status[i] = Get("/getstatus").status;
      took[i] = std::chrono::steady_clock::now() - start;
    });
  }
  for (auto& t : clients) t.join();
  for (int i = 0; i < kRequests; ++i) {
    EXPECT_EQ(status[i], 400) << i;
    EXPECT_LT(took[i], 3 * limit) << i;
  }
}

// Guessing: a few wrong passwords are answered at once, then the address
// waits before each next try, the right password too, and is let in again
// once the wait is over.
class NetLoginThrottle : public NetServerTest {
 protected:
  void SetUp() override {
    secondMs_ = 1000;  // the first wait is a whole second
    NetServerTest::SetUp();
  }
};

TEST_F(NetLoginThrottle, WrongPasswordsSlowDownAndTheRightOneWorksAfter) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Get("/verifypassword?password=0000000" + std::to_string(i)).status, 400);
  EXPECT_EQ(ServerOutput().find("too many wrong passwords"), std::string::npos);
  EXPECT_EQ(Get("/verifypassword?password=99999999").status, 400);  // the sixth: a wait of a second
  // Sent and answered within the wait, the right password is refused too.
  auto start = std::chrono::steady_clock::now();
  auto early = Get(std::string("/verifypassword?password=") + kPassword);
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900)) {
    EXPECT_EQ(early.status, 400);
    EXPECT_NE(ServerOutput().find("too many wrong passwords from 127.0.0.1"), std::string::npos);
    EXPECT_EQ(Get("/getstatus").status, 403);
  }
  // Another address is not held up.
  EXPECT_EQ(Get(std::string("/verifypassword?password=") + kPassword, {"--interface", "127.0.0.2"}).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Get(std::string("/verifypassword?password=") + kPassword).status, 200);
  EXPECT_EQ(Get("/getstatus").status, 200);
  // Nothing of a password is printed.
  EXPECT_EQ(ServerOutput().find("99999999"), std::string::npos);
  EXPECT_EQ(ServerOutput().find(kPassword), std::string::npos);
}

// A request waiting for one answer of corvad does not hold up a request
// waiting for another: corvad answers the information and then the status,
// and both requests get theirs.
TEST_F(NetSession, AQuestionIsAnsweredWhileAnotherWaitsForADifferentAnswer) {
  Login();
  NET_STATUS st{};
  st.voltage = 1111;
  corvad_.Silence(1192);
  corvad_.SetAnswer(1171, [st](const IPC_MESSAGE&) {
    NET_INFORMATION info{};
    std::snprintf(info.name, sizeof info.name, "KT-71A");
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7001, &info, sizeof info),
                                    CorvadStandIn::Message(7003, &st, sizeof st)};
  });
  CurlReply status;
  std::thread waiting([&] { status = Get("/getstatus"); });
  ASSERT_TRUE(corvad_.WaitFor(1192));  // the status request waits for its answer
  auto info = Get("/getinformation");
  waiting.join();
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.body.rfind("{\"name\":\"KT-71A\"", 0), 0u) << info.body;
  EXPECT_EQ(status.status, 200);
  EXPECT_NE(status.body.find("\"voltage\":1111"), std::string::npos) << status.body;
}

}  // namespace
}  // namespace bbtest
