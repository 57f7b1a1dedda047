// Simulated back end: board root, paths, wall clock and nodes.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "board/board.h"
#include "board/board_sim_internal.h"
#include "board/board_testing.h"
#include "board/sim_flash.h"
#include "board/sim_power.h"
#include "board/sim_rear.h"
#include "board/sim_state.h"
#include "board/sim_wifi.h"

namespace bb::board {

namespace {

// Keeps every board path, clock reading and node write inside one root folder. Root validates
// BB_SIM_ROOT once and ends the process if it is unusable; Path, the clock and the nodes all build
// on its result. The wall clock is the host's time plus an offset file, so programs sharing a root
// agree on it. WriteNode first stores the value, then passes it to the trace, Wi-Fi and rear
// models, and last of all checks whether the write cut the board's power.
std::string ReadRoot() {
  const char* v = std::getenv("BB_SIM_ROOT");
  if (v == nullptr || *v == '\0') {
    std::fprintf(stderr, "board: BB_SIM_ROOT is not set; refusing to run without a simulated board\n");
    std::_Exit(70);
  }
  struct stat st;
  if (v[0] != '/' || ::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "board: BB_SIM_ROOT=%s is not a board root folder (an absolute path)\n", v);
    std::_Exit(70);
  }
  // A root that is the host's own root folder would map every board path
  // onto the host.
  char real[PATH_MAX];
  if (::realpath(v, real) == nullptr || std::strcmp(real, "/") == 0) {
    std::fprintf(stderr, "board: BB_SIM_ROOT=%s names the host's root; refusing\n", v);
    std::_Exit(70);
  }
  // The tools' PATH is the root's bin/ folder: a ':' would add a host
  // folder to it.
  if (std::strchr(v, ':') != nullptr) {
    std::fprintf(stderr, "board: BB_SIM_ROOT=%s holds a ':'; refusing\n", v);
    std::_Exit(70);
  }
  // Trailing slashes are dropped so that joining is plain concatenation: "/srv/b1/" becomes
  // "/srv/b1", and the runtime folder "/srv/b1/run".
  std::string r(v);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  detail::UseBoardSound(r);
  return r;
}

// Shared by Root and testing::SetRoot, so whichever runs first decides whether the environment is
// read.
std::once_flag g_rootOnce;
std::string g_root;

int64_t HostRealtimeUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Going through RuntimeDir creates the folder, so the first clock setting on a new board has
// somewhere to write.
std::string OffsetFile() { return RuntimeDir() + "/clock_offset_us"; }

// A missing or unreadable offset counts as 0: a board whose clock was never set shows the host's
// time.
int64_t ReadOffset() {
  FILE* f = std::fopen(OffsetFile().c_str(), "re");
  if (f == nullptr) return 0;
  long long v = 0;
  if (std::fscanf(f, "%lld", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

// UTC with milliseconds: 1500000 gives "1970-01-01T00:00:01.500Z".
std::string IsoTime(int64_t us) {
  time_t s = static_cast<time_t>(us / 1000000);
  struct tm tm;
  gmtime_r(&s, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((us % 1000000) / 1000));
  return buf;
}

// The board-power line: writing 0 to its value node cuts the board's
// supply, which ends all of the board's programs.
std::string PowerNode() {
  static std::mutex m;
  static std::string forRoot;
  static std::string node;
  std::lock_guard<std::mutex> lock(m);
  // The node is looked up once per root and again after SetRoot changes it. The result is returned
  // by value, so it stays valid after the lock is released.
  if (forRoot != Root()) {
    forRoot = Root();
    node.clear();
    auto kv = sim::LoadKeyValues(sim::SimDir(forRoot) + "/board");
    auto it = kv.find("power_gpio");
    // A power_gpio of 35 gives "/sys/class/gpio/gpio35/value". Without an entry the name stays
    // empty and matches no node that WriteNode gets as far as comparing.
    if (it != kv.end() && !it->second.empty()) node = "/sys/class/gpio/gpio" + it->second + "/value";
  }
  return node;
}

}  // namespace

const std::string& Root() {
  std::call_once(g_rootOnce, [] { g_root = ReadRoot(); });
  return g_root;
}

namespace testing {
void SetRoot(const std::string& root) {
  // Uses up the flag without reading the environment, so a later Root() cannot replace the root
  // given here or end the process.
  std::call_once(g_rootOnce, [] {});
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  g_root = r;
  ::setenv("BB_SIM_ROOT", r.c_str(), 1);
  detail::UseBoardSound(r);
}
}  // namespace testing

std::string Path(const std::string& devicePath) {
  if (devicePath.empty() || devicePath[0] != '/') return devicePath;
  return Root() + detail::Lexical(devicePath);
}

std::string RuntimeDir() {
  std::string dir = Root() + "/run";
  // The folder normally exists already, hence EEXIST is no error. Other failures are only
  // reported; the path is still returned, and the caller's own file access then fails.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "board: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
  }
  return dir;
}

int64_t WallClockUs() { return HostRealtimeUs() + ReadOffset(); }

int SetWallClockUs(int64_t us) {
  char text[32];
  // Only the difference is stored: setting 5000000 when the host reads 1000000 keeps 4000000, and
  // when the host reaches 1250000 the board reads 5250000.
  std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(us - HostRealtimeUs()));
  if (sim::WriteFileAtomic(OffsetFile(), text) != 0) return -1;
  sim::Journal(Root(), "clock", "set " + IsoTime(us));
  return 0;
}

int WriteNode(const std::string& devicePath, const std::string& text) {
  std::string path = Path(devicePath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;  // never created
  std::string before;
  bool isPower = devicePath == PowerNode();
  // The old value must be read before the write replaces it, because the power check at the end
  // looks for a change from 1 to 0.
  if (isPower) sim::ReadFile(path, &before);
  if (S_ISREG(st.st_mode)) {
    // A regular file stands for the node: it holds exactly the last value,
    // and a reader never sees half of one.
    if (sim::WriteFileAtomic(path, text) != 0) return -1;
  } else {
    // The power state's FIFO: the board suspends until the harness reads it.
    bool suspend = S_ISFIFO(st.st_mode) && devicePath == sim::kPowerStateNode;
    // Announced before the open, since opening a FIFO for writing blocks until a reader has it
    // open.
    if (suspend) sim::SuspendBegins(Root(), text);
    int fd = ::open(path.c_str(), O_WRONLY | O_SYNC | O_CLOEXEC);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int saved = errno;
    if (fd >= 0) ::close(fd);
    // Runs on failure too, so each SuspendBegins gets its SuspendEnds. The errno of the failed
    // step is kept in saved across both calls.
    if (suspend) sim::SuspendEnds(Root());
    if (!ok) {
      errno = saved;
      return -1;
    }
  }
  sim::TraceNode(Root(), devicePath, text);
  sim::WifiNodeWritten(Root(), devicePath);
  sim::RearNodeWritten(Root(), devicePath);
  // Only the first characters count, so "1\n" followed by "0\n" cuts the supply, while writing 0
  // over 0 does not. It comes last because the cut ends the board's programs, and the trace and
  // models must have seen the write by then.
  if (isPower && before.compare(0, 1, "1") == 0 && text.compare(0, 1, "0") == 0) {
    sim::PowerCycle(Root(), "off (board supply released)", false);
  }
  return 0;
}

int Sync() {
  // syncfs picks the file system from any descriptor on it, so the root folder opened read-only is
  // enough.
  int fd = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = ::syncfs(fd);  // the board's own file system, never the host's others
  int saved = errno;
  ::close(fd);
  errno = saved;
  return rc;
}

int WriteNode(const std::string& devicePath, int value) { return WriteNode(devicePath, std::to_string(value)); }

int WriteBootArea(BootArea area, const void* data, size_t size) {
  const sim::NandArea* a = sim::FindNandArea(area == BootArea::kBoot0 ? "boot0" : "uboot");
  // The data goes to another file, but the device node must exist and be writable, so a board
  // without it fails with -1 as the device would.
  if (::access(Path("/dev/nanda").c_str(), W_OK) != 0) return -1;
  return sim::WriteBootAreaFile(Root(), *a, data, size) == 0 ? 0 : -2;
}

int OpenSerialLine(const std::string& devicePath, const struct termios& mode) {
  int fd = ::open(Path(devicePath).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Parity is removed from a copy; the journal line below reads the caller's mode and so still
  // records 8E1 when it was asked for.
  struct termios line = mode;
  line.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
  ::tcflush(fd, TCIOFLUSH);
  if (::tcsetattr(fd, TCSANOW, &line) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  static const struct {
    speed_t code;
    const char* baud;
  } kSpeeds[] = {{B9600, "9600"}, {B19200, "19200"}, {B38400, "38400"}, {B57600, "57600"}, {B115200, "115200"}};
  const char* baud = "other";
  for (const auto& s : kSpeeds) {
    if (::cfgetospeed(&mode) == s.code) baud = s.baud;
  }
  // Written only once the mode is set, for example "/dev/ttyS1 115200 8N1 raw". A speed outside
  // the table is recorded as "other".
  sim::Journal(Root(), "serial",
               devicePath + " " + baud + ((mode.c_cflag & PARENB) ? " 8E1" : " 8N1") +
                   ((mode.c_lflag & ICANON) ? " lines" : " raw"));
  return fd;
}

int ReadNode(const std::string& devicePath, std::string* text) {
  int fd = ::open(Path(devicePath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[4096];
  ssize_t n;
  // A read interrupted by a signal is repeated. There is one successful read at most, so longer
  // content is cut at 4095 bytes, and *text is left alone on failure.
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  if (n < 0) {
    errno = saved;
    return -1;
  }
  text->assign(buf, static_cast<size_t>(n));
  return 0;
}

}  // namespace bb::board
