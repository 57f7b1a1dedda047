// The pipeline's life cycle: the media set-up, the start that begins a run
// afresh, and the stop that finishes every recording and JPEG of the run.
#include "media/pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"

namespace bb::media {

// The module is built at the first call and shared by all callers.
bb::LogModule& PipelineLog() {
  static bb::LogModule mod("VRKBB", "[VRKBB] ");
  return mod;
}

// The number of channels is fixed here for the pipeline's life; SetMedia refuses a larger count.
// With a manual clock the worker gets no thread and runs its jobs when drained.
Pipeline::Pipeline(const VRKBB_INIT_PARAM& init, bool manualClock)
    : init_(init),
      manual_(manualClock),
      channels_(static_cast<size_t>(std::clamp(init.videoCount, 1, static_cast<int>(VRKBB_MAX_VIDEO)))),
      worker_(std::make_unique<Worker>(!manualClock)) {}

// Stop has to come first, because finishing a run posts jobs to the worker. The worker then goes
// before the members its jobs may still use.
Pipeline::~Pipeline() {
  Stop(false);
  worker_.reset();
}

// Everything is checked before anything is stored, so a refused call leaves the former settings
// whole. The settings cannot change during a run.
int Pipeline::SetMedia(const VRKBB_MEDIA_PARAM& p) {
  std::lock_guard<std::mutex> lock(mu_);
  if (running_) return VRKBB_ERR_STATE;
  if (p.videoCount < 1 || p.videoCount > static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  int forcedW = 0, forcedH = 0;
  // Set but empty: the configured size.
  if (const char* s = std::getenv("BB_SIM_CAMERA_SIZE"); s != nullptr && *s != '\0') {
    int w = 0, h = 0;
    char tail = 0;
    // The trailing %c catches extra text: 640x480 reads two fields and is accepted, 640x480p reads
    // three and is not.
    if (std::sscanf(s, "%dx%d%c", &w, &h, &tail) == 2 && w >= 16 && h >= 16 && w <= 4096 && h <= 4096 &&
        w % 2 == 0 && h % 2 == 0) {
      forcedW = w;
      forcedH = h;
    } else {
      BB_LOG(PipelineLog(), -1, "BB_SIM_CAMERA_SIZE=%s is not WxH with even sizes from 16 to 4096; ignored\n", s);
    }
  }
  bool any = false;
  for (int i = 0; i < p.videoCount; i++) {
    const VRKBB_VIDEO_PARAM& v = p.video[i];
    if (!v.enable) continue;
    // The limits apply to the size really used, so a forced size also replaces a configured one
    // that would be refused.
    int w = forcedW ? forcedW : v.width, h = forcedH ? forcedH : v.height;
    if (w < 16 || h < 16 || w > 4096 || h > 4096 || (w & 1) || (h & 1)) return VRKBB_ERR_PARAM;
    if (v.driveCaptureRate < 1 || v.driveCaptureRate > 120 || v.parkCaptureRate < 1 || v.parkCaptureRate > 120)
      return VRKBB_ERR_PARAM;
    any = true;
  }
  if (!any) return VRKBB_ERR_PARAM;
  if (p.audio.enable && (p.audio.bits != 16 || p.audio.sampleRate < 8000 || p.audio.sampleRate > 48000 ||
                         p.audio.channels < 1 || p.audio.channels > 2 || p.audio.frameCount < 64))
    return VRKBB_ERR_PARAM;
  media_ = p;
  for (size_t i = 0; i < channels_.size(); i++) {
    Channel& ch = channels_[i];
    // Channels past videoCount get an empty configuration, so one enabled by an earlier call does
    // not stay on.
    ch.cfg = static_cast<int>(i) < p.videoCount ? p.video[i] : VRKBB_VIDEO_PARAM{};
    ch.cfg.channel = static_cast<int>(i);
    ch.width = ch.cfg.enable ? (forcedW ? forcedW : ch.cfg.width) : 0;
    ch.height = ch.cfg.enable ? (forcedH ? forcedH : ch.cfg.height) : 0;
  }
  mediaSet_ = true;
  return 0;
}

int Pipeline::Start(const VRKBB_START_PARAM& p) {
  {
    // The lock covers only this check; the card callbacks below run without it.
    std::lock_guard<std::mutex> lock(mu_);
    if (running_ || !mediaSet_) return VRKBB_ERR_STATE;
  }
  int startType = VRKBB_START_LIVE;
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = p.card[i];
    if (!c.enable) continue;
    if (c.name_cb == nullptr || c.done_cb == nullptr) {
      // A card without both callbacks is accepted only when it records nothing.
      if (c.recordTypes != 0) return VRKBB_ERR_PARAM;
    }
    // The first enabled card that asks for something other than live decides the type, and later
    // cards cannot change it.
    if (startType == VRKBB_START_LIVE && c.startType != 0) startType = c.startType;
  }
  if (startType != VRKBB_STATUS_DRIVE && startType != VRKBB_STATUS_PARK && startType != VRKBB_STATUS_READY &&
      startType != VRKBB_START_LIVE)
    return VRKBB_ERR_PARAM;
  // The card check runs for every card that records.
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = p.card[i];
    // A failed check returns before run_ is touched.
    if (c.enable && c.cardCheck_cb != nullptr && c.cardCheck_cb(c.manager) != 0) {
      BB_LOG(PipelineLog(), -1, "card %d (%s) failed its check; not started\n", i, c.name);
      return VRKBB_ERR_CARD;
    }
  }

  run_ = RunState{};
  fastStop_ = false;
  nowAtomic_ = 0;
  run_.start = p;
  // The names are fixed arrays that may arrive without a terminator; the copies are ended here
  // before they are used as strings.
  for (auto& c : run_.start.card) {
    c.name[sizeof c.name - 1] = '\0';
    c.maker[sizeof c.maker - 1] = '\0';
  }
  const VRKBB_TIMELAPSE* parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr);
  switch (startType) {
    case VRKBB_STATUS_DRIVE: run_.base = kDrive; break;
    // Without a park time-lapse there is nothing to record continuously, so a park start becomes
    // ready, and status_ below says ready as well.
    case VRKBB_STATUS_PARK: run_.base = parkTl ? kTimelapsePark : kReady; break;
    case VRKBB_STATUS_READY: run_.base = kReady; break;
    default: run_.base = kLive; break;
  }
  // Live uses the drive rates and bitrate too.
  run_.driveMode = run_.base == kDrive || run_.base == kLive;
  if (media_.font.enable) {
    media_.font.file[sizeof media_.font.file - 1] = '\0';
    std::string host = bb::board::Path(media_.font.file);
    struct stat st;
    // If the file is missing or not a regular file, fontFile stays empty, which means the built-in
    // font.
    if (media_.font.file[0] != '\0' && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) run_.fontFile = host;
  }

  bool ok = true;
  for (Channel& ch : channels_) {
    ch.run = Channel::Run{};
    if (!ch.cfg.enable) continue;
    ModeRates(ch.cfg, run_.driveMode, &ch.run.captureRate, &ch.run.encodeRate);
    ch.run.bitrate = run_.driveMode ? ch.cfg.driveBitrate : ch.cfg.parkBitrate;
    if (ch.run.bitrate <= 0) ch.run.bitrate = 4000000;
    ch.camera.Configure(ch.cfg.channel, ch.width, ch.height);
    if (!OpenStream(ch)) {
      BB_LOG(PipelineLog(), -1, "channel %d: H.264 encoder %dx%d@%d did not open\n", ch.cfg.channel, ch.width,
             ch.height, ch.run.encodeRate);
      // The loop goes on after a failure so that each channel that does not open is logged; the
      // encoders that did open are closed below.
      ok = false;
    }
    // The time-lapse encoder starts the run closed, whatever the run before left.
    ch.tlEnc.Close();
  }
  if (!ok) {
    for (Channel& ch : channels_) ch.enc.Close();
    return VRKBB_ERR_DEVICE;
  }
  run_.audioOn = init_.audio && media_.audio.enable;
  if (run_.audioOn) mic_.Configure(media_.audio.sampleRate, media_.audio.channels, media_.audio.frameCount);
  run_.volume = media_.audio.volume;
  run_.mute = media_.audio.mute != 0;
  if (media_.generalStatus) __atomic_store_n(media_.generalStatus, 0u, __ATOMIC_RELAXED);

  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    if (run_.base == kDrive)
      ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_DRIVE, TimelapseFor(VRKBB_STATUS_DRIVE, nullptr) != nullptr, 0);
    if (run_.base == kTimelapsePark) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_PARK, true, 0);
  }

  {
    // running_ is set only after the channels, encoders and first recordings are prepared.
    // Commands left from an earlier run are dropped in the same locked step.
    std::lock_guard<std::mutex> lock(mu_);
    commands_.clear();
    quit_ = false;
    running_ = true;
    status_ = run_.base == kDrive            ? VRKBB_STATUS_DRIVE
              : run_.base == kTimelapsePark ? VRKBB_STATUS_PARK
              : run_.base == kReady         ? VRKBB_STATUS_READY
                                            : 0;
  }
  BB_LOG(PipelineLog(), 1, "started: type %d, %d channel(s), audio %d\n", startType,
         static_cast<int>(channels_.size()), run_.audioOn ? 1 : 0);
  // Comes last, as the clock starts working on the state prepared above.
  StartClock();
  return 0;
}

// Ends the run in a fixed order: refuse new work, finish the recordings, drain the worker, then
// close the encoders. A second call during a stop returns 0 at once, without waiting for the
// first.
int Pipeline::Stop(bool fast) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return 0;
    // From here on the calls that would queue work are refused: what they
    // queued after the last drain would be lost with the stop.
    stopping_ = true;
    // Set with quit_, so the scheduler that sees the one sees the other.
    fastStop_ = fast;
    quit_ = true;
  }
  cv_.notify_all();
  // With a manual clock no thread exists to do this, so the caller runs the waiting commands and
  // finishes the recordings itself.
  if (manual_) {
    DrainCommands();
    Finish(fast);
  } else if (thread_.joinable()) {
    thread_.join();  // the thread finishes the recordings before it ends
  }
  // Comes after Finish, whose done callbacks and JPEG answers are worker jobs. A fast stop leaves
  // out only droppable jobs that have not started.
  worker_->Drain(fast);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Until this point Start and SetMedia still return a state error, so neither can touch the
    // channels while files are being finished.
    running_ = false;
    stopping_ = false;
    status_ = 0;
    std::memset(run_.eventBusy, 0, sizeof run_.eventBusy);
  }
  for (Channel& ch : channels_) {
    ch.enc.Close();
    ch.tlEnc.Close();
    ch.run.pre.Clear();
  }
  BB_LOG(PipelineLog(), 1, "stopped%s\n", fast ? " (fast)" : "");
  return 0;
}

// Ends what the run left open, in order: recordings, names waiting for a file, then JPEG requests.
// It runs once no more pictures will be scheduled, and it only posts the callbacks; Stop drains
// them afterwards.
void Pipeline::Finish(bool fast) {
  for (Channel& ch : channels_) {
    for (auto& r : ch.run.recs) CloseRecording(std::move(r));
    ch.run.recs.clear();
    if (ch.run.tl) CloseRecording(std::move(ch.run.tl));
  }
  // Names given out for files that never opened: their empty files go back
  // to the card's manager.
  for (const PendingOpen& o : run_.opens) {
    // An empty path means no name was asked for yet, so the manager has nothing to take back.
    if (o.path.empty()) continue;
    const VRKBB_CARD_PARAM* c = CardFor(o.kind, nullptr);
    if (c == nullptr) continue;
    std::string path = o.path;
    // The job may run after opens has been cleared, so it carries copies. Channels count from 0
    // here and from 1 in the callback.
    int kind = o.kind, channel = o.channel;
    VRKBB_DONE_CB done = c->done_cb;
    void* manager = c->manager;
    worker_->Post([=] { done(manager, kind, path.c_str(), channel + 1, 1); }, false);
  }
  run_.opens.clear();
  // JPEGs already named are taken from one more picture; thumbnails too,
  // unless the stop is fast.
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    const int c = ch.cfg.channel;
    bool wantJpeg = false;
    for (const PendingJpeg& j : run_.jpegs)
      if (j.channel == c) wantJpeg = true;
    // Taking the thumbnail requests out first means they cannot cause a capture below. Each is
    // answered with null and size 0, in a job that is not droppable, so even a fast drain delivers
    // the answer.
    if (fast)
      for (const PendingCustom& p : TakeChannel(run_.customs, c))
        worker_->Post([p] { p.cb(p.tag.c_str(), nullptr, 0); }, false);
    bool wantCustom = false;
    for (const PendingCustom& p : run_.customs)
      if (p.channel == c) wantCustom = true;
    // A picture is captured only for a channel that something waits for.
    if (!wantJpeg && !wantCustom) continue;
    YUV_FRAME pic = CapturePicture(ch, ch.run.nextCapture);
    RunJpegs(ch, pic);
  }
  // Requests still queued, such as those for a disabled channel the loop skipped, get the same
  // empty answer, so their callers do not wait forever.
  for (const PendingCustom& p : run_.customs) worker_->Post([p] { p.cb(p.tag.c_str(), nullptr, 0); }, false);
  run_.jpegs.clear();
  run_.customs.clear();
}

}  // namespace bb::media
