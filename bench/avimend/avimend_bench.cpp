// Repair time of a cut recording (sparse fixture, 1 GiB by default), side
// by side in one run with reading the file once (cat to /dev/null) and with
// remuxing it (ffmpeg -i cut.avi -c copy), printed as ratios. The repair
// walks chunk headers only, so it must cost a small fraction of one read.
//
//   avimend_bench [--mib N] [--runs R] [--dir FOLDER]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "avi_fixture.h"
#include "avimend.h"

extern char** environ;

using namespace avifix;

namespace {

std::string Dir(const char* argv0) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string p = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  return p.substr(0, p.rfind('/'));
}

// Runs argv with stdout (and stderr) to /dev/null; returns seconds.
double Timed(const std::vector<std::string>& args, const char* stdoutTo = "/dev/null") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, stdoutTo, O_WRONLY, 0);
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

long long ReadBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  unsetenv("BB_SIM_ROOT");  // the paths here are files of this machine
  int mib = 1024, runs = 5;
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  dir += "/avimend-bench";
  mkdir(dir.c_str(), 0700);
  const std::string cut = dir + "/cut.avi", remux = dir + "/remux.avi";
  const std::string avimend = Dir(argv[0]) + "/avimend";

  // A drive recording: 30 frames a second of 60-140 KB, audio and user data.
  Spec s;
  s.sparse = true;
  s.gop = 30;
  s.videoMin = 60 * 1024;
  s.videoMax = 140 * 1024;
  s.frames = static_cast<int>(int64_t(mib) * 1024 * 1024 / (100 * 1024 + 1600));
  auto make = [&] {
    Layout l = Write(cut, s, Mode::Live);
    size_t i = l.chunks.size() - 1;
    while (!l.chunks[i].IsVideo()) i--;
    Resize(cut, l.chunks[i].pos + 8 + l.chunks[i].size / 2);
    // On the card the recording is written already: the repair's own sync
    // must not pay for the fixture's writes.
    int fd = open(cut.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
    return l;
  };
  Layout l = make();
  const long long size = FileSize(cut);
  std::printf("avimend bench: cut recording of %lld bytes, %zu chunks, %d runs (median)\n", size, l.chunks.size(), runs);

  // Bytes the repair reads, counted in this process.
  {
    FILE* out = std::fopen("/dev/null", "w");
    std::string path = cut;
    char* args[] = {const_cast<char*>("avimend"), &path[0], nullptr};
    long long r0 = ReadBytes();
    int rc = avimend_run(2, args, out);
    long long r1 = ReadBytes();
    std::fclose(out);
    if (rc != 0) return std::fprintf(stderr, "repair failed\n"), 1;
    std::printf("  repair reads %lld bytes: %.3f %% of the file\n", r1 - r0, 100.0 * double(r1 - r0) / double(size));
  }

  std::vector<double> repair, cat, ffmpeg;
  for (int i = 0; i < runs; i++) {
    make();
    Timed({"cat", cut});  // same cache state for all three
    repair.push_back(Timed({avimend, cut}));
    cat.push_back(Timed({"cat", cut}));
    make();
    ffmpeg.push_back(Timed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", cut, "-c", "copy", remux}));
    unlink(remux.c_str());
  }
  const double r = Median(repair), c = Median(cat), f = Median(ffmpeg);
  std::printf("  repair            %8.4f s\n", r);
  std::printf("  cat > /dev/null   %8.4f s\n", c);
  std::printf("  ffmpeg -c copy    %8.4f s\n", f);
  std::printf("  ratio repair / read once    %.4f\n", r / c);
  std::printf("  ratio repair / ffmpeg remux %.4f\n", r / f);
  unlink(cut.c_str());
  rmdir(dir.c_str());
  return 0;
}
