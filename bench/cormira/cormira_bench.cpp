// The player against its baselines, on a two-channel 1080p recording of the
// pipeline (30 pictures a second), each measured in the same run:
//  1. the processor time of the player decoding and showing both channels
//     without its clock, against `ffmpeg -i FRONT -i REAR -map 0:v -map 1:v
//     -f null -` decoding the same files; target: within 2x of ffmpeg's
//     (processor time, as the two spread over different numbers of threads);
//  2. real-time play of both channels: no picture shown later than a
//     picture's time after it was due, and every picture shown;
//  3. the program: a play request (3005) to its answer (2096), against the
//     bare queue's round trip; target under 1 s (corvis waits 15 s); and the
//     period of the position reports (2105) over 10 s; target 1 s +- 0.2 s.
// Exits 1 when a target is missed, 2 when it cannot measure (no
// recording, no ffmpeg, no program).
//
//   cormira_bench [seconds of the recording, default 60] [seconds of real-time play, default 10]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "corvis_standin.h"
#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "media/vrkplayer.h"
#include "media/vrkplayer_testing.h"
#include "recording_maker.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

using Clock = std::chrono::steady_clock;

// What each part measured, for the last line.
struct Results {
  bool measured = true;
  double decodeRatio = 0;
  long long late = -1;
  double answerMs = 0;
  double period = 0, farthestMs = 0;
};
Results g_results;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Cpu(int who) {
  rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct EndOfStream {
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  static void Cb(VRKPLAYER_HANDLE, void* user, int, int event, int64_t) {
    auto* e = static_cast<EndOfStream*>(user);
    if (event != VRK_EVT_EOS) return;
    std::lock_guard<std::mutex> lock(e->mu);
    e->ended = true;
    e->cv.notify_all();
  }
  bool Wait(int seconds) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended; });
  }
};

VRKPLAYER_MEDIA_PARAM Media(const std::vector<std::string>& files) {
  VRKPLAYER_MEDIA_PARAM m{};
  for (size_t i = 0; i < files.size(); ++i) std::snprintf(m.path[i], sizeof m.path[i], "%s", files[i].c_str());
  m.count = static_cast<int32_t>(files.size());
  m.multidec = 1;
  m.reusedec = 1;
  return m;
}

// 1: decoding without the clock, beside ffmpeg.
bool Decode(const std::vector<std::string>& files, int seconds) {
  EndOfStream eos;
  VRKPLAYER_HANDLE h = VRKPLAYER_Init(EndOfStream::Cb, &eos);
  VRKPLAYER_MEDIA_PARAM m = Media(files);
  if (h == nullptr || VRKPLAYER_SetMedia(h, &m) != 0 || VRKPLAYER_TestFreeRun(h, 1) != 0) return false;
  auto begin = Clock::now();
  double cpu = Cpu(RUSAGE_SELF);
  VRKPLAYER_Play(h);
  bool ended = eos.Wait(seconds * 10 + 60);
  double player = Seconds(begin);
  double playerCpu = Cpu(RUSAGE_SELF) - cpu;
  VRKPLAYER_TEST_STATS stats{};
  VRKPLAYER_TestGetStats(h, &stats);
  VRKPLAYER_Deinit(h);

  begin = Clock::now();
  cpu = Cpu(RUSAGE_CHILDREN);
  bbtest::Result ff = bbtest::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", bb::board::Path(files[0]), "-i",
                                   bb::board::Path(files[1]), "-map", "0:v", "-map", "1:v", "-f", "null", "-"},
                                  {}, seconds * 10000 + 60000);
  double ffmpeg = Seconds(begin);
  double ffmpegCpu = Cpu(RUSAGE_CHILDREN) - cpu;
  if (!ended || ff.code() != 0) g_results.measured = false;
  const double ratio = ffmpegCpu > 0 ? playerCpu / ffmpegCpu : 0;
  g_results.decodeRatio = ratio;
  const bool ok = ended && ff.code() == 0 && stats.shown == 2LL * seconds * 30 && ratio <= 2.0;
  std::printf("decoding 2 x %d s of 1080p: player cpu %.2f s in %.2f s (%lld pictures shown), ffmpeg cpu %.2f s in "
              "%.2f s: %.2fx (target <= 2x)%s\n",
              seconds, playerCpu, player, static_cast<long long>(stats.shown), ffmpegCpu, ffmpeg, ratio,
              ok ? "" : "  MISSED");
  return ok;
}

// 2: real-time play of both channels.
bool RealTime(const std::vector<std::string>& files, int seconds) {
  VRKPLAYER_HANDLE h = VRKPLAYER_Init(nullptr, nullptr);
  VRKPLAYER_MEDIA_PARAM m = Media(files);
  if (h == nullptr || VRKPLAYER_SetMedia(h, &m) != 0) return false;
  VRKPLAYER_Play(h);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  VRKPLAYER_TEST_STATS stats{};
  VRKPLAYER_TestGetStats(h, &stats);
  VRKPLAYER_Deinit(h);
  const long long due = 2LL * seconds * 30;
  g_results.late = stats.late;
  const bool ok = stats.late == 0 && stats.shown >= due - 4;
  std::printf("real-time play of 2 channels for %d s: %lld of about %lld pictures shown, %lld late (target 0)%s\n",
              seconds, static_cast<long long>(stats.shown), due, static_cast<long long>(stats.late), ok ? "" : "  MISSED");
  return ok;
}

// 3: the program's answer to a play request and its position reports.
bool Program(const bb::sim::TempBoard& board, const std::vector<std::string>& files) {
  cormira_test::CorvisStandin corvis;
  // The bare queue: a message to queue 2000 and back.
  auto begin = Clock::now();
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, 1, nullptr, 0));
  corvis.Wait(1, 1000);
  const double bareMs = Seconds(begin) * 1000;

  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = bbtest::Start({bbtest::Program("cormira")}, {{"BB_SIM_ROOT", board.root()}}, quiet, quiet);
  ::close(quiet);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the program up and waiting
  double worstMs = 0;
  std::vector<int64_t> times;
  bool ok = pid > 0;
  for (int i = 0; i < 3 && ok; ++i) {
    begin = Clock::now();
    ok = corvis.Play(cormira_test::PlayRequest(files)) && corvis.Wait(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START, 15000);
    worstMs = std::max(worstMs, Seconds(begin) * 1000);
    if (i < 2) {
      corvis.Send(3008);
      ok = ok && corvis.Wait(IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP, 5000);
    }
  }
  // The reports of the last play for 10 s.
  begin = Clock::now();
  while (ok && Seconds(begin) < 10.5) {
    cormira_test::Report r;
    if (corvis.Wait(IPC_MSG_ID_CORVIS_PLAYER_UPDATE, 3000, &r)) times.push_back(r.atMs);
  }
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    bbtest::Wait(pid, 10000);
  }
  double mean = 0, worst = 0;
  for (size_t i = 2; i < times.size(); ++i) {  // the first follows the start at once
    double p = static_cast<double>(times[i] - times[i - 1]);
    mean += p;
    worst = std::max(worst, std::abs(p - 1000));
  }
  const size_t periods = times.size() > 2 ? times.size() - 2 : 0;
  mean = periods > 0 ? mean / static_cast<double>(periods) : 0;
  if (!ok) g_results.measured = false;
  g_results.answerMs = worstMs;
  g_results.period = mean / 1000;
  g_results.farthestMs = worst;
  const bool answered = ok && worstMs < 1000;
  const bool steady = periods >= 8 && worst <= 200;
  std::printf("play request to its answer: %.0f ms at most of 3, the bare queue %.2f ms (target < 1000 ms)%s\n",
              worstMs, bareMs, answered ? "" : "  MISSED");
  std::printf("position reports: %zu periods, mean %.0f ms (%.3fx of 1 s), farthest %.0f ms off (target <= 200 ms)%s\n",
              periods, mean, mean / 1000, worst, steady ? "" : "  MISSED");
  return answered && steady;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
  const int playSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  ::setenv("BB_BIN_DIR", BB_BENCH_BIN_DIR, 0);  // where cormira is
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  options.resources = false;
  bb::sim::TempBoard board(options);
  mediatest::RecordingSpec spec;
  spec.seconds = seconds;
  spec.width = 1920;
  spec.height = 1080;
  spec.fps = 30;
  spec.gop = 30;
  spec.bitrate = 6000000;
  auto begin = Clock::now();
  std::string error;
  std::vector<std::string> files = mediatest::MakeRecording(spec, &error);
  if (files.size() != 2) {
    std::printf("no recording: %s\n", error.c_str());
    return 2;
  }
  std::printf("recorded 2 x %d s of 1080p in %.1f s\n", seconds, Seconds(begin));
  bool ok = Decode(files, seconds);
  ok = RealTime(files, std::min(playSeconds, seconds)) && ok;
  ok = Program(board, files) && ok;
  const Results& r = g_results;
  std::printf("cormira: decoding %.2fx of ffmpeg's processor time (target <= 2x), %lld late pictures (target 0), "
              "answer %.0f ms (target < 1000 ms), report period %.3fx of 1 s, %.0f ms off at most (target <= 200 ms)\n",
              r.decodeRatio, r.late, r.answerMs, r.period, r.farthestMs);
  if (!r.measured) return 2;
  return ok ? 0 : 1;
}
