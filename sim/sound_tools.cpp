#include "sim/sound_tools.h"

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board/board.h"
#include "board/sim_state.h"
#include "sim/sound_board.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

double MonotonicSeconds() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// BB_SIM_TIME_SCALE (2 to 1000) shortens the play as it does the
// programs' waits.
int TimeScale() {
  const char* v = std::getenv("BB_SIM_TIME_SCALE");
  if (v == nullptr || *v == '\0') return 1;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || n < 2) return 1;
  return n > 1000 ? 1000 : static_cast<int>(n);
}

}  // namespace

int ToolAplay(const std::vector<std::string>& args) {
  // A stop (SIGTERM, SIGINT, SIGHUP) is taken while the sound lasts, so the
  // journal tells that it was cut short.
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ::signal(sig, SIG_DFL);
    sigaddset(&stops, sig);
  }
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  // The process is found by its name, as the device's player would be.
  ::prctl(PR_SET_NAME, "aplay", 0, 0, 0);

  std::string file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-t" || a == "-D" || a == "-c" || a == "-r" || a == "-f") && i + 1 < args.size()) {
      ++i;
    } else if (!a.empty() && a[0] != '-') {
      file = a;
    }
  }
  std::string wav;
  if (file.empty() || !st::ReadFile(bb::board::Path(file), &wav)) {
    std::fprintf(stderr, "aplay: %s: No such file or directory\n", file.c_str());
    return 1;
  }
  double seconds = ReadWavInfo(wav).Seconds();
  const std::string root = bb::board::Root();
  auto mixer = st::LoadKeyValues(st::SimDir(root) + "/mixer");
  auto lineout = mixer.find("lineout volume");
  st::Journal(root, "sound",
              SoundLine(file, seconds, lineout == mixer.end() ? "0" : lineout->second, MonotonicSeconds()));

  const double end = MonotonicSeconds() + std::min(seconds, 30.0) / TimeScale();
  for (;;) {
    double left = end - MonotonicSeconds();
    if (left <= 0) return 0;  // the sound's end
    timespec wait;
    wait.tv_sec = static_cast<time_t>(left);
    wait.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
    int sig = ::sigtimedwait(&stops, nullptr, &wait);
    if (sig > 0) {
      st::Journal(root, "sound", file + " stopped");
      return 128 + sig;
    }
  }
}

}  // namespace bb::sim
