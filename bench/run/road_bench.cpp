// What the owner of the device feels, measured on a simulated board with
// the real programs (the figures of one run):
//   - the video lost at a power cut: the cut time less the time of the last
//     picture of the file the device repaired, over several cut moments;
//   - the start-up time from corvad's start to the first picture on the
//     card, cold and after each cut (which includes the repair);
//   - the pictures lost between consecutive loop files (target: none);
//   - correx's resident memory after 1 and after 5 minutes of recording at
//     the configured picture size (target: flat, at most 10 % more).
// Exits 1 when a target is missed.
//
//   road_bench [cuts, default 5] [minutes of the memory run, default 5]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "run/run_device.h"

namespace {

using runtest::Device;
using runtest::NowMs;

constexpr int kFps = 30;

void Sleep(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The file being written with its first picture on the card, and when that
// was first seen; a file cut earlier (still waiting for its repair) is not
// it.
bool FirstPicture(Device& d, const std::string& cut, std::string* path, int64_t* at, int ms) {
  return runtest::WaitFor(
      [&] {
        for (const std::string& f : d.Files("INF", ".tmp")) {
          if (f == cut) continue;
          struct stat st;
          // The headers fill the first 4096 bytes; a chunk after them is a picture.
          if (::stat(f.c_str(), &st) == 0 && st.st_size > 4096 + 8) {
            *path = f;
            *at = NowMs();
            return true;
          }
        }
        return false;
      },
      ms);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Power cuts at several moments of a file: the loss, and the start-ups.
void PowerCuts(int cuts) {
  runtest::DeviceOptions o;
  o.driveSeconds = 60;
  Device d(o);
  std::vector<double> lost, startAfterCut;
  double coldStart = -1;
  std::string cutFile;
  int64_t cutAt = 0, openedAt = 0;
  for (int i = 0; i <= cuts; ++i) {
    const int64_t started = NowMs();
    d.Start();
    std::string path;
    int64_t first = 0;
    if (!FirstPicture(d, cutFile, &path, &first, 60000)) {
      std::printf("power cut %d: nothing recorded after the start\n", i);
      return;
    }
    const double startUp = (first - started) / 1000.0;
    if (i == 0) coldStart = startUp;
    else startAfterCut.push_back(startUp);
    if (!cutFile.empty()) {
      // The file cut last time, repaired by the device at its card start.
      const std::string repaired = cutFile.substr(0, cutFile.size() - 3) + "avi";
      runtest::Video v = runtest::Probe(repaired);
      // Seen to within a poll of the first picture: a loss below that is none.
      const double loss = std::max(0.0, (cutAt - openedAt) / 1000.0 - v.seconds);
      std::printf("  cut %d at %5.2f s of a file: %s, %.2f s lost\n", i, (cutAt - openedAt) / 1000.0,
                  v.plays ? "repaired" : "NOT REPAIRED", loss);
      lost.push_back(v.plays ? loss : (cutAt - openedAt) / 1000.0);
    }
    if (i == cuts) break;
    // A new moment each time, between one and seven seconds into the file.
    openedAt = first;
    cutFile = path;
    Sleep(std::max<int64_t>(0, 1000 + (i * 1370) % 6000 - (NowMs() - first)));
    cutAt = NowMs();
    d.Cut();
  }
  double mean = 0, worst = 0;
  for (double l : lost) {
    mean += l / static_cast<double>(lost.size());
    worst = std::max(worst, l);
  }
  std::printf("video lost at a power cut:        %.2f s on average, %.2f s at most (%zu cuts)\n", mean, worst,
              lost.size());
  std::printf("start-up to the first picture:    %.2f s cold, %.2f s after a cut (median, with the repair)\n",
              coldStart, Median(startAfterCut));
}

// Consecutive 2-s loop files: the pictures lost at the changes, -1 when
// there was no change.
int LoopGaps(int files) {
  Device d;
  d.Start();
  runtest::WaitFor([&] { return d.Files("INF", ".avi").size() >= static_cast<size_t>(files); }, files * 2000 + 60000);
  std::vector<std::string> f = d.Files("INF", ".avi");
  int changes = 0, lostTotal = 0, worst = 0;
  for (size_t i = 1; i < f.size(); ++i) {
    const int step = runtest::PictureStep(f[i - 1], f[i], kFps);
    const int lost = step < 0 ? 1000 : step - 1;  // -1: a repeated picture
    ++changes;
    lostTotal += std::abs(lost);
    worst = std::max(worst, std::abs(lost));
  }
  std::printf("pictures lost between loop files: %d in %d changes, %d at most (target 0)\n", lostTotal, changes, worst);
  return changes > 0 ? lostTotal : -1;
}

int64_t ResidentKB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

// correx's memory at the configured size after n minutes against after
// one, -1 when it was not measured.
double Memory(int minutes) {
  runtest::DeviceOptions o;
  o.driveSeconds = 60;
  o.cameraSize = "";  // the configured size
  Device d(o);
  d.Start();
  std::string path;
  int64_t first = 0;
  if (!FirstPicture(d, "", &path, &first, 60000)) {
    std::printf("memory: nothing recorded\n");
    return -1;
  }
  const int pid = AppIsRunning("correx");
  Sleep(60000 - (NowMs() - first));
  const int64_t one = ResidentKB(pid);
  Sleep(int64_t{minutes} * 60000 - (NowMs() - first));
  const int64_t later = ResidentKB(pid);
  const double ratio = one > 0 ? static_cast<double>(later) / static_cast<double>(one) : 0;
  std::printf("correx resident memory:           %.1f MB after 1 min, %.1f MB after %d min (%.3f, target <= 1.10)\n",
              one / 1024.0, later / 1024.0, minutes, ratio);
  return one > 0 && later > 0 ? ratio : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int cuts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int minutes = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;
  if (std::getenv("BB_BIN_DIR") == nullptr) {
    // The programs are built beside the benchmarks' folder.
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    ::setenv("BB_BIN_DIR", bin.c_str(), 1);
  }
  std::printf("the device on a simulated board with the real programs\n");
  PowerCuts(cuts);
  const int lost = LoopGaps(10);
  const double memory = Memory(minutes);
  const bool ok = lost == 0 && memory >= 0 && memory <= 1.10;
  std::printf("road: pictures lost between loop files %d (target 0), memory after %d min / 1 min %.3f (target <= 1.10): "
              "%s\n",
              lost, minutes, memory, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
