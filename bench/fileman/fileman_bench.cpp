// The phone's file list and the card start at 10 / 1,000 / 10,000 / 30,000
// drive recordings, on a simulated board. The list goes through the
// recorder's own HTTP server (/getfilelist, no thumbnails) and is set beside
// nginx's JSON listing of the same folder, fetched by the same client in the
// same run. The card start is the file manager's scan of the card.
//
// Targets: at 10,000 and 30,000 recordings the list within 1x nginx's, and
// the card start linear: 30,000 recordings no more than 3.5x of 10,000.
// Exits 1 on a miss, 2 when it cannot measure (nginx missing).
//
//   fileman_bench [--runs R]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fileman/fileman.h"
#include "http/http.h"
#include "log/bb_log.h"
#include "record_net.h"
#include "sim/temp_board.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The card start's cost is the best of its runs: on a busy machine the
// others only add what the scheduler took.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One GET over a fresh connection (HTTP/1.0, read to the close); returns
// the milliseconds it took, or -1, and the body's size in *bytes.
double Get(int port, const std::string& path, size_t* bytes) {
  auto t0 = Clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return -1;
  }
  std::string reply;
  char buf[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  double ms = Ms(Clock::now() - t0);
  if (reply.compare(0, 12, "HTTP/1.1 200") != 0 && reply.compare(0, 12, "HTTP/1.0 200") != 0) return -1;
  size_t body = reply.find("\r\n\r\n");
  if (bytes != nullptr) *bytes = body == std::string::npos ? 0 : reply.size() - body - 4;
  return ms;
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// nginx serving the card's folders with JSON listings.
struct Nginx {
  pid_t pid = -1;
  int port = 0;
  bool Start(const std::string& dir, const std::string& card) {
    port = FreePort();
    std::string conf = dir + "/nginx.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f,
                 "daemon off;\nmaster_process off;\nworker_processes 1;\npid %s/nginx.pid;\n"
                 "error_log %s/error.log;\nevents { worker_connections 64; }\n"
                 "http {\n  access_log off;\n  client_body_temp_path %s;\n  proxy_temp_path %s;\n"
                 "  fastcgi_temp_path %s;\n  uwsgi_temp_path %s;\n  scgi_temp_path %s;\n"
                 "  server {\n    listen 127.0.0.1:%d;\n    root %s;\n"
                 "    location / { autoindex on; autoindex_format json; }\n  }\n}\n",
                 dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), port,
                 card.c_str());
    std::fclose(f);
    std::vector<std::string> args = {"nginx", "-c", conf, "-p", dir};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "nginx", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (Get(port, "/", nullptr) >= 0) return true;
      usleep(10000);
    }
    return false;
  }
  ~Nginx() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

KSR_FILEMAN_ENTRY Entry(int kind, const char* folder, const char* prefix, int alloc, int ratio, int64_t size,
                        int64_t count) {
  KSR_FILEMAN_ENTRY e;
  std::memset(&e, 0, sizeof e);
  e.m_recMode = kind;
  std::snprintf(e.m_mainPath, sizeof e.m_mainPath, "%s", folder);
  std::snprintf(e.m_prefix, sizeof e.m_prefix, "%s", prefix);
  e.m_sizeAllocType = alloc;
  e.m_ratio = ratio;
  e.m_fileSize = size;
  e.m_minFreeSize = size;
  e.m_fileNum = count;
  e.m_fileNumPerFolder = 10;
  e.filePattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-9]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
  e.reservePattern =
      "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}+_[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[A-Z0-9]{1}[0-9]{4}"
      "\\.[S]{1}[Y]{1}[S]{1}$";
  return e;
}

// Adds drive recordings one minute apart (two channels) until the folder
// (a host path) holds count of them.
void Fill(const std::string& folder, int from, int count) {
  for (int i = from; i < count; ++i) {
    time_t t = 1688462400 + (i / 2) * 60;  // 2023-07-04 09:20:00 UTC on
    struct tm tm;
    gmtime_r(&t, &tm);
    char name[64];
    std::snprintf(name, sizeof name, "/%04d%02d%02d_%02d%02d%02d_INF_%d.avi", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1 + i % 2);
    int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::ftruncate(fd, 1 << 20);  // sparse: only the size counts
      ::close(fd);
    }
  }
}

int LoginOrDispatch(KSR_HTTP_CTX* ctx, const char* path) {
  if (std::strcmp(path, "/login") == 0) return KSR_HttpCtxKeepSession(ctx, 3600);
  return RECORD_NET_HttpContextProc(ctx, path);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  ::setenv("TZ", "UTC", 1);
  bb::LogSetSink([](const char*, size_t) {});  // the server's request prints

  bb::sim::BoardOptions options;
  options.cardMounted = true;
  options.cardSetup.sizeMB = 256 * 1024;
  options.cardSetup.freeMB = 128 * 1024;  // fixed: the board need not count the files
  options.resources = false;
  bb::sim::TempBoard board(options);
  std::string card = board->Path("/mnt/mmc");
  char real[4096];
  if (::realpath(card.c_str(), real) != nullptr) card = real;
  // nginx's workers read the card as another user.
  for (std::string p = card; p.size() > 1; p = p.substr(0, p.rfind('/'))) ::chmod(p.c_str(), 0755);

  std::string ngxDir = board.root() + "/nginx";
  ::mkdir(ngxDir.c_str(), 0755);
  Nginx nginx;
  if (!nginx.Start(ngxDir, card)) {
    std::printf("fileman: cannot start nginx (scripts/packages-bench.txt): not measured\n");
    return 2;
  }

  KSR_HTTP_CONFIG config{80, 0, 60000, 0, "/mnt/mmc", 0, LoginOrDispatch, nullptr, nullptr};
  KSR_HTTP_HANDLE server = KSR_HttpCreate(&config);
  if (server == nullptr) return std::printf("fileman: cannot start the server\n"), 2;
  int port = KSR_HttpBoundPort(server);
  Get(port, "/login", nullptr);
  RECORD_NET_SetRecording(RECORD_NET_REC_STOPPED);  // file access

  const int64_t MB = 1 << 20;
  // One drive folder per count, so that the card starts of all counts can
  // be taken in turns and see the same machine.
  const int counts[] = {10, 1000, 10000, 30000};
  constexpr int kCounts = 4;
  auto entriesFor = [&](int count) {
    std::string folder = "D" + std::to_string(count);
    std::vector<KSR_FILEMAN_ENTRY> e = {Entry(1, folder.c_str(), "INF", KSR_FILEMAN_ALLOC_SIZE, 60, 100 * MB, 0),
                                        Entry(2, "EVENT", "EVT", KSR_FILEMAN_ALLOC_SIZE, 20, 50 * MB, 0),
                                        Entry(4, "PARK", "PRK", KSR_FILEMAN_ALLOC_SIZE, 20, 50 * MB, 0),
                                        Entry(8, "USER", "USR", KSR_FILEMAN_ALLOC_COUNT, 0, 50 * MB, 10)};
    return e;
  };
  for (int count : counts) {
    std::string dir = card + "/D" + std::to_string(count);
    ::mkdir(dir.c_str(), 0755);
    Fill(dir, 0, count);
  }
  for (std::string p = card; p.size() > 1; p = p.substr(0, p.rfind('/'))) ::chmod(p.c_str(), 0755);

  std::printf("fileman bench: drive recordings in one folder; lists the medians, card starts the best of %d runs\n",
              runs);
  std::printf("  %10s %14s %12s %8s %14s\n", "recordings", "getfilelist", "nginx json", "ratio", "card start");
  std::vector<double> scan[kCounts];
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < kCounts; ++k) {
      auto entries = entriesFor(counts[k]);
      auto t0 = Clock::now();
      KSR_FILEMAN* fm = KSR_FileMan_Init("/mnt/mmc", entries.data(), static_cast<int>(entries.size()), 0, nullptr);
      scan[k].push_back(Ms(Clock::now() - t0));
      if (fm == nullptr) return std::printf("fileman: the card did not start\n"), 2;
      const int listed = KSR_FileMan_GetTotalFileNum(fm, 1);
      KSR_FileMan_DeInit(fm);
      if (listed != counts[k]) return std::printf("fileman: %d recordings listed of %d\n", listed, counts[k]), 2;
    }
  }
  double listRatio[kCounts] = {0}, start[kCounts] = {0};
  for (int k = 0; k < kCounts; ++k) {
    auto entries = entriesFor(counts[k]);
    KSR_FILEMAN* fm = KSR_FileMan_Init("/mnt/mmc", entries.data(), static_cast<int>(entries.size()), 0, nullptr);
    if (fm == nullptr) return std::printf("fileman: the card did not start\n"), 2;
    const std::string folder = "/D" + std::to_string(counts[k]) + "/";
    std::vector<double> ours, theirs;
    size_t ourBytes = 0, theirBytes = 0;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(Get(port, "/getfilelist?type=0&thumb=0", &ourBytes));
      theirs.push_back(Get(nginx.port, folder, &theirBytes));
    }
    KSR_FileMan_DeInit(fm);
    if (*std::min_element(ours.begin(), ours.end()) < 0 || *std::min_element(theirs.begin(), theirs.end()) < 0) {
      std::printf("fileman: a listing failed\n");
      return 2;
    }
    start[k] = Best(scan[k]);
    listRatio[k] = Median(ours) / Median(theirs);
    std::printf("  %10d %11.2f ms %9.2f ms %8.2f %11.2f ms   (%zu / %zu bytes)\n", counts[k], Median(ours),
                Median(theirs), listRatio[k], start[k], ourBytes, theirBytes);
  }
  KSR_HttpDestroy(server);

  const double growth = start[3] / start[2];
  const double worst = std::max(listRatio[2], listRatio[3]);
  const bool ok = worst <= 1.0 && growth <= 3.5;
  std::printf("  card start growth 30,000 / 10,000: %.2f\n", growth);
  std::printf("fileman: getfilelist / nginx %.2f at 10,000-30,000 (target <= 1.0), card start growth %.2f "
              "(target <= 3.5): %s\n",
              worst, growth, ok ? "ok" : "MISS");
  return ok ? 0 : 1;
}
