// Sentences a second through the GPS driver's chunk handling (sentence
// search, assembler, parse and the connection step, one line a chunk as
// the receiver's line delivers them) on a recorded NMEA file of about
// 1 MB, beside gpsd's gpsdecode decoding the same file in the same run.
// Target: at least gpsdecode's rate.
//
//   drivers_gps_bench [rounds]     (5 by default; the best of each side)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/gps_receiver.h"
#include "spdcam_gen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Quiet : GpsSink {
  int LogLevel() override { return 0; }
  void Log(int, const char*) override {}
  void Post(int, int) override { ++posts; }
  void PostTimeSync(const GPS_GPRMC&) override {}
  void PushLog(bool, const char*) override {}
  uint64_t ElapsedMs() override { return ++ms; }
  int64_t WallSeconds() override { return 1700000000; }
  bool SafecamActive() override { return false; }
  bool SafecamOpen() override { return false; }
  void SafecamReadGps(const GPS_GPRMC&, int) override {}
  void SafecamReset() override {}
  uint64_t ms = 0;
  int posts = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double OursOnce(const std::vector<std::string>& lines) {
  Quiet sink;
  GpsReceiver rx(&sink);
  auto start = Clock::now();
  for (const std::string& l : lines) rx.GpsProcess(1, l.data(), static_cast<int>(l.size()));
  double s = Seconds(Clock::now() - start);
  if (rx.State() != 2) std::fprintf(stderr, "gps bench: the route gave no fix\n");
  return s;
}

// gpsdecode with the file on its standard input; -1 when it cannot run.
double GpsdecodeOnce(const std::string& path) {
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int in = ::open(path.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execlp("gpsdecode", "gpsdecode", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  using namespace spdcamgen;
  LatLon home{36.0, 127.0};
  std::vector<std::string> sentences = NmeaTrack(Drive({home, Offset(home, 0, 75000)}, 60));
  std::vector<std::string> lines;
  std::string path = "/tmp/gps_bench." + std::to_string(::getpid()) + ".nmea";
  {
    std::ofstream f(path, std::ios::binary);
    for (const std::string& s : sentences) {
      lines.push_back(s + "\r\n");
      f << lines.back();
    }
  }
  size_t bytes = 0;
  for (const auto& l : lines) bytes += l.size();

  double ours = 1e9, theirs = 1e9;
  for (int i = 0; i < rounds; ++i) {
    ours = std::min(ours, OursOnce(lines));
    double t = GpsdecodeOnce(path);
    if (t < 0) {
      std::fprintf(stderr, "gps bench: gpsdecode did not run (Debian package gpsd-clients)\n");
      ::unlink(path.c_str());
      return 2;
    }
    theirs = std::min(theirs, t);
  }
  ::unlink(path.c_str());
  double n = static_cast<double>(lines.size());
  double ourRate = n / ours, theirRate = n / theirs;
  std::printf("gps bench: %zu sentences, %zu bytes\n", lines.size(), bytes);
  std::printf("gps bench: chunk handling %.0f sentences/s, gpsdecode %.0f sentences/s\n", ourRate, theirRate);
  std::printf("gps bench: ratio %.2f (target >= 1.00)\n", ourRate / theirRate);
  return ourRate >= theirRate ? 0 : 1;
}
