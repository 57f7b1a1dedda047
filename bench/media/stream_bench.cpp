// The cost of the network stream, each against a baseline of the same run:
//  1. processor time of two-channel recording at the default configuration
//     (1920 x 1080, 30 pictures a second, 7 and 5 Mbit/s) with a live stream
//     of the front camera, against the same recording without one; target:
//     under 5 % added;
//  2. processor time of sending a 60-s recording at its own rate, against
//     `ffmpeg -re -i FILE -c copy -f rtp` sending the same file to the same
//     port; target: within 2x.
// A child process on loopback takes the packets in both. Exits 1 when a
// target is missed.
//
//   stream_bench [seconds of recording for 1, default 10] [seconds of the file for 2, default 60]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
int g_seq = 0;
std::string g_keep;  // the recording kept for the second case

int Name(void*, int channel, int, char* out, size_t size) {
  std::snprintf(out, size, "/mnt/mmc/INF/20230704_%06d_INF_%d.tmp", g_seq++, channel);
  return 0;
}
void Done(void*, int, const char* path, int channel, int) {
  std::string host = g_root + path;
  std::error_code ec;
  if (!g_keep.empty() || channel != 1) {
    fs::remove(host, ec);
    return;
  }
  g_keep = host.substr(0, host.size() - 4) + ".avi";
  fs::rename(host, g_keep, ec);
}

double CpuSelf() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
double CpuChildren() {
  rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A receiver process that drains the port until killed.
pid_t Receiver(int port) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) _exit(1);
    char buf[2048];
    for (;;) recv(fd, buf, sizeof buf, 0);
  }
  return pid;
}
void End(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

VRKBB_HANDLE Recorder(int seconds, int streamPort) {
  VRKBB_INIT_PARAM init{};
  init.videoCount = 2;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  if (VRKBB_Init(&h, &init) != 0) return nullptr;
  VRKBB_MEDIA_PARAM m{};
  m.videoCount = 2;
  for (int i = 0; i < 2; i++) {
    VRKBB_VIDEO_PARAM& v = m.video[i];
    v.enable = 1;
    v.channel = i;
    v.width = 1920;
    v.height = 1080;
    v.driveBitrate = v.parkBitrate = i == 0 ? 7000000 : 5000000;
    v.driveCaptureRate = v.parkCaptureRate = v.driveEncodeRate = v.parkEncodeRate = 30;
    v.gop = 30;
  }
  m.audio = {1, "default", 16000, 16, 1, 2400, 100, 0, nullptr};
  VRKBB_START_PARAM s{};
  s.card[0].enable = 1;
  s.card[0].recordTypes = 1;
  s.card[0].startType = 1;
  s.card[0].driveMs = seconds * 1000 + 5000;
  s.card[0].name_cb = Name;
  s.card[0].done_cb = Done;
  if (VRKBB_SetMedia(h, &m) != 0 || VRKBB_Start(h, &s) != 0) {
    VRKBB_Deinit(h);
    return nullptr;
  }
  if (streamPort > 0) {
    VRKBB_STREAM_CONTROL c{};
    c.command = 1;
    c.mount = "live";
    c.port = streamPort;
    std::snprintf(c.address, sizeof c.address, "127.0.0.1");
    if (VRKBB_StreamingControl(h, &c) != 0) std::printf("the live stream did not start\n");
  }
  return h;
}

double RecordCpu(int seconds, int streamPort) {
  bb::media::testing::ManualMediaClock clock;
  VRKBB_HANDLE h = Recorder(seconds, streamPort);
  if (h == nullptr) return -1;
  const double cpu0 = CpuSelf();
  for (int ms = 0; ms < seconds * 1000; ms += 100) VRKBB_TestAdvance(h, 100);
  if (streamPort > 0) {
    // What the sender still holds goes out before the figure is taken.
    int64_t sent = -1;
    for (int i = 0; i < 50 && VRKBB_TestStreamSent(h) != sent; i++) {
      sent = VRKBB_TestStreamSent(h);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  const double cpu = CpuSelf() - cpu0;
  VRKBB_Stop(h, 0);
  VRKBB_Deinit(h);
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  const int recordSeconds = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 10;
  const int fileSeconds = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 60;
  std::string t = (fs::temp_directory_path() / "bbstreambench.XXXXXX").string();
  g_root = mkdtemp(t.data());
  setenv("BB_SIM_ROOT", g_root.c_str(), 1);
  fs::create_directories(g_root + "/mnt/mmc/INF");
  const int port = 46000 + getpid() % 1000 * 2;
  bool ok = true;

  // 1. Recording with and without the live stream, alternating, the least
  // of three runs each (the machine's other load only ever adds).
  pid_t rx = Receiver(port);
  double base = 1e9, live = 1e9;
  for (int round = 0; round < 3; round++) {
    base = std::min(base, RecordCpu(recordSeconds, 0));
    live = std::min(live, RecordCpu(recordSeconds, port));
  }
  End(rx);
  const double added = live / base - 1.0;
  std::printf("recording 2 x 1920x1080@30 for %d s: cpu %.2f s, with a live stream %.2f s: %+.1f%% (target < 5%%)\n",
              recordSeconds, base, live, 100 * added);
  if (!(added < 0.05)) ok = false;

  // 2. A recording of fileSeconds sent at its rate, beside ffmpeg.
  g_keep.clear();
  {
    bb::media::testing::ManualMediaClock clock;
    VRKBB_HANDLE h = Recorder(fileSeconds, 0);
    if (h != nullptr) {
      for (int ms = 0; ms < fileSeconds * 1000; ms += 100) VRKBB_TestAdvance(h, 100);
      VRKBB_Stop(h, 0);
      VRKBB_Deinit(h);
    }
  }
  if (g_keep.empty()) {
    std::printf("stream: no recording to send: not measured\n");
    return 2;
  }
  rx = Receiver(port);
  VRKBB_HANDLE h = nullptr;
  VRKBB_INIT_PARAM init{};
  init.videoCount = 1;
  VRKBB_Init(&h, &init);
  VRKBB_STREAM_CONTROL c{};
  c.command = 2;
  c.mount = "vod";
  c.port = port;
  std::snprintf(c.address, sizeof c.address, "127.0.0.1");
  const std::string board = g_keep.substr(g_root.size());
  c.path = board.c_str();
  double cpu0 = CpuSelf();
  auto t0 = std::chrono::steady_clock::now();
  if (VRKBB_StreamingControl(h, &c) != 0) {
    std::printf("stream: the recording did not stream\n");
    return 1;
  }
  int64_t last = -1;
  while (VRKBB_TestStreamSent(h) != last || std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
    last = VRKBB_TestStreamSent(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const double ours = CpuSelf() - cpu0;
  const double oursWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  VRKBB_Deinit(h);

  cpu0 = CpuChildren();
  t0 = std::chrono::steady_clock::now();
  pid_t ff = fork();
  if (ff == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string url = "rtp://127.0.0.1:" + std::to_string(port);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-re", "-i", g_keep.c_str(), "-map", "0:v:0", "-c", "copy", "-f", "rtp",
           url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(ff, &st, 0);
  const double theirs = CpuChildren() - cpu0;
  const double theirWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  End(rx);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::printf("stream: ffmpeg did not send the recording (status %d): not measured\n", st);
    return 2;
  }
  const double ratio = ours / std::max(theirs, 1e-3);
  std::printf("sending a %d-s recording: cpu %.2f s in %.1f s, ffmpeg %.2f s in %.1f s: %.2fx (target <= 2x)\n",
              fileSeconds, ours, oursWall, theirs, theirWall, ratio);
  if (!(ratio <= 2.0)) ok = false;
  fs::remove_all(g_root);
  std::printf("stream: a live stream adds %+.1f%% (target < 5%%), sending / ffmpeg %.2f (target <= 2): %s\n",
              100 * added, ratio, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
