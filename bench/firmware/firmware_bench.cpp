// The firmware image's check (FWUpgradeFileAnalyze: mark, checksum and
// signature in one pass of fixed blocks) on signed images of 64 MiB and
// 256 MiB, side by side in one run with sha512sum reading the same file,
// each a process of its own so its peak RSS is its own. The cache is warm
// for both (the file is read once before).
//
// Targets: the check takes at most 1.5 times sha512sum's time at both
// sizes, and its peak RSS at 256 MiB is that at 64 MiB (within 2 MiB): the
// image is never held whole. The last line gives the ratios; the exit
// status is 1 when one is missed.
//
//   firmware_bench [--runs R] [--dir FOLDER]
//   firmware_bench --check ROOT PATH     (the measured child)
#include <fcntl.h>
#include <ftw.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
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

#include "app/firmware/app_firmware.h"
#include "fw_image_gen.h"

extern char** environ;

namespace {

constexpr double kTimeTarget = 1.5;
constexpr long kRssSlackKiB = 2048;

struct Run {
  double seconds;
  long maxRssKiB;
};

// Runs argv with its output on /dev/null; its time and peak RSS.
Run Timed(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> store = args, envStore = env;
  for (char** e = environ; *e != nullptr; ++e) envStore.push_back(*e);
  std::vector<char*> argv, envp;
  for (auto& s : store) argv.push_back(&s[0]);
  for (auto& s : envStore) envp.push_back(&s[0]);
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "firmware bench: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "firmware bench: %s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return {std::chrono::duration<double>(t1 - t0).count(), ru.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A signed image of size bytes with one root file system partition,
// written and signed a block at a time.
bool WriteImage(const std::string& path, int64_t size, const fwgen::Key& key) {
  const int64_t payload = size - FW_HEADER_SIZE - FW_SIG_SIZE - FW_TRAILER_SIZE;
  FIRMWARE_HEADER h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.text1, "KT-71A", 6);
  std::memcpy(h.text2, "bench", 5);
  h.rootfs = FW_PART{FW_HEADER_SIZE, static_cast<uint32_t>(payload)};
  h.signature = FW_PART{static_cast<uint32_t>(FW_HEADER_SIZE + payload), FW_SIG_SIZE};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  crypto_sign_state st;
  crypto_sign_init(&st);
  uint32_t sum = 0;
  auto put = [&](const uint8_t* p, size_t n, bool sign) {
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
    if (sign) crypto_sign_update(&st, p, n);
    for (size_t i = 0; i < n; ++i) sum += p[i];
  };
  put(reinterpret_cast<const uint8_t*>(&h), sizeof h, true);
  std::vector<uint8_t> block(1 << 20);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int64_t left = payload; left > 0;) {
    for (auto& b : block) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      b = static_cast<uint8_t>(x);
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    put(block.data(), n, true);
    left -= static_cast<int64_t>(n);
  }
  FW_SIGNATURE sig;
  std::memcpy(sig.magic, FW_SIG_MAGIC, sizeof sig.magic);
  sig.keyNumber = key.number;
  crypto_sign_final_create(&st, sig.signature, nullptr, key.sk);
  put(reinterpret_cast<const uint8_t*>(&sig), sizeof sig, false);
  put(FW_TRAILER_MARK, FW_MARK_SIZE, false);
  const uint8_t checksum = static_cast<uint8_t>(-static_cast<uint8_t>(sum));
  out.write(reinterpret_cast<const char*>(&checksum), 1);
  return out.good();
}

// A board root that holds the image's folder and the key.
std::string MakeRoot(const std::string& dir, const fwgen::Key& key) {
  const std::string root = dir + "/root";
  for (const char* d : {"", "/mnt", "/mnt/mmc", "/mnt/blackbox", "/mnt/blackbox/bin"}) {
    ::mkdir((root + d).c_str(), 0755);
  }
  std::ofstream(root + FW_KEY_FILE) << fwgen::PublicKeyText(key);
  return root;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

int Check(const char* root, const char* path) {
  ::setenv("BB_SIM_ROOT", root, 1);
  FWInit();
  return FWUpgradeFileAnalyze(path) == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2], argv[3]);
  unsetenv("BB_SIM_ROOT");
  int runs = 5;
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  if (sodium_init() < 0) return 1;
  dir += "/firmware-bench-" + std::to_string(getpid());
  ::mkdir(dir.c_str(), 0700);
  const fwgen::Key key = fwgen::TestKey();
  const std::string root = MakeRoot(dir, key);
  const std::string self = "/proc/self/exe";
  char exe[4096];
  ssize_t n = ::readlink(self.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return 1;
  exe[n] = '\0';

  std::printf("firmware bench: the image check against sha512sum of the same file, %d runs (median)\n", runs);
  bool ok = true;
  long rss[2] = {0, 0};
  double ratios[2] = {0, 0};
  const int64_t sizes[2] = {int64_t{64} << 20, int64_t{256} << 20};
  for (int s = 0; s < 2; ++s) {
    const std::string image = "/mnt/mmc/firmware.bin";
    const std::string host = root + image;
    if (!WriteImage(host, sizes[s], key)) {
      std::fprintf(stderr, "firmware bench: cannot write %s\n", host.c_str());
      return 1;
    }
    Timed({"cat", host});  // the cache warm for both
    std::vector<double> check, sha, ratio;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
      // In turns, so neither always runs on what the other left.
      Run a, b;
      if (i % 2 == 0) {
        a = Timed({exe, "--check", root, image});
        b = Timed({"sha512sum", host});
      } else {
        b = Timed({"sha512sum", host});
        a = Timed({exe, "--check", root, image});
      }
      check.push_back(a.seconds);
      sha.push_back(b.seconds);
      ratio.push_back(a.seconds / b.seconds);
      peak = std::max(peak, a.maxRssKiB);
    }
    rss[s] = peak;
    ratios[s] = Median(ratio);
    std::printf("  %3lld MiB: check %.3f s, sha512sum %.3f s, ratio %.2f (target %.1f); check peak RSS %ld KiB\n",
                static_cast<long long>(sizes[s] >> 20), Median(check), Median(sha), ratios[s], kTimeTarget, peak);
    ok = ok && ratios[s] <= kTimeTarget;
    ::unlink(host.c_str());
  }
  const bool flat = rss[1] - rss[0] <= kRssSlackKiB;
  ok = ok && flat;
  ::nftw(dir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  std::printf("firmware bench: ratio %.2f at 64 MiB, %.2f at 256 MiB (target %.1f); peak RSS %ld KiB and %ld KiB "
              "(the same within %ld KiB) -> %s\n",
              ratios[0], ratios[1], kTimeTarget, rss[0], rss[1], kRssSlackKiB, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
