// The integrity report's two checks on a simulated board, each against a
// bare loop over the same files in the same run:
//   deletion: a recorded-file log of N lines (10 % of the files gone),
//             against reading the log and access() on each path;
//   change:   M event recordings as the recorder closes them (a 20-second
//             index each), against opening each and reading its header,
//             its index and its trailer.
//
//   integrity_bench [--lines N] [--recordings M]   (30000 and 4000)
//
// Target: each check within 2x of its bare loop (the best of 3 runs each).
// Exits 1 on a miss.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "avimend/avi_fixture.h"
#include "board/board.h"
#include "integrity/integrity_checks.h"
#include "records/avi_trailer.h"
#include "sim/temp_board.h"

namespace {

using Clock = std::chrono::steady_clock;

double BestMs(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

void MakeFolder(const std::string& device) { ::mkdir(bb::board::Path(device).c_str(), 0755); }

// A closed recording's bytes the change check reads: its headers up to the
// movi list's first chunk, and its index and trailer at the end.
struct Template {
  std::vector<uint8_t> head, tail;
  int64_t tailAt = 0, length = 0;
  int64_t idx1At = 0, idx1Bytes = 0;
};

Template MakeTemplate(const std::string& hostPath) {
  avifix::Spec spec;
  spec.frames = 600;  // 20 s of video, with audio and sensor samples
  spec.sparse = true;
  spec.trailerPath = "/mnt/mmc/EVENT/template.avi";
  const avifix::Layout l = avifix::Write(hostPath, spec, avifix::Mode::Closed);
  std::vector<uint8_t> file = avifix::ReadAll(hostPath);
  uint32_t lanes[kAviTrailerHashLanes];
  AviIndexHash(&file[l.idx1Pos + 8], 16 * l.chunks.size(), lanes);
  for (int i = 0; i < kAviTrailerHashLanes; ++i) std::memcpy(&file[l.trailerPos + kAviTrailerHashAt + 4 * i], &lanes[i], 4);
  Template t;
  t.head.assign(file.begin(), file.begin() + l.moviPos + 12);
  t.tailAt = l.idx1Pos;
  t.tail.assign(file.begin() + l.idx1Pos, file.end());
  t.length = static_cast<int64_t>(file.size());
  t.idx1At = l.idx1Pos;
  t.idx1Bytes = 8 + 16 * static_cast<int64_t>(l.chunks.size());
  ::unlink(hostPath.c_str());
  return t;
}

// A copy of the template under device path (sparse between head and tail),
// its trailer naming it.
void WriteCopy(const Template& t, const std::string& device) {
  const int fd = ::open(bb::board::Path(device).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<uint8_t> tail = t.tail;
  char* text = reinterpret_cast<char*>(&tail[tail.size() - kAviTrailerBytes + kAviTrailerTextAt]);
  std::memset(text, 0, 256);
  std::snprintf(text, 256, "%s", device.c_str());
  if (::pwrite(fd, t.head.data(), t.head.size(), 0) < 0 || ::pwrite(fd, tail.data(), tail.size(), t.tailAt) < 0 ||
      ::ftruncate(fd, t.length) != 0) {
    std::perror("write");
  }
  ::close(fd);
}

bool Report(const char* what, double checkMs, double bareMs) {
  const double ratio = checkMs / bareMs;
  std::printf("%-9s check %9.2f ms   bare loop %9.2f ms   ratio %.2f (target <= 2.00) %s\n", what, checkMs, bareMs,
              ratio, ratio <= 2.0 ? "ok" : "MISS");
  return ratio <= 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 30000, recordings = 4000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--recordings") == 0) recordings = std::atoi(argv[i + 1]);
  }
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  bb::sim::TempBoard board(options);

  // ---- deletion ----
  MakeFolder("/mnt/mmc/INF");
  std::string log;
  std::vector<std::string> paths;
  for (int i = 0; i < lines; ++i) {
    char path[96];
    std::snprintf(path, sizeof path, "/mnt/mmc/INF/2023%04d_%06d_INF_1.avi", i / 1000 + 100, i % 1000000);
    paths.emplace_back(path);
    log += path;
    log += "\n";
    if (i % 10 != 0) std::ofstream(bb::board::Path(path)) << "";
  }
  std::ofstream(bb::board::Path(kKsRecordedFileLog), std::ios::binary) << log;
  size_t gone = 0;
  const double bareDelete = BestMs([&] {
    std::ifstream in(bb::board::Path(kKsRecordedFileLog));
    std::string line;
    gone = 0;
    while (std::getline(in, line)) gone += ::access(bb::board::Path(line).c_str(), F_OK) != 0;
  });
  KsIntegrityCounts deleted;
  const double checkDelete = BestMs([&] {
    std::vector<KS_INTEGRITY_ENTRY> entries;
    deleted = KsDeleteCheck(&entries, nullptr);
  });
  if (deleted.fail != static_cast<int>(gone) || deleted.entries != lines) {
    std::fprintf(stderr, "deletion check: %d of %d gone, %zu expected\n", deleted.fail, deleted.entries, gone);
    return 1;
  }

  // ---- change ----
  MakeFolder("/mnt/mmc/EVENT");
  const Template t = MakeTemplate(bb::board::Path("/mnt/mmc/EVENT/template.avi"));
  std::vector<std::string> devices;
  for (int i = 0; i < recordings; ++i) {
    char device[96];
    std::snprintf(device, sizeof device, "/mnt/mmc/EVENT/2023%04d_%06d_EVT_1.avi", 101 + i / 100000, i);
    WriteCopy(t, device);
    devices.emplace_back(device);
  }
  const int64_t trailerAt = t.length - kAviTrailerBytes;
  const double bareChange = BestMs([&] {
    std::vector<uint8_t> buffer(static_cast<size_t>(t.idx1Bytes));
    uint8_t small[kAviTrailerBytes];
    for (const std::string& device : devices) {
      const int fd = ::open(bb::board::Path(device).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fd < 0 || ::fstat(fd, &st) != 0 || ::pread(fd, small, 12, 0) != 12 ||
          ::pread(fd, buffer.data(), buffer.size(), t.idx1At) != static_cast<ssize_t>(buffer.size()) ||
          ::pread(fd, small, sizeof small, trailerAt) != static_cast<ssize_t>(sizeof small)) {
        std::perror(device.c_str());
      }
      ::close(fd);
    }
  });
  KsIntegrityCounts changed;
  const double checkChange = BestMs([&] {
    std::vector<KS_INTEGRITY_ENTRY> entries;
    changed = KsChangeCheck(&entries, nullptr);
  });
  if (changed.ok != recordings || changed.entries != recordings) {
    std::fprintf(stderr, "change check: %d of %d untouched, %d expected\n", changed.ok, changed.entries, recordings);
    return 1;
  }

  std::printf("integrity checks: %d log lines (%zu gone), %d recordings (index of %lld bytes)\n", lines, gone,
              recordings, static_cast<long long>(t.idx1Bytes));
  const bool deletionOk = Report("deletion", checkDelete, bareDelete);
  const bool changeOk = Report("change", checkChange, bareChange);
  return deletionOk && changeOk ? 0 : 1;
}
