// CPU cost of recording: two channels with sound, sensor samples and the
// overlay line into one-minute drive files, at the default configuration
// (1920 x 1080, 30 pictures a second, 7 and 5 Mbit/s) and at the small
// sizes tests and the demo use. The pipeline runs on its manual clock as fast as it can, so the
// figures are the processor time (all threads) and the elapsed time per
// second of recording: the ratio against real time. Below 1 the recorder
// keeps up; the room to spare is what is left of the second.
//
//   media_bench [seconds of recording per case, default 10]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/app_font.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"

namespace fs = std::filesystem;

namespace {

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

double CpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Case {
  const char* name;
  int width, height, fps, frontBitrate, rearBitrate;
};

void Run(const Case& c, int seconds) {
  bb::media::testing::ManualMediaClock clock;
  VRKBB_INIT_PARAM init{};
  init.videoCount = 2;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  if (VRKBB_Init(&h, &init) != 0) return;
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
    return;
  }
  g_bytes = 0;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  uint8_t sample[72] = {0};
  for (int ms = 0; ms < seconds * 1000; ms += 50) {
    VRKBB_TestAdvance(h, 50);
    VRKBB_PutData(h, 0, sample, sizeof sample);
  }
  VRKBB_Stop(h, 0);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%-28s %4dx%-4d @%2d  cpu/real %.3f  elapsed/real %.3f  room %3.0f%%  %.1f MB written\n", c.name,
              c.width, c.height, c.fps, cpu / seconds, wall / seconds, 100.0 * (1.0 - wall / seconds),
              g_bytes / 1e6);
  VRKBB_Deinit(h);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds < 1) seconds = 10;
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
  for (const Case& c : cases) Run(c, seconds);
  fs::remove_all(g_root);
  return 0;
}
