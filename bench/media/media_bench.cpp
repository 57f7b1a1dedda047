// CPU cost of recording: two channels with sound, sensor samples and the
// overlay line into one-minute drive files, at the default configuration
// (1920 x 1080, 30 pictures a second, 7 and 5 Mbit/s) and at the small
// sizes tests and the demo use. The pipeline runs on its manual clock as
// fast as it can, so the figures are the processor time (all threads) and
// the elapsed time per second of recording: the ratio against real time.
// Below 1 the recorder keeps up; the room to spare is what is left of the
// second.
//
// The baseline, at the default configuration: ffmpeg encoding the same
// pictures (the simulated cameras' frames with the same overlay line, fed
// raw on a pipe) with the same x264 settings into AVI files, one process a
// channel; its processor time is the encoder's own. The two take turns,
// and the least of three runs each counts.
//
// Targets at the default configuration: below 1 CPU-second per second of
// recording, and within 1.1x of ffmpeg's processor time. The last line
// holds the ratios and the targets; the exit status is 1 on a miss, 2 when
// it cannot measure.
//
//   media_bench [seconds of recording per case, default 10]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/app_font.h"
#include "media/sim_camera.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRealTimeTarget = 1.0;  // CPU-seconds per second of recording
constexpr double kFfmpegTarget = 1.1;    // ours / ffmpeg's

std::string g_root;
int g_seq = 0;
int64_t g_bytes = 0;

int Name(void*, int channel, int kind, char* out, size_t size) {
  std::snprintf(out, size, "/mnt/mmc/INF/20230704_%06d_INF_%d.tmp", g_seq++, channel);
  return 0;
}
void Done(void*, int, const char* path, int, int) {
  std::string host = g_root + path;
  std::error_code ec;
  g_bytes += static_cast<int64_t>(fs::file_size(host, ec));
  fs::remove(host, ec);  // keep the disk free
}

// The recorder's overlay: one line of about 60 characters per picture.
void Overlay(YUV_FRAME* frame, int rear, int, int width, int height) {
  AppFontDraw_YUV(frame, rear ? " [TAVENOR KT-71A V1.00] 2023/07/04 09:30:15 R 12.3V 063KM/H "
                              : " [TAVENOR KT-71A V1.00] 2023/07/04 09:30:15 F 12.3V 063KM/H ",
                  APP_FONT_POS{width / 2 - 512, height - 32, 0xffff});
}

double Seconds(const struct rusage& ru) {
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
double CpuSelf() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return Seconds(ru);
}
double CpuChildren() {
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return Seconds(ru);
}

struct Case {
  const char* name;
  int width, height, fps, frontBitrate, rearBitrate;
};

// Processor seconds per second of recording, or -1 when the pipeline did
// not start.
double Run(const Case& c, int seconds) {
  bb::media::testing::ManualMediaClock clock;
  VRKBB_INIT_PARAM init{};
  init.videoCount = 2;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  if (VRKBB_Init(&h, &init) != 0) return -1;
  VRKBB_MEDIA_PARAM m{};
  m.videoCount = 2;
  for (int i = 0; i < 2; i++) {
    VRKBB_VIDEO_PARAM& v = m.video[i];
    v.enable = 1;
    v.channel = i;
    v.width = c.width;
    v.height = c.height;
    v.driveBitrate = v.parkBitrate = i == 0 ? c.frontBitrate : c.rearBitrate;
    v.driveCaptureRate = v.parkCaptureRate = c.fps;
    v.driveEncodeRate = v.parkEncodeRate = c.fps;
    v.gop = c.fps;
    v.userData = 1;
    v.textOverlay = 1;
    v.textOverlay_cb = Overlay;
  }
  m.audio = {1, "default", 16000, 16, 1, 2400, 100, 0, nullptr};
  m.userDataRate = 20;
  VRKBB_START_PARAM s{};
  VRKBB_CARD_PARAM& card = s.card[0];
  card.enable = 1;
  card.recordTypes = 1 | 2;
  card.startType = 1;
  card.driveMs = 60000;
  card.preEventMs = 10000;
  card.eventMs = 10000;
  card.syncFlush = 1;
  card.name_cb = Name;
  card.done_cb = Done;
  if (VRKBB_SetMedia(h, &m) != 0 || VRKBB_Start(h, &s) != 0) {
    std::printf("%s: the pipeline did not start\n", c.name);
    VRKBB_Deinit(h);
    return -1;
  }
  g_bytes = 0;
  const double cpu0 = CpuSelf();
  const auto t0 = std::chrono::steady_clock::now();
  uint8_t sample[72] = {0};
  for (int ms = 0; ms < seconds * 1000; ms += 50) {
    VRKBB_TestAdvance(h, 50);
    VRKBB_PutData(h, 0, sample, sizeof sample);
  }
  VRKBB_Stop(h, 0);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = CpuSelf() - cpu0;
  std::printf("%-28s %4dx%-4d @%2d  cpu/real %.3f  elapsed/real %.3f  room %3.0f%%  %.1f MB written\n", c.name,
              c.width, c.height, c.fps, cpu / seconds, wall / seconds, 100.0 * (1.0 - wall / seconds),
              g_bytes / 1e6);
  VRKBB_Deinit(h);
  return cpu / seconds;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// ffmpeg's processor seconds for one channel's pictures, or -1 when it did
// not run. The settings are those of the pipeline's encoder: x264
// ultrafast with zero latency (sliced threads, no B pictures), high
// profile, the bitrate as average, maximum and one second of buffer, a key
// picture a second at most.
double FfmpegChannel(const Case& c, int channel, int seconds) {
  const int bitrate = channel == 0 ? c.frontBitrate : c.rearBitrate;
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  const std::string rate = std::to_string(c.fps);
  const std::string kbps = std::to_string(bitrate / 1000) + "k";
  const std::string out = g_root + "/ffmpeg_" + std::to_string(channel) + ".avi";
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  const double cpu0 = CpuChildren();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[0], 0);
    close(pipefd[0]);
    close(pipefd[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "nv21",
           "-video_size", size.c_str(), "-framerate", rate.c_str(), "-i", "pipe:0", "-c:v", "libx264", "-preset",
           "ultrafast", "-tune", "zerolatency", "-profile:v", "high", "-threads", "4", "-b:v", kbps.c_str(),
           "-maxrate", kbps.c_str(), "-bufsize", kbps.c_str(), "-g", rate.c_str(), "-keyint_min", "1", "-f", "avi",
           "-y", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[0]);
  if (pid < 0) {
    close(pipefd[1]);
    return -1;
  }
  // The same pictures as the pipeline's: the camera at each picture's time,
  // with the overlay line.
  bb::media::SimCamera camera;
  camera.Configure(channel, c.width, c.height);
  std::vector<uint8_t> buf(static_cast<size_t>(c.width) * c.height * 3 / 2);
  bool ok = true;
  const int64_t wall0 = 1688463015LL * 1000000;  // 2023-07-04 09:30:15
  for (int64_t n = 0; ok && n < int64_t{seconds} * c.fps; n++) {
    const int64_t pts = n * 1000000 / c.fps;
    YUV_FRAME f = camera.Capture(pts, wall0 + pts);
    Overlay(&f, channel, channel, f.width, f.height);
    for (int row = 0; row < f.height; row++)
      std::memcpy(&buf[static_cast<size_t>(row) * c.width], f.y + static_cast<size_t>(row) * f.yStride, c.width);
    uint8_t* vu = &buf[static_cast<size_t>(c.width) * c.height];
    for (int row = 0; row < f.height / 2; row++)
      std::memcpy(vu + static_cast<size_t>(row) * c.width, f.vu + static_cast<size_t>(row) * f.vuStride, c.width);
    ok = WriteAll(pipefd[1], buf.data(), buf.size());
  }
  close(pipefd[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::error_code ec;
  fs::remove(out, ec);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CpuChildren() - cpu0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds < 1) seconds = 10;
  signal(SIGPIPE, SIG_IGN);
  std::string t = (fs::temp_directory_path() / "bbmediabench.XXXXXX").string();
  g_root = mkdtemp(t.data());
  setenv("BB_SIM_ROOT", g_root.c_str(), 1);
  fs::create_directories(g_root + "/mnt/mmc/INF");
  std::printf("two channels, %d s of recording per case (ratio of real time; real time = 1)\n", seconds);
  const Case cases[] = {
      {"default configuration", 1920, 1080, 30, 7000000, 5000000},
      {"demo size", 320, 180, 30, 1000000, 1000000},
      {"test size", 128, 72, 10, 300000, 300000},
  };
  for (const Case& c : cases) {
    if (&c != &cases[0]) Run(c, seconds);
  }
  // The default configuration and ffmpeg in turn, the least of three runs
  // each (the machine's other load only ever adds).
  double ours = -1, theirs = -1;
  for (int round = 0; round < 3; round++) {
    const double r = Run(cases[0], seconds);
    if (r >= 0 && (ours < 0 || r < ours)) ours = r;
    double cpu = 0;
    for (int channel = 0; channel < 2 && cpu >= 0; channel++) {
      const double one = FfmpegChannel(cases[0], channel, seconds);
      cpu = one < 0 ? -1 : cpu + one;
    }
    if (cpu > 0 && (theirs < 0 || cpu / seconds < theirs)) theirs = cpu / seconds;
  }
  fs::remove_all(g_root);
  if (ours < 0 || theirs <= 0) {
    std::printf("media: %s did not run: not measured\n", ours < 0 ? "the pipeline" : "ffmpeg (libx264)");
    return 2;
  }
  std::printf("ffmpeg, the same pictures and encoder settings  cpu/real %.3f\n", theirs);
  const double ratio = ours / theirs;
  const bool ok = ours < kRealTimeTarget && ratio <= kFfmpegTarget;
  std::printf("media: 2 x 1080p30 cpu/real %.3f (target < %.1f), cpu / ffmpeg's %.2f (target <= %.1f): %s\n", ours,
              kRealTimeTarget, ratio, kFfmpegTarget, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
