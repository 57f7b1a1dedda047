/*
 * Stores the board's acceleration as a few lines of text, parses it back and works out the value
 * of each axis at a given moment. Nothing is cached: a setter replaces the whole file and a reader
 * loads it again, which is how separate processes share one input. Shake times are compared with
 * MonotonicUs, so writer and reader must both use that clock.
 */
#include "chips/accel_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bb::sim {

namespace {

std::string InputFile(const std::string& root) { return root + "/sim/accel"; }

bool ReadSmallFile(const std::string& path, std::string* text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  // One read of at most 511 bytes is enough, as SaveAccelInput formats into 256.
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n < 0) return false;
  text->assign(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

int64_t MonotonicUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int AccelAxis(const std::string& name) {
  if (name == "x" || name == "X") return 0;
  if (name == "y" || name == "Y") return 1;
  if (name == "z" || name == "Z") return 2;
  return -1;
}

// Lines that match neither form are skipped, and a later valid line overrides an earlier one.
AccelInput LoadAccelInput(const std::string& root) {
  AccelInput in;
  std::string text;
  if (!ReadSmallFile(InputFile(root), &text)) return in;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    double a = 0, b = 0, c = 0;
    // Room for the seven characters %7s may store and the terminator.
    char axis[8] = {0};
    long long start = 0, duration = 0;
    if (std::sscanf(line.c_str(), "rest %lf %lf %lf", &a, &b, &c) == 3) {
      in.rest[0] = a;
      in.rest[1] = b;
      in.rest[2] = c;
    } else if (std::sscanf(line.c_str(), "shake %7s %lf %lld %lld", axis, &a, &start, &duration) == 4 &&
               AccelAxis(axis) >= 0 && duration > 0) {
      in.shakeAxis = AccelAxis(axis);
      in.shakeG = a;
      in.shakeStartUs = start;
      in.shakeDurationUs = duration;
    }
  }
  return in;
}

int SaveAccelInput(const std::string& root, const AccelInput& in) {
  char text[256];
  int n = std::snprintf(text, sizeof text, "rest %.4f %.4f %.4f\n", in.rest[0], in.rest[1], in.rest[2]);
  if (in.shakeAxis >= 0 && in.shakeAxis <= 2) {
    n += std::snprintf(text + n, sizeof text - n, "shake %c %.4f %lld %lld\n", "xyz"[in.shakeAxis], in.shakeG,
                       static_cast<long long>(in.shakeStartUs), static_cast<long long>(in.shakeDurationUs));
  }
  std::string path = InputFile(root);
  // The temporary file sits in the same directory so rename can replace the target in one step;
  // the pid keeps processes from sharing it.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = ::write(fd, text, static_cast<size_t>(n)) == n;
  // Kept because close and unlink may change errno before the caller sees it.
  int saved = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    saved = ok ? errno : saved;
    ::unlink(tmp.c_str());
    errno = saved;
    return -1;
  }
  return 0;
}

void AccelAt(const AccelInput& in, int64_t nowUs, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = in.rest[i];
  // The end is exclusive: a shake of 50000 us from 0 still acts at 49999 and is over at 50000.
  if (in.shakeAxis < 0 || nowUs < in.shakeStartUs || nowUs >= in.shakeStartUs + in.shakeDurationUs) return;
  // Whole half periods since the start; even ones push by +G, odd ones by -G. A 120 ms shake gives
  // + for 50 ms, - for 50 ms, then + for 20 ms.
  int64_t swing = (nowUs - in.shakeStartUs) / kShakeSwingUs;
  out[in.shakeAxis] += (swing % 2 == 0) ? in.shakeG : -in.shakeG;
}

}  // namespace bb::sim
