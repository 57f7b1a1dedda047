// The HTTP library against curl: a tiny server in the test whose request
// procedure is set by each case.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "curl_client.h"
#include "http/http.h"
#include "http/http_testing.h"
#include "http/http_throttle.h"
#include "log/bb_log.h"

namespace fs = std::filesystem;
using bbtest::Curl;
using bbtest::ReadFile;
using bbtest::WriteFile;

namespace {

// One board root per test process (ctest runs every case in its own).
class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/bb-http-test-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("BB_SIM_ROOT", root_.c_str(), 1);
    fs::create_directories(root_ + "/mnt/mmc");
  }
  void TearDown() override { fs::remove_all(root_); }

 private:
  std::string root_;
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

std::function<int(KSR_HTTP_CTX*, const char*)> g_proc;
std::atomic<int> g_timeouts{0};

int Proc(KSR_HTTP_CTX* ctx, const char* path) { return g_proc ? g_proc(ctx, path) : -1; }

// A raw connection from a loopback address of the test's choosing.
int Connect(const char* from, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Send(int fd, const std::string& data) {
  return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

// Whether the server ended the connection within ms: what it still sent
// (a reply) is read first, into *reply when given.
bool EndedByServer(int fd, int ms, std::string* reply = nullptr) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left > 0 ? left : 0) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    if (reply != nullptr) reply->append(buf, static_cast<size_t>(n));
  }
}

// Waits until the server holds n connections.
bool Holds(KSR_HTTP_HANDLE server, unsigned n) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bb::http::testing::Connections(server) != n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string Multipart(const std::string& name, const std::string& data, bool closed = true) {
  std::string body = "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                     "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data;
  if (closed) body += "\r\n--xyz--\r\n";
  return body;
}

std::string PostHead(const std::string& path, uint64_t length) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=xyz\r\n"
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}
void OnTimeout() { ++g_timeouts; }

class HttpLib : public ::testing::Test {
 protected:
  void SetUp() override {
    g_timeouts = 0;
    KSR_HTTP_CONFIG cfg{80, 0, 60000, 0, "/mnt/mmc", 0, Proc, OnTimeout, nullptr};
    server_ = KSR_HttpCreate(&cfg);
    ASSERT_NE(server_, nullptr);
    port_ = KSR_HttpBoundPort(server_);
  }
  void TearDown() override {
    KSR_HttpDestroy(server_);
    g_proc = nullptr;
    bb::http::testing::SetSecondMs(0);
  }
  std::string Url(const std::string& pathAndQuery, const char* host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + pathAndQuery;
  }

  KSR_HTTP_HANDLE server_ = nullptr;
  int port_ = 0;
};

TEST_F(HttpLib, PublishesItsLoopbackPortOnTheBoardAndRemovesItOnStop) {
  std::string file = bb::board::RuntimeDir() + "/http_80.port";
  EXPECT_EQ(std::atoi(ReadFile(file).c_str()), port_);
  EXPECT_GT(port_, 0);
  g_proc = [](KSR_HTTP_CTX* ctx, const char*) {
    return std::string(KSR_HttpCtxClientAddress(ctx)) == "127.0.0.1" ? 0 : -1;
  };
  EXPECT_EQ(Curl(Url("/x")).status, 200);
  KSR_HttpDestroy(server_);
  server_ = nullptr;
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HttpLib, QueryKeysAsTextAndNumbers) {
  struct Case {
    const char* query;
    const char* key;
    size_t size;
    int wantRet;
    const char* wantText;
  };
  const Case cases[] = {
      {"?name=abc", "name", 32, 4, "abc"},
      {"?name=", "name", 32, 1, ""},
      {"?name", "name", 32, 1, ""},
      {"?other=1", "name", 32, 0, ""},
      {"?name=abcdef", "name", 4, 7, "abc"},          // cut: result above size
      {"?name=a%20b%2Fc", "name", 32, 6, "a b/c"},    // decoded
      {"?name=ab%00cd", "name", 32, 6, "ab"},         // zero byte: full length reported
      {"?a=1&name=x%0D%0Ay", "name", 32, 5, "x\r\ny"},
  };
  for (const Case& c : cases) {
    int ret = -99;
    std::string text = "unset";
    g_proc = [&](KSR_HTTP_CTX* ctx, const char*) {
      char buf[64] = "unset";
      ret = KSR_HttpCtxKeyValueStr(ctx, c.key, buf, c.size);
      text = ret > 0 ? buf : "";
      return 0;
    };
    ASSERT_EQ(Curl(Url(std::string("/k") + c.query)).status, 200) << c.query;
    EXPECT_EQ(ret, c.wantRet) << c.query;
    EXPECT_EQ(text, c.wantText) << c.query;
  }

  struct IntCase {
    const char* query;
    int wantRet;
    int wantValue;
  };
  const IntCase ints[] = {
      {"?v=42", 1, 42},   {"?v=-7", 1, -7},       {"?v=2147483647", 1, 2147483647},
      {"?v=2147483648", 0, 5}, {"?v=12abc", 0, 5}, {"?v=", 0, 5},
      {"?v=+3", 0, 5},    {"?v=%203", 0, 5},      {"?w=1", 0, 5},
  };
  for (const IntCase& c : ints) {
    int ret = -99;
    int value = 5;
    g_proc = [&](KSR_HTTP_CTX* ctx, const char*) {
      ret = KSR_HttpCtxKeyValueInt(ctx, "v", &value);
      return 0;
    };
    ASSERT_EQ(Curl(Url(std::string("/n") + c.query)).status, 200) << c.query;
    EXPECT_EQ(ret, c.wantRet) << c.query;
    EXPECT_EQ(value, c.wantValue) << c.query;
  }
}

TEST_F(HttpLib, DefaultRepliesAndTextReplies) {
  g_proc = [](KSR_HTTP_CTX* ctx, const char* path) {
    std::string p = path;
    if (p == "/ok") return 0;
    if (p == "/fail") return -1;
    if (p == "/denied") return KSR_HTTP_DENIED;
    if (p == "/json") {
      int first = KSR_HttpCtxRespondJson(ctx, "{\"a\":1}");
      int second = KSR_HttpCtxRespondHtml(ctx, "<p>late</p>");
      return first == 0 && second == -1 ? 0 : -1;
    }
    if (p == "/html") return KSR_HttpCtxRespondHtml(ctx, "<p>x</p>");
    if (p == "/json-then-fail") {
      KSR_HttpCtxRespondJson(ctx, "{}");
      return -1;  // an answer already sent stands
    }
    return -1;
  };
  EXPECT_EQ(Curl(Url("/ok")).status, 200);
  EXPECT_EQ(Curl(Url("/fail")).status, 400);
  EXPECT_EQ(Curl(Url("/denied")).status, 403);
  EXPECT_EQ(Curl(Url("/ok"), {"-X", "DELETE"}).status, 405);
  auto json = Curl(Url("/json"));
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.body, "{\"a\":1}");
  EXPECT_EQ(json.Header("content-type"), "application/json");
  auto html = Curl(Url("/html"));
  EXPECT_EQ(html.body, "<p>x</p>");
  EXPECT_EQ(html.Header("content-type").rfind("text/html", 0), 0u);
  EXPECT_EQ(Curl(Url("/json-then-fail")).status, 200);
}

TEST_F(HttpLib, FileReplyIsByteExactAndNamesCannotBreakTheHeader) {
  std::string data(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(7);
  for (auto& c : data) c = static_cast<char>(rng());
  fs::create_directories(bb::board::Path("/mnt/mmc/INF"));
  WriteFile(bb::board::Path("/mnt/mmc/INF/a.avi"), data);

  struct Case {
    const char* path;
    const char* name;
    int status;
  };
  const Case cases[] = {
      {"/mnt/mmc/INF/a.avi", "a.avi", 200},
      {"/mnt/mmc/INF/a.avi", "a\r\nSet-Cookie: x=1", 400},
      {"/mnt/mmc/INF/a.avi", "a\".avi", 400},
      {"/mnt/mmc/INF/a.avi", "a\\b.avi", 400},
      {"/mnt/mmc/INF/a.avi", "", 400},
      {"/mnt/mmc/INF", "INF", 400},                 // not a regular file
      {"/mnt/mmc/INF/missing.avi", "missing.avi", 400},
  };
  for (const Case& c : cases) {
    g_proc = [&](KSR_HTTP_CTX* ctx, const char*) { return KSR_HttpCtxRespondFile(ctx, c.path, c.name); };
    auto r = Curl(Url("/f"));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.Header("set-cookie"), "") << c.name;
    if (c.status == 200) {
      EXPECT_TRUE(r.body == data) << "body differs, size " << r.body.size();
      EXPECT_EQ(r.Header("content-disposition"), "attachment; filename=\"a.avi\"");
      EXPECT_EQ(r.Header("content-type"), "video/x-msvideo");
    }
  }
}

TEST_F(HttpLib, AFileReplyNeverFollowsALink) {
  WriteFile(bb::board::Path("/mnt/mmc/real.avi"), "real");
  fs::create_symlink(bb::board::Path("/mnt/mmc/real.avi"), bb::board::Path("/mnt/mmc/link.avi"));
  g_proc = [](KSR_HTTP_CTX* ctx, const char* path) {
    return KSR_HttpCtxRespondFile(ctx, (std::string("/mnt/mmc") + path).c_str(), "x.avi");
  };
  EXPECT_EQ(Curl(Url("/real.avi")).body, "real");
  EXPECT_EQ(Curl(Url("/link.avi")).status, 400);
}

TEST_F(HttpLib, JpegAndGzipRepliesCarryTheirBytes) {
  const std::string jpeg("\xff\xd8\xff\xe0jpegdata\0\x01\xff\xd9", 16);
  const std::string gz("\x1f\x8b\x08\x00zz\0zz", 10);
  g_proc = [&](KSR_HTTP_CTX* ctx, const char* path) {
    if (std::string(path) == "/jpg") return KSR_HttpCtxRespondJpeg(ctx, "x_1.jpg", jpeg.data(), jpeg.size());
    if (std::string(path) == "/gz") return KSR_HttpCtxRespondZip(ctx, gz.data(), gz.size(), "history-drive.db.gz");
    return KSR_HttpCtxRespondJpeg(ctx, "bad\nname.jpg", jpeg.data(), jpeg.size());
  };
  auto j = Curl(Url("/jpg"));
  EXPECT_EQ(j.body, jpeg);
  EXPECT_EQ(j.Header("content-type"), "image/jpeg");
  EXPECT_EQ(j.Header("content-disposition"), "inline; filename=\"x_1.jpg\"");
  auto g = Curl(Url("/gz"));
  EXPECT_EQ(g.body, gz);
  EXPECT_EQ(g.Header("content-type"), "application/gzip");
  EXPECT_EQ(g.Header("content-disposition"), "attachment; filename=\"history-drive.db.gz\"");
  EXPECT_EQ(Curl(Url("/bad")).status, 400);
}

TEST_F(HttpLib, UploadsLandInTheUploadFolderUnderAPlainName) {
  char tmpl[] = "/tmp/bb-http-upload-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string payload(200000, 'f');
  payload[100] = '\0';
  WriteFile(dir + "/fw.bin", payload);

  std::string seen;
  g_proc = [&](KSR_HTTP_CTX* ctx, const char* path) {
    if (std::string(path) == "/login") return KSR_HttpCtxKeepSession(ctx, 60);
    const char* p = KSR_HttpCtxGetDownloadPath(ctx);
    seen = p != nullptr ? p : "(none)";
    return 0;
  };
  ASSERT_EQ(Curl(Url("/login")).status, 200);  // uploads need a session
  auto r = Curl(Url("/newfirmware"), {"-F", "file=@" + dir + "/fw.bin"});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(seen, "/mnt/mmc/UPLOAD/fw.bin");
  EXPECT_TRUE(ReadFile(bb::board::Path("/mnt/mmc/UPLOAD/fw.bin")) == payload);

  EXPECT_EQ(Curl(Url("/plain")).status, 200);
  EXPECT_EQ(seen, "(none)");

  // A client's folder part is dropped; names that would hide in the folder
  // or need quoting are refused, and nothing of theirs is kept, not even a
  // partial file.
  struct Case {
    const char* sent;
    const char* stored;  // nullptr: refused
  };
  const Case cases[] = {
      {"../../etc/evil", "evil"},
      {"C:\\fw\\v2.bin", "v2.bin"},
      {".hidden", nullptr},
      {"a b.bin", nullptr},
      {"x$y.bin", nullptr},
      {"..", nullptr},
  };
  for (const Case& c : cases) {
    seen = "not called";
    auto r2 = Curl(Url("/newfirmware"), {"-F", std::string("file=@") + dir + "/fw.bin;filename=\"" + c.sent + "\""});
    if (c.stored == nullptr) {
      EXPECT_EQ(r2.status, 400) << c.sent;
      EXPECT_EQ(seen, "not called") << c.sent;
    } else {
      EXPECT_EQ(r2.status, 200) << c.sent;
      EXPECT_EQ(seen, std::string("/mnt/mmc/UPLOAD/") + c.stored) << c.sent;
    }
  }
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(bb::board::Path("/mnt/mmc/UPLOAD"))) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"fw.bin", "evil", "v2.bin"}));
  EXPECT_FALSE(fs::exists(bb::board::Path("/etc/evil")));
  fs::remove_all(dir);
}

TEST_F(HttpLib, AnUploadIsKeptOnlyForASessionAndAProcedureThatTakesIt) {
  char tmpl[] = "/tmp/bb-http-upload-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteFile(dir + "/fw.bin", "first");
  std::atomic<int> calls{0};
  g_proc = [&](KSR_HTTP_CTX* ctx, const char* path) {
    ++calls;
    std::string p = path;
    if (p == "/verifypassword") return KSR_HttpCtxKeepSession(ctx, 60);
    if (p == "/take") return KSR_HttpCtxGetDownloadPath(ctx) != nullptr ? 0 : -1;
    if (p == "/takefail") return KSR_HttpCtxGetDownloadPath(ctx) != nullptr ? -1 : 0;
    if (p == "/takedenied") return KSR_HttpCtxGetDownloadPath(ctx) != nullptr ? KSR_HTTP_DENIED : 0;
    return 0;  // takes no upload
  };
  auto left = [&] {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(bb::board::Path("/mnt/mmc/UPLOAD"), ec)) {
      files[e.path().filename()] = ReadFile(e.path());
    }
    return files;
  };
  using Files = std::map<std::string, std::string>;
  const std::vector<std::string> upload = {"-F", "file=@" + dir + "/fw.bin"};

  // No session: refused before the procedure; only the login gets through.
  EXPECT_EQ(Curl(Url("/take"), upload).status, 403);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(left(), Files{});
  EXPECT_EQ(Curl(Url("/verifypassword"), upload).status, 200);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(left(), Files{});

  // Logged in: kept when taken; dropped when not taken or the request fails.
  EXPECT_EQ(Curl(Url("/take"), upload).status, 200);
  EXPECT_EQ(left(), (Files{{"fw.bin", "first"}}));
  WriteFile(dir + "/fw.bin", "second");
  EXPECT_EQ(Curl(Url("/status"), upload).status, 200);
  EXPECT_EQ(left(), (Files{{"fw.bin", "first"}}));  // nor replaced
  for (const char* failing : {"/takefail", "/takedenied"}) {
    EXPECT_NE(Curl(Url(failing), {"-F", "file=@" + dir + "/fw.bin;filename=other.bin"}).status, 200) << failing;
  }
  EXPECT_EQ(left(), (Files{{"fw.bin", "first"}}));
  fs::remove_all(dir);
}

TEST_F(HttpLib, SessionsBelongToTheClientAddressAndExpire) {
  bb::http::testing::SetSecondMs(200);  // sessions of 5 s last 1 s
  g_proc = [](KSR_HTTP_CTX* ctx, const char* path) {
    std::string p = path;
    if (p == "/login") return KSR_HttpCtxKeepSession(ctx, 5);
    if (p == "/alive") return KSR_HttpCtxSessionAlive(ctx) ? 0 : -1;
    if (p == "/end") return KSR_HttpCtxKeepSession(ctx, 0);
    return -1;
  };
  EXPECT_EQ(Curl(Url("/alive")).status, 400);
  EXPECT_EQ(Curl(Url("/login")).status, 200);
  EXPECT_EQ(Curl(Url("/alive")).status, 200);
  // Another address of the loopback network holds no session.
  EXPECT_EQ(Curl(Url("/alive"), {"--interface", "127.0.0.2"}).status, 400);

  // Unattended, the session lapses and the callback runs once.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_timeouts == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(g_timeouts, 1);
  EXPECT_EQ(Curl(Url("/alive")).status, 400);

  // Ended by the client: the callback runs only once the last session is gone.
  EXPECT_EQ(Curl(Url("/login")).status, 200);
  EXPECT_EQ(Curl(Url("/login"), {"--interface", "127.0.0.2"}).status, 200);
  EXPECT_EQ(Curl(Url("/end")).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_timeouts, 1);
  EXPECT_EQ(Curl(Url("/alive"), {"--interface", "127.0.0.2"}).status, 200);
  // The server-wide 0 ends what is left.
  KSR_HttpKeepSession(server_, 0);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_timeouts == 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(g_timeouts, 2);
  EXPECT_EQ(Curl(Url("/alive"), {"--interface", "127.0.0.2"}).status, 400);
}

TEST_F(HttpLib, HandlersRunConcurrently) {
  // A handler blocked on the daemon's answer must not hold up other clients.
  std::atomic<bool> release{false};
  g_proc = [&](KSR_HTTP_CTX*, const char* path) {
    if (std::string(path) == "/slow") {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  };
  std::thread slow([&] { EXPECT_EQ(Curl(Url("/slow")).status, 200); });
  EXPECT_EQ(Curl(Url("/fast")).status, 200);
  release = true;
  slow.join();
}

// The table of connections: clients trickling their requests from several
// addresses fill it, and the logged-in client is still served.
TEST_F(HttpLib, TricklingConnectionsLeaveRoomForTheLoggedInClient) {
  bb::http::testing::SetSecondMs(4000);  // no request deadline passes here
  g_proc = [](KSR_HTTP_CTX* ctx, const char* path) {
    return std::string(path) == "/login" ? KSR_HttpCtxKeepSession(ctx, 60) : 0;
  };
  ASSERT_EQ(Curl(Url("/login")).status, 200);
  // The logged-in address holds the room kept for sessions with idle
  // connections; four other addresses take the rest, a few bytes each.
  std::vector<int> mine, strangers;
  for (int i = 0; i < 8; ++i) mine.push_back(Connect("127.0.0.1", port_));
  for (int a = 2; a <= 5; ++a) {
    std::string from = "127.0.0." + std::to_string(a);
    for (int i = 0; i < 14; ++i) {
      strangers.push_back(Connect(from.c_str(), port_));
      ASSERT_TRUE(Send(strangers.back(), "GET /x HTTP/1.1\r\nHo"));
      ASSERT_TRUE(Holds(server_, static_cast<unsigned>(mine.size() + strangers.size())));
    }
  }
  // A fifth address finds no room for strangers: its connection takes the
  // oldest stranger's place.
  int late = Connect("127.0.0.6", port_);
  EXPECT_TRUE(EndedByServer(strangers[0], 5000));
  ASSERT_TRUE(Holds(server_, 64));
  // The table is full: the logged-in client is served all the same, in
  // the place of the next oldest stranger.
  EXPECT_EQ(Curl(Url("/x")).status, 200);
  EXPECT_TRUE(EndedByServer(strangers[1], 5000));
  for (size_t i = 2; i < strangers.size(); ++i) EXPECT_FALSE(EndedByServer(strangers[i], 0)) << i;
  for (int fd : mine) EXPECT_FALSE(EndedByServer(fd, 0));
  for (int fd : mine) ::close(fd);
  for (int fd : strangers) ::close(fd);
  ::close(late);
}

TEST_F(HttpLib, ARequestMustArriveWholeInTime) {
  bb::http::testing::SetSecondMs(50);  // 5 library seconds: 250 ms
  std::string seen;
  g_proc = [&](KSR_HTTP_CTX* ctx, const char* path) {
    if (std::string(path) == "/login") return KSR_HttpCtxKeepSession(ctx, 600);
    const char* up = KSR_HttpCtxGetDownloadPath(ctx);
    seen = up != nullptr ? up : "";
    return 0;
  };
  // One byte of its headers every 50 ms: each byte would restart an idle
  // time-out, but not the deadline of the request.
  // The deadline runs from the server's accept, so the time is taken
  // before the connect.
  auto start = std::chrono::steady_clock::now();
  int slow = Connect("127.0.0.2", port_);
  const std::string request = "GET /x HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a');
  bool ended = false;
  for (size_t i = 0; i < request.size() && !ended; ++i) {
    Send(slow, request.substr(i, 1));
    ended = EndedByServer(slow, 50);
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  ::close(slow);

  // An upload making progress takes longer than the deadline and is kept.
  ASSERT_EQ(Curl(Url("/login"), {"--interface", "127.0.0.3"}).status, 200);
  const std::string body = Multipart("big.bin", std::string(2 << 20, 'u'));
  int up = Connect("127.0.0.3", port_);
  ASSERT_TRUE(Send(up, PostHead("/take", body.size())));
  for (size_t at = 0; at < body.size(); at += 128 << 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(Send(up, body.substr(at, 128 << 10))) << at;
  }
  std::string reply;
  EndedByServer(up, 5000, &reply);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 40);
  EXPECT_EQ(seen, "/mnt/mmc/UPLOAD/big.bin");
  ::close(up);
}

TEST_F(HttpLib, RefusalsFromOneAddressAreLoggedOncePerInterval) {
  std::mutex mu;
  std::vector<std::string> lines;
  bb::LogSetSink([&](const char* line, size_t len) {
    std::lock_guard<std::mutex> lk(mu);
    lines.emplace_back(line, len);
  });
  g_proc = [](KSR_HTTP_CTX*, const char*) { return 0; };
  std::vector<int> fds;
  for (int i = 0; i < 24; ++i) fds.push_back(Connect("127.0.0.9", port_));
  int refused = 0;
  for (int fd : fds) refused += EndedByServer(fd, 200) ? 1 : 0;
  EXPECT_EQ(refused, 8);  // 16 from one address
  for (int fd : fds) ::close(fd);
  bb::LogSetSink(nullptr);
  int about = 0;
  for (const auto& l : lines) about += l.find("127.0.0.9") != std::string::npos ? 1 : 0;
  EXPECT_EQ(about, 1);
}

// A multipart body that ends before its closing boundary, or before the
// length it announced, is an upload cut short: refused and not kept. One
// that would pass the upload share is refused before it is stored.
TEST_F(HttpLib, AnUploadCutShortOrPastTheShareIsNeverStored) {
  std::atomic<int> taken{0};
  g_proc = [&](KSR_HTTP_CTX* ctx, const char* path) {
    if (std::string(path) == "/login") return KSR_HttpCtxKeepSession(ctx, 60);
    if (KSR_HttpCtxGetDownloadPath(ctx) != nullptr) ++taken;
    return 0;
  };
  ASSERT_EQ(Curl(Url("/login")).status, 200);
  const std::string folder = bb::board::Path("/mnt/mmc/UPLOAD");
  auto left = [&] {
    std::set<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename());
    return names;
  };

  // No closing boundary, the announced length sent whole.
  const std::string open = Multipart("fw.bin", std::string(5000, 'a'), false);
  int fd = Connect("127.0.0.1", port_);
  ASSERT_TRUE(Send(fd, PostHead("/take", open.size()) + open));
  std::string reply;
  EndedByServer(fd, 5000, &reply);
  EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply.substr(0, 40);
  ::close(fd);
  // Half of the announced length, then the client goes.
  const std::string whole = Multipart("fw.bin", std::string(5000, 'b'));
  fd = Connect("127.0.0.1", port_);
  ASSERT_TRUE(Send(fd, PostHead("/take", whole.size()) + whole.substr(0, whole.size() / 2)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::close(fd);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!left().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left(), std::set<std::string>{});
  EXPECT_EQ(taken, 0);

  // The share (64 MiB here) holds what the folder has: an upload of more
  // than is left is refused before its body is sent.
  fs::create_directories(folder);
  {
    std::FILE* f = std::fopen((folder + "/old.bin").c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(KSR_HTTP_UPLOAD_SHARE_MAX - (1 << 20))), 0);
    std::fclose(f);
  }
  fd = Connect("127.0.0.1", port_);
  ASSERT_TRUE(Send(fd, PostHead("/take", 2 << 20)));
  reply.clear();
  EXPECT_TRUE(EndedByServer(fd, 5000, &reply));
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 40);
  ::close(fd);
  EXPECT_EQ(left(), std::set<std::string>{"old.bin"});
  // What still fits is taken.
  const std::string small = Multipart("small.bin", std::string(1000, 'c'));
  fd = Connect("127.0.0.1", port_);
  ASSERT_TRUE(Send(fd, PostHead("/take", small.size()) + small));
  reply.clear();
  EndedByServer(fd, 5000, &reply);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 40);
  ::close(fd);
  EXPECT_EQ(left(), (std::set<std::string>{"old.bin", "small.bin"}));
  EXPECT_EQ(KSR_HttpUploadShare(32ull << 30), KSR_HTTP_UPLOAD_SHARE_MAX);
  EXPECT_EQ(KSR_HttpUploadShare(64ull << 20), 4ull << 20);
}

TEST_F(HttpLib, UploadsADayOldAreRemovedAtCardStart) {
  const std::string folder = bb::board::Path("/mnt/mmc/UPLOAD");
  fs::create_directories(folder);
  for (const char* n : {"fw.bin", ".up-abc123", "fresh.bin", "target"}) WriteFile(folder + "/" + n, "x");
  fs::create_directories(bb::board::Path("/mnt/mmc/CONFIG"));
  WriteFile(bb::board::Path("/mnt/mmc/CONFIG/keep.txt"), "k");
  fs::create_symlink(bb::board::Path("/mnt/mmc/CONFIG/keep.txt"), folder + "/link");
  auto age = [&](const char* n, long seconds) {
    timespec t[2];
    t[0].tv_sec = t[1].tv_sec = ::time(nullptr) - seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + n).c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << n;
  };
  age("fw.bin", KSR_HTTP_UPLOAD_MAX_AGE + 60);
  age(".up-abc123", 3 * KSR_HTTP_UPLOAD_MAX_AGE);
  age("fresh.bin", KSR_HTTP_UPLOAD_MAX_AGE - 600);
  age("link", 3 * KSR_HTTP_UPLOAD_MAX_AGE);
  EXPECT_EQ(KSR_HttpRemoveOldUploads("/mnt/mmc"), 2);
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"fresh.bin", "target", "link"}));
  EXPECT_EQ(ReadFile(bb::board::Path("/mnt/mmc/CONFIG/keep.txt")), "k");
}

// ---- Password guessing ----

TEST(LoginThrottle, WrongPasswordsDoubleTheWaitUpToTheCap) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  bb::http::LoginThrottle::Policy policy;  // 5 free, then 1 s doubling to 30 s, quiet 300 s
  bb::http::LoginThrottle t(policy, [&] { return now; });
  using std::chrono::seconds;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.Wait("a"), seconds(0)) << i;
    t.Failed("a");
  }
  EXPECT_EQ(t.Wait("a"), seconds(0));  // the free ones cost nothing
  const int waits[] = {1, 2, 4, 8, 16, 30, 30};
  for (int w : waits) {
    t.Failed("a");
    EXPECT_EQ(t.Wait("a"), seconds(w));
    EXPECT_EQ(t.Wait("b"), seconds(0));  // per address
    now += seconds(w - 1);
    EXPECT_EQ(t.Wait("a"), seconds(1));
    now += seconds(1);
    EXPECT_EQ(t.Wait("a"), seconds(0));
  }
  // The right password ends it.
  t.Failed("a");
  now += seconds(30);
  t.Succeeded("a");
  t.Failed("a");
  EXPECT_EQ(t.Wait("a"), seconds(0));
  // So does a quiet period.
  for (int i = 0; i < 6; ++i) t.Failed("c");
  EXPECT_EQ(t.Wait("c"), seconds(1));
  now += seconds(300);
  t.Failed("c");
  EXPECT_EQ(t.Wait("c"), seconds(0));
}

// ---- The synchronous wait ----

TEST(HttpSync, APostWithoutAWaitIsLostAndTimeOutsReportNonZero) {
  bb::http::testing::SetSecondMs(10);
  EXPECT_EQ(KSR_HttpSyncPost(3), 0);
  int result = -5;
  EXPECT_NE(KSR_HttpSyncWait(1, &result), 0);  // not armed
  KSR_HttpSyncReady();
  EXPECT_NE(KSR_HttpSyncWait(2, &result), 0);  // nobody posts
  EXPECT_EQ(result, -5);
  bb::http::testing::SetSecondMs(0);
}

TEST(HttpSync, AKeyedWaitTakesOnlyItsAnswer) {
  KSR_HttpSyncReadyKey(7002);
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(KSR_HttpSyncPostKey(7011, 1), 0);  // an unrelated notice
    EXPECT_EQ(KSR_HttpSyncPost(2), 0);           // an unkeyed post
    EXPECT_EQ(KSR_HttpSyncPostKey(7002, 0), 1);
  });
  int result = -1;
  EXPECT_EQ(KSR_HttpSyncWait(20, &result), 0);
  EXPECT_EQ(result, 0);
  poster.join();

  KSR_HttpSyncReady();  // unkeyed: any answer will do
  std::thread any([] {
    while (KSR_HttpSyncPostKey(7009, -1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(KSR_HttpSyncWait(20, &result), 0);
  EXPECT_EQ(result, -1);
  any.join();
}

// Waits for different answers are armed at once and each takes its own
// answer; a second wait for the same answer queues behind the first.
TEST(HttpSync, WaitsForDifferentAnswersRunAtOnceAndTheSameAnswerQueues) {
  ASSERT_EQ(KSR_HttpSyncReadyKey(1), 0);
  std::atomic<bool> otherArmed{false};
  std::thread other([&] {
    EXPECT_EQ(KSR_HttpSyncReadyKey(2), 0);  // not held up by the wait of key 1
    otherArmed = true;
    int r = 0;
    EXPECT_EQ(KSR_HttpSyncWait(20, &r), 0);
    EXPECT_EQ(r, 22);
  });
  while (!otherArmed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(KSR_HttpSyncPostKey(2, 22), 1);  // ends only the wait of key 2
  other.join();

  std::atomic<bool> sameArmed{false};
  std::thread same([&] {
    EXPECT_EQ(KSR_HttpSyncReadyKey(1), 0);  // blocks until the first wait ends
    sameArmed = true;
    int r = 0;
    EXPECT_EQ(KSR_HttpSyncWait(20, &r), 0);
    EXPECT_EQ(r, 12);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sameArmed);
  EXPECT_EQ(KSR_HttpSyncPostKey(1, 11), 1);  // the first wait's answer
  int r = 0;
  EXPECT_EQ(KSR_HttpSyncWait(20, &r), 0);
  EXPECT_EQ(r, 11);
  while (KSR_HttpSyncPostKey(1, 12) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  same.join();
  EXPECT_TRUE(sameArmed);
}

TEST(HttpSync, TheAnswerOfATimedOutWaitCannotEndTheNextWaitOfItsKey) {
  bb::http::testing::SetSecondMs(10);
  int result = -5;
  ASSERT_EQ(KSR_HttpSyncReadyKey(7007), 0);
  EXPECT_NE(KSR_HttpSyncWait(2, &result), 0);  // no answer in time
  ASSERT_EQ(KSR_HttpSyncReadyKey(7007), 0);
  EXPECT_EQ(KSR_HttpSyncPostKey(7003, 0), 0);   // another key owes nothing
  EXPECT_EQ(KSR_HttpSyncPostKey(7007, 1), 0);   // the late answer is dropped
  EXPECT_NE(KSR_HttpSyncWait(2, &result), 0);   // and this one never comes
  EXPECT_EQ(result, -5);
  // Two answers owed now: the first two posts pay them off.
  EXPECT_EQ(KSR_HttpSyncPostKey(7007, 1), 0);
  EXPECT_EQ(KSR_HttpSyncPostKey(7007, 1), 0);
  ASSERT_EQ(KSR_HttpSyncReadyKey(7007), 0);
  EXPECT_EQ(KSR_HttpSyncPostKey(7007, 4), 1);
  EXPECT_EQ(KSR_HttpSyncWait(2, &result), 0);
  EXPECT_EQ(result, 4);
  bb::http::testing::SetSecondMs(0);
}

TEST(HttpSync, AQueuedRequestGivesUpOnTheSlotAfterItsLimit) {
  bb::http::testing::SetSecondMs(10);
  ASSERT_EQ(KSR_HttpSyncReadyKey(2), 0);
  std::atomic<int> got{1};
  std::thread second([&] { got = KSR_HttpSyncReadyKey(2, 5); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got == 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, -1);  // the key stayed taken past 5 library seconds
  KSR_HttpSyncCancel();
  second.join();
  // Nothing is armed now; a post of the key is lost.
  EXPECT_EQ(KSR_HttpSyncPostKey(2, 0), 0);
  ASSERT_EQ(KSR_HttpSyncReadyKey(2, 5), 0);  // free again
  KSR_HttpSyncCancel();
  bb::http::testing::SetSecondMs(0);
}

TEST(HttpSync, CancelReleasesTheWaitForTheNextRequest) {
  KSR_HttpSyncReadyKey(5);
  KSR_HttpSyncCancel();
  std::thread other([] {
    KSR_HttpSyncReadyKey(5);
    KSR_HttpSyncCancel();
  });
  other.join();  // would hang if the cancel had kept the wait
  EXPECT_EQ(KSR_HttpSyncPostKey(5, 0), 0);
}

}  // namespace
