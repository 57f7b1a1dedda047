#include "board/board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bb::board {

namespace {

std::string ReadRoot() {
  const char* v = std::getenv("BB_SIM_ROOT");
  if (v == nullptr || *v == '\0') {
    std::fprintf(stderr, "board: BB_SIM_ROOT is not set; refusing to run without a simulated board\n");
    std::_Exit(70);
  }
  struct stat st;
  if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "board: BB_SIM_ROOT=%s is not a board root folder\n", v);
    std::_Exit(70);
  }
  std::string r(v);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

int64_t HostRealtimeUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string OffsetFile() { return RuntimeDir() + "/clock_offset_us"; }

int64_t ReadOffset() {
  FILE* f = std::fopen(OffsetFile().c_str(), "r");
  if (f == nullptr) return 0;
  long long v = 0;
  if (std::fscanf(f, "%lld", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

}  // namespace

const std::string& Root() {
  static const std::string root = ReadRoot();
  return root;
}

std::string Path(const std::string& devicePath) {
  if (devicePath.empty() || devicePath[0] != '/') return devicePath;
  return Root() + devicePath;
}

std::string RuntimeDir() {
  std::string dir = Root() + "/run";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "board: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
  }
  return dir;
}

int64_t WallClockUs() { return HostRealtimeUs() + ReadOffset(); }

int SetWallClockUs(int64_t us) {
  std::string path = OffsetFile();
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld\n", static_cast<long long>(us - HostRealtimeUs()));
  bool ok = ::write(fd, buf, n) == n && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) return -1;
  return 0;
}

}  // namespace bb::board
