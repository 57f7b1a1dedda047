// The clock and the scheduling: media time moves by the steady clock on the
// pipeline's thread, or by Advance on a manual clock; each step carries out
// the queued calls and then the picture or block of sound due first.
#include "media/pipeline.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "board/board.h"

namespace bb::media {

namespace {

int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Pipeline::StartClock() {
  run_.wallAtStartUs = bb::board::WallClockUs();
  run_.wallSyncPts = 0;
  if (!manual_) {
    run_.startSteadyUs = SteadyUs();
    thread_ = std::thread([this] { ThreadLoop(); });
  }
}

bool Pipeline::Post(Command c, bool droppable) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (droppable && commands_.size() >= kMaxDroppableCommands) return false;
    commands_.push_back(std::move(c));
  }
  cv_.notify_all();
  return true;
}

void Pipeline::DrainCommands() {
  std::deque<Command> cmds;
  {
    std::lock_guard<std::mutex> lock(mu_);
    cmds.swap(commands_);
  }
  for (Command& c : cmds) c();
  RefreshSettings();
}

void Pipeline::RefreshSettings() {
  unsigned gen = settingsGen_.load();
  if (gen == run_.settingsSeen) return;
  std::lock_guard<std::mutex> lock(mu_);
  run_.settingsSeen = gen;
  run_.ispText = ispText_;
  run_.peek = peek_;
  run_.adas = adas_;
}

int64_t Pipeline::NextEventUs() {
  int64_t next = INT64_MAX;
  for (const Channel& ch : channels_)
    if (ch.cfg.enable) next = std::min(next, ch.run.nextCapture);
  if (run_.audioOn) next = std::min(next, run_.nextAudio);
  return next;
}

void Pipeline::ProcessEvent() {
  // The channel due first (the lowest number on a tie), else the sound.
  Channel* due = nullptr;
  for (Channel& ch : channels_)
    if (ch.cfg.enable && (due == nullptr || ch.run.nextCapture < due->run.nextCapture)) due = &ch;
  if (due != nullptr && (!run_.audioOn || due->run.nextCapture <= run_.nextAudio)) {
    run_.nowUs = due->run.nextCapture;
    nowAtomic_ = run_.nowUs;
    VideoTick(*due);
  } else if (run_.audioOn) {
    run_.nowUs = run_.nextAudio;
    nowAtomic_ = run_.nowUs;
    AudioTick();
  }
  // One second of media: the general status word.
  if (run_.nowUs / 1000000 > run_.lastSecond) {
    run_.lastSecond = run_.nowUs / 1000000;
    if (media_.generalStatus)
      __atomic_store_n(media_.generalStatus, static_cast<uint32_t>(run_.lastSecond), __ATOMIC_RELAXED);
  }
}

void Pipeline::RunUntil(int64_t targetUs) {
  for (;;) {
    DrainCommands();
    if (NextEventUs() >= targetUs) break;
    ProcessEvent();
    worker_->Drain(false);
  }
  run_.nowUs = std::max(run_.nowUs, targetUs);
  nowAtomic_ = run_.nowUs;
  DrainCommands();
  worker_->Drain(false);
}

int Pipeline::Advance(int64_t ms) {
  if (!manual_ || ms < 0) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  RunUntil(run_.nowUs + ms * 1000);
  return 0;
}

int64_t Pipeline::NowUs() { return nowAtomic_.load(); }

void Pipeline::ThreadLoop() {
  int64_t lastDropReport = -INT64_MAX / 2;
  for (;;) {
    DrainCommands();
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (quit_) break;
      int64_t next = NextEventUs();
      int64_t now = SteadyUs() - run_.startSteadyUs;
      if (next > now) {
        int64_t wait = std::min<int64_t>(next - now, 200000);
        cv_.wait_for(lock, std::chrono::microseconds(wait), [this] { return quit_ || !commands_.empty(); });
        continue;
      }
    }
    // Pictures more than three periods late are dropped, as a camera drops
    // what the encoder cannot take.
    int64_t now = SteadyUs() - run_.startSteadyUs;
    for (Channel& ch : channels_) {
      if (!ch.cfg.enable) continue;
      int64_t period = 1000000 / ch.run.captureRate;
      if (now - ch.run.nextCapture > 3 * period) {
        int64_t skip = (now - ch.run.nextCapture) / period;
        ch.run.frameNo += skip;
        ch.run.nextCapture = ch.run.timeBase + ch.run.frameNo * 1000000 / ch.run.captureRate;
        run_.dropping = true;
        if (now - lastDropReport >= 1000000) {
          lastDropReport = now;
          BB_LOG(PipelineLog(), 0, "channel %d: %lld picture(s) dropped\n", ch.cfg.channel,
                 static_cast<long long>(skip));
          ReportStop(VRKBB_STOP_FRAME_DROP, "FRAME-DROP");
        }
      }
    }
    ProcessEvent();
    if (run_.dropping && SteadyUs() - run_.startSteadyUs - run_.nowUs < 100000 && now - lastDropReport > 2000000) {
      run_.dropping = false;
      ReportStop(VRKBB_STOP_OK, "OK");
    }
  }
  // What was queued before the stop began is still carried out.
  DrainCommands();
  Finish(fastStop_.load());
}

int64_t Pipeline::WallUs(int64_t pts) {
  if (!manual_ && pts - run_.wallSyncPts >= 1000000) {
    // Follow the board's clock (it may be set while recording).
    run_.wallAtStartUs = bb::board::WallClockUs() - (SteadyUs() - run_.startSteadyUs);
    run_.wallSyncPts = pts;
  }
  return run_.wallAtStartUs + pts;
}

}  // namespace bb::media
