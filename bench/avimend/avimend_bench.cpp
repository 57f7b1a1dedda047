// Repair time of a cut recording (256 MiB of written data by default), side
// by side in one run with reading the file once (cat to /dev/null), with
// the page cache warm and, where this machine lets a file's cache be
// dropped, cold. A remux by ffmpeg (-c copy) is shown beside them.
//
// Targets: from a cold cache the repair costs at most one read of the file
// (the file is read once, front to back, in large blocks); from a warm
// cache at most half of one read (it reads only the chunk headers then:
// with one small read per header it took 0.25 to 0.45 of one read, and
// reading every byte would cost a whole one). The last line gives both
// ratios and targets; the exit status is 1 when one is missed.
//
//   avimend_bench [--mib N] [--runs R] [--dir FOLDER] [--avimend PROGRAM]
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "avi_fixture.h"

extern char** environ;

using namespace avifix;

namespace {

constexpr double kColdTarget = 1.0;  // repair / cat, cache dropped
constexpr double kWarmTarget = 0.5;  // repair / cat, cache warm

// Runs argv with stdin, stdout and stderr on /dev/null; returns seconds.
double Timed(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], st);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The cut recording, and what the repair changes in it, so that each run
// starts from the same bytes without writing the whole file again: the
// repair writes only into the first and the last MiB.
class Recording {
 public:
  explicit Recording(const std::string& path) : path_(path) {}

  Layout Make(int mib) {
    Layout l = WriteCutDrive(path_, mib, false);  // data written: a cold read reads it
    len_ = FileSize(path_);
    const int64_t part = std::min<int64_t>(len_ / 2, 1 << 20);
    head_ = Read(0, part);
    tail_ = Read(len_ - part, part);
    Sync();
    return l;
  }

  // Back to the cut recording, synced, so that its cache can be dropped.
  void Restore() {
    int fd = open(path_.c_str(), O_WRONLY);
    bool ok = fd >= 0 && ftruncate(fd, len_) == 0 &&
              pwrite(fd, head_.data(), head_.size(), 0) == ssize_t(head_.size()) &&
              pwrite(fd, tail_.data(), tail_.size(), len_ - int64_t(tail_.size())) == ssize_t(tail_.size()) &&
              fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok) {
      std::fprintf(stderr, "cannot restore %s\n", path_.c_str());
      std::exit(1);
    }
  }

  // Drops the file's pages from the cache; false when some stay.
  bool DropCache() {
    int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const long page = sysconf(_SC_PAGESIZE);
    size_t resident = 1;
    void* map = mmap(nullptr, size_t(len_), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      std::vector<unsigned char> in((size_t(len_) + size_t(page) - 1) / size_t(page));
      if (mincore(map, size_t(len_), in.data()) == 0)
        resident = size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
      munmap(map, size_t(len_));
    }
    close(fd);
    // A page or two of the headers may be back already through the mapping.
    return resident <= 2;
  }

  int64_t Length() const { return len_; }

 private:
  std::vector<uint8_t> Read(int64_t at, int64_t n) {
    std::vector<uint8_t> b(static_cast<size_t>(n));
    int fd = open(path_.c_str(), O_RDONLY);
    bool ok = fd >= 0 && pread(fd, b.data(), b.size(), at) == ssize_t(n);
    if (fd >= 0) close(fd);
    if (!ok) std::exit(1);
    return b;
  }
  void Sync() {
    int fd = open(path_.c_str(), O_RDONLY);
    if (fd >= 0) fsync(fd), close(fd);
  }

  std::string path_;
  int64_t len_ = 0;
  std::vector<uint8_t> head_, tail_;
};

}  // namespace

int main(int argc, char** argv) {
  unsetenv("BB_SIM_ROOT");  // the paths here are files of this machine
  int mib = 256, runs = 9;
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string avimend = AVIMEND_PROGRAM;  // where the build puts it
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--avimend")) avimend = argv[i + 1];
  }
  if (access(avimend.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "avimend bench: no program %s\n", avimend.c_str());
    return 1;
  }
  dir += "/avimend-bench-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string cut = dir + "/cut.avi", remux = dir + "/remux.avi";

  Recording rec(cut);
  Layout l = rec.Make(mib);
  std::printf("avimend bench: %s on a cut recording of %lld bytes, %zu chunks, %d runs (median)\n", avimend.c_str(),
              static_cast<long long>(rec.Length()), l.chunks.size(), runs);
  const bool cold = rec.DropCache();
  if (!cold) std::printf("  this machine does not drop the file's cache: no cold-cache run\n");

  // Each run times the repair and one cat from the same cache state, in
  // turns, so that neither always runs on what the other left behind; the
  // ratio of each pair is taken, and the median of those.
  struct Timing {
    std::vector<double> repair, cat, ratio;
  } warm, coldRun;
  std::vector<double> ffmpeg;
  auto once = [&](bool repair, bool dropped) {
    rec.Restore();
    if (dropped)
      rec.DropCache();
    else
      Timed({"cat", cut});
    return repair ? Timed({avimend, cut}) : Timed({"cat", cut});
  };
  for (int i = 0; i < runs; i++) {
    for (Timing* t : {&coldRun, &warm}) {
      if (t == &coldRun && !cold) continue;
      const bool repairFirst = i % 2 == 0;
      double first = once(repairFirst, t == &coldRun), second = once(!repairFirst, t == &coldRun);
      t->repair.push_back(repairFirst ? first : second);
      t->cat.push_back(repairFirst ? second : first);
      t->ratio.push_back(t->repair.back() / t->cat.back());
    }
    once(false, false);
    ffmpeg.push_back(Timed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", cut, "-c", "copy", remux}));
    unlink(remux.c_str());
  }
  unlink(cut.c_str());
  rmdir(dir.c_str());

  const double wr = Median(warm.ratio);
  std::printf("  warm: repair %8.4f s   cat %8.4f s   ffmpeg -c copy %8.4f s\n", Median(warm.repair), Median(warm.cat),
              Median(ffmpeg));
  std::printf("  warm: ratio repair / ffmpeg remux %.4f\n", Median(warm.repair) / Median(ffmpeg));
  bool ok = wr <= kWarmTarget;
  char last[256];
  int n = std::snprintf(last, sizeof last, "avimend bench: warm repair / cat %.3f (target <= %.2f)", wr, kWarmTarget);
  if (cold) {
    const double cr = Median(coldRun.ratio);
    std::printf("  cold: repair %8.4f s   cat %8.4f s   ratio of a pair from %.3f to %.3f\n", Median(coldRun.repair),
                Median(coldRun.cat), *std::min_element(coldRun.ratio.begin(), coldRun.ratio.end()),
                *std::max_element(coldRun.ratio.begin(), coldRun.ratio.end()));
    ok = ok && cr <= kColdTarget;
    std::snprintf(last + n, sizeof last - size_t(n), ", cold repair / cat %.3f (target <= %.2f)", cr, kColdTarget);
  } else {
    std::snprintf(last + n, sizeof last - size_t(n), ", no cold-cache run");
  }
  std::printf("%s: %s\n", last, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
