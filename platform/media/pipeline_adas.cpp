// The driver-assistance engine of the simulated pipeline: a scripted one.
// While its set-up or the lane and stop-and-go analyses want it, it asks
// for its configuration at its analysis rate, on the front camera's
// pictures and on channel 1 when the rear warning is on, and gives one
// result each, carrying what the board's scenario says is due then. The
// lane analysis gives the scenario's raw lane values, the stop-and-go
// analysis its stop-and-go values. The results a test injects go out at
// the next picture.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "media/pipeline.h"

namespace bb::media {

namespace {

void Header(uint8_t (&h)[VRKBB_ADAS_HEADER_SIZE], int64_t t, int32_t speed) {
  std::memset(h, 0, sizeof h);
  const int64_t ms = t / 1000;
  std::memcpy(h, &ms, sizeof ms);
  std::memcpy(h + 10, &speed, sizeof speed);
}

}  // namespace

bool Pipeline::AdasWanted() const {
  const VRKBB_ADAS_SETUP& s = media_.adas;
  return s.ldws || s.fcws || s.third || s.rcws || run_.adas.ldws || run_.adas.stopngo;
}

void Pipeline::ReadAdasScript(bool atStart) {
  // New whole lines of the scenario file: "at" entries join the schedule,
  // "now" entries added since the engine started are due at once. A file
  // that shrank was written anew and is read from its start.
  const std::string path = bb::board::Path(kAdasScriptPath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    run_.adasFileRead = 0;
    return;
  }
  if (st.st_size < run_.adasFileRead) {
    run_.adasFileRead = 0;
    atStart = true;
  }
  if (st.st_size == run_.adasFileRead || st.st_size - run_.adasFileRead > (1 << 20)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text(static_cast<size_t>(st.st_size - run_.adasFileRead), '\0');
  ssize_t n = ::pread(fd, text.data(), text.size(), run_.adasFileRead);
  ::close(fd);
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n));
  const size_t end = text.rfind('\n');
  if (end == std::string::npos) return;
  run_.adasFileRead += static_cast<int64_t>(end + 1);
  const int64_t now = run_.nowUs - run_.adasStartUs;
  std::vector<AdasScriptEntry> added;
  for (size_t p = 0; p <= end;) {
    size_t e = text.find('\n', p);
    AdasScriptEntry entry;
    if (ParseAdasScriptLine(text.substr(p, e - p), &entry)) {
      if (entry.now) {
        entry.atUs = now;
        if (!atStart) added.push_back(entry);
      } else if (atStart || entry.atUs > now) {
        added.push_back(entry);
      }
    } else if (e > p) {
      BB_LOG(PipelineLog(), 0, "adas scenario: line not understood: %s\n", text.substr(p, e - p).c_str());
    }
    p = e + 1;
  }
  if (added.empty()) return;
  std::vector<AdasScriptEntry> rest(std::next(run_.adasScript.begin(), static_cast<long>(run_.adasNext)),
                                    run_.adasScript.end());
  rest.insert(rest.end(), added.begin(), added.end());
  std::stable_sort(rest.begin(), rest.end(),
                   [](const AdasScriptEntry& a, const AdasScriptEntry& b) { return a.atUs < b.atUs; });
  run_.adasScript = std::move(rest);
  run_.adasNext = 0;
}

int Pipeline::AskAdas(int channel, int64_t t, VRKBB_ADAS_CONFIG* cfg) {
  const Channel& ch = channels_[static_cast<size_t>(channel)];
  if (!ch.cfg.enable || !ch.cfg.adas_cb) return 0;
  uint8_t h[VRKBB_ADAS_HEADER_SIZE];
  Header(h, t, run_.adasSpeed);
  std::memset(cfg, 0, sizeof *cfg);
  return ch.cfg.adas_cb(channel, cfg, h, nullptr) == 1 && cfg->enable ? 1 : 0;
}

void Pipeline::GiveAdas(int channel, int64_t t, const VRKBB_ADAS_RESULT& r) {
  const Channel& ch = channels_[static_cast<size_t>(channel)];
  if (!ch.cfg.enable || !ch.cfg.adas_cb) return;
  uint8_t h[VRKBB_ADAS_HEADER_SIZE];
  Header(h, t, run_.adasSpeed);
  VRKBB_ADAS_CONFIG cfg{};
  ch.cfg.adas_cb(channel, &cfg, h, &r);
}

void Pipeline::RunAnalysis(Channel& ch, int64_t t) {
  const int channels = static_cast<int>(channels_.size());
  // Injected results, on the channel they name.
  while (!run_.adasResults.empty()) {
    VRKBB_ADAS_RESULT r = run_.adasResults.front();
    run_.adasResults.pop_front();
    GiveAdas(std::clamp(r.channel, 0, channels - 1), t, r);
  }
  while (!run_.motions.empty()) {
    auto [mc, value] = run_.motions.front();
    run_.motions.pop_front();
    const Channel& target = channels_[static_cast<size_t>(mc)];
    if (run_.adas.motion[mc].enable && target.cfg.motion_cb) target.cfg.motion_cb(mc, value);
  }
  if (ch.cfg.channel != 0) return;

  const bool wanted = AdasWanted();
  if (wanted != run_.adasOn) {
    run_.adasOn = wanted;
    if (wanted) {
      // The engine starts: its scenario counts from now.
      run_.adasStartUs = t;
      run_.adasScript.clear();
      run_.adasNext = 0;
      run_.adasFileRead = 0;
      run_.nextAdas = t;
      ReadAdasScript(true);
    }
  }
  if (!run_.adasOn || t < run_.nextAdas) return;
  run_.nextAdas = t + 1000000 / std::max(1, run_.adas.rate > 0 ? run_.adas.rate : 15);
  ReadAdasScript(false);

  VRKBB_ADAS_RESULT front{}, rear{};
  front.channel = 0;
  rear.channel = 1;
  while (run_.adasNext < run_.adasScript.size() && run_.adasScript[run_.adasNext].atUs <= t - run_.adasStartUs) {
    const AdasScriptEntry& e = run_.adasScript[run_.adasNext++];
    switch (e.kind) {
      case AdasScriptEntry::kSpeed: run_.adasSpeed = e.value; break;
      case AdasScriptEntry::kMs: run_.adasMs = e.value; break;
      case AdasScriptEntry::kRaw:
        if (run_.adas.ldws && ch.cfg.raw_cb) ch.cfg.raw_cb(0, e.value);
        break;
      case AdasScriptEntry::kStopngo:
        if (run_.adas.stopngo && ch.cfg.stopngo_cb) ch.cfg.stopngo_cb(0, e.value);
        break;
      case AdasScriptEntry::kLdws: front.ldws = e.value; front.valid = 1; break;
      case AdasScriptEntry::kFcws: front.fcws = e.value; front.valid = 1; break;
      case AdasScriptEntry::kFvsa: front.fvsa = e.value; front.valid = 1; break;
      case AdasScriptEntry::kTlds: front.tlds = e.value; front.valid = 1; break;
      case AdasScriptEntry::kRcws: rear.rcws = e.value; rear.valid = 1; break;
    }
  }
  front.processMs = rear.processMs = run_.adasMs;
  VRKBB_ADAS_CONFIG cfg;
  if (AskAdas(0, t, &cfg)) GiveAdas(0, t, front);
  else if (front.valid) BB_LOG(PipelineLog(), 1, "adas: the engine is off; a front result is dropped\n");
  if (media_.adas.rcws && channels > 1) {
    if (AskAdas(1, t, &cfg)) GiveAdas(1, t, rear);
    else if (rear.valid) BB_LOG(PipelineLog(), 1, "adas: the engine is off; a rear result is dropped\n");
  }
}

}  // namespace bb::media
