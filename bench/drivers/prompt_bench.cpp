// Time from a prompt request to the start of its player, against a bare
// start of the same player in the same run: the board's aplay stand-in
// stamps its start (the monotonic clock) into the journal, and each sample
// is that stamp less the time of the request or of the start call. The
// queue and the player's thread must add under 1 ms (medians).
//
//   drivers_prompt_bench [samples]     (40 of each by default)
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "drivers/audio.h"
#include "drivers/speaker.h"
#include "log/bb_log.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"

namespace {

constexpr const char* kPrompt = "/mnt/blackbox/bench.wav";

const char* BenchPath(int) { return kPrompt; }

double Now() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The start stamp of the play that follows `before` plays.
bool Started(const bb::sim::Board& board, size_t before, double* at) {
  for (int i = 0; i < 5000; ++i) {
    auto sounds = bb::sim::SoundsPlayed(board);
    if (sounds.size() > before) {
      *at = sounds[before].at;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 40;
  if (samples <= 0) samples = 40;
  bb::LogSetSink([](const char*, size_t) {});
  bb::sim::TempBoard board;
  std::ofstream(board->Path(kPrompt), std::ios::binary) << bb::sim::MakeWav(0.01);
  DeviceDrvSetWavPathSource(&BenchPath);
  auto speaker = std::make_shared<CSpeaker>(13, "Speaker Driver");
  auto audio = std::make_shared<CAudio>(0, speaker, "Audio Driver");

  std::vector<double> bare, prompt;
  size_t plays = 0;
  for (int i = 0; i < samples; ++i) {
    // The player started directly, as the thread starts it.
    double t0 = Now();
    pid_t pid = bb::board::Spawn({"/usr/bin/aplay", "-twav", kPrompt});
    double at = 0;
    if (pid <= 0 || !Started(board.board(), plays++, &at)) {
      std::fprintf(stderr, "prompt_bench: the player did not start\n");
      return 2;
    }
    bare.push_back(at - t0);
    ::waitpid(pid, nullptr, 0);

    // A request through the queue and the player's thread.
    t0 = Now();
    audio->Play({1000, -1, -1, 50});
    if (!Started(board.board(), plays++, &at)) {
      std::fprintf(stderr, "prompt_bench: the prompt did not play\n");
      return 2;
    }
    prompt.push_back(at - t0);
    while (audio->PlayStatus() != CAudio::kIdle) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.reset();
  DeviceDrvSetWavPathSource(nullptr);
  bb::LogSetSink(nullptr);

  double b = Median(bare) * 1000, p = Median(prompt) * 1000;
  double added = p - b;
  bool ok = added < 1.0;
  std::printf("bare player start (median of %d): %.3f ms\n", samples, b);
  std::printf("prompt request to player start (median of %d): %.3f ms\n", samples, p);
  std::printf("ratio request/bare: %.3f; queue and thread add %.3f ms; target under 1 ms: %s\n", b > 0 ? p / b : 0.0,
              added, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
