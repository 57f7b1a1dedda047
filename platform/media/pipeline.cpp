#include "media/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "log/bb_log.h"
#include "media/app_font.h"

namespace bb::media {

namespace {

bb::LogModule& Log() {
  static bb::LogModule mod("VRKBB", "[VRKBB] ");
  return mod;
}

int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int KindIndex(int kind) {
  switch (kind) {
    case VRKBB_STATUS_DRIVE: return 0;
    case VRKBB_STATUS_EVENT: return 1;
    case VRKBB_STATUS_PARK: return 2;
    case VRKBB_STATUS_MANUAL: return 3;
    default: return -1;
  }
}

// The final name a recording gets when it is closed properly: its
// temporary extension "tmp" becomes "avi".
std::string FinalName(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  std::string ext = path.substr(dot + 1);
  if (ext.size() == 3 && (ext[0] | 0x20) == 't' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'p')
    return path.substr(0, dot + 1) + (ext[0] == 'T' ? "AVI" : "avi");
  return path;
}

// Writes a whole file so that a cut leaves either the old file or the new
// one under the name: the data goes to a hidden name in the same folder,
// is synced, replaces the name, and the folder is synced.
bool WriteFileAll(const std::string& hostPath, const std::vector<uint8_t>& data) {
  const size_t slash = hostPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  const std::string tmp = (slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1)) + "." +
                          hostPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".part";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t off = 0;
  bool ok = true;
  while (off < data.size()) {
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    off += static_cast<size_t>(w);
  }
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), hostPath.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// A copy of a picture that outlives the camera buffer.
std::shared_ptr<Nv21Image> CopyPicture(const YUV_FRAME& f) {
  auto img = std::make_shared<Nv21Image>();
  img->Resize(f.width, f.height);
  YUV_FRAME d = img->Frame();
  for (int r = 0; r < f.height; r++)
    std::memcpy(d.y + static_cast<ptrdiff_t>(r) * d.yStride, f.y + static_cast<ptrdiff_t>(r) * f.yStride, f.width);
  for (int r = 0; r < f.height / 2; r++)
    std::memcpy(d.vu + static_cast<ptrdiff_t>(r) * d.vuStride, f.vu + static_cast<ptrdiff_t>(r) * f.vuStride,
                f.width);
  return img;
}

}  // namespace

// ---- set-up and life cycle ---------------------------------------------------

Pipeline::Pipeline(const VRKBB_INIT_PARAM& init, bool manualClock)
    : init_(init),
      manual_(manualClock),
      channels_(static_cast<size_t>(std::clamp(init.videoCount, 1, static_cast<int>(VRKBB_MAX_VIDEO)))),
      worker_(std::make_unique<Worker>(!manualClock)) {}

Pipeline::~Pipeline() {
  Stop(false);
  worker_.reset();
}

int Pipeline::SetMedia(const VRKBB_MEDIA_PARAM& p) {
  std::lock_guard<std::mutex> lock(mu_);
  if (running_) return VRKBB_ERR_STATE;
  if (p.videoCount < 1 || p.videoCount > static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  int forcedW = 0, forcedH = 0;
  if (const char* s = std::getenv("BB_SIM_CAMERA_SIZE")) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(s, "%dx%d%c", &w, &h, &tail) == 2 && w >= 16 && h >= 16 && w <= 4096 && h <= 4096 &&
        w % 2 == 0 && h % 2 == 0) {
      forcedW = w;
      forcedH = h;
    } else {
      BB_LOG(Log(), -1, "BB_SIM_CAMERA_SIZE=%s is not WxH with even sizes from 16 to 4096; ignored\n", s);
    }
  }
  bool any = false;
  for (int i = 0; i < p.videoCount; i++) {
    const VRKBB_VIDEO_PARAM& v = p.video[i];
    if (!v.enable) continue;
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
    ch.cfg = static_cast<int>(i) < p.videoCount ? p.video[i] : VRKBB_VIDEO_PARAM{};
    ch.cfg.channel = static_cast<int>(i);
    ch.width = ch.cfg.enable ? (forcedW ? forcedW : ch.cfg.width) : 0;
    ch.height = ch.cfg.enable ? (forcedH ? forcedH : ch.cfg.height) : 0;
  }
  mediaSet_ = true;
  return 0;
}

const VRKBB_CARD_PARAM* Pipeline::CardFor(int kind, int* index) const {
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = start_.card[i];
    if (c.enable && (c.recordTypes & kind)) {
      if (index) *index = i;
      return &c;
    }
  }
  return nullptr;
}

int Pipeline::KindDurationMs(const VRKBB_CARD_PARAM& c, int kind, int* preMs) const {
  // An event length of 0 would make a file of the pre-event seconds alone.
  constexpr int kDefaultEventMs = 10000;
  int pre = 0, dur = 0;
  switch (kind) {
    case VRKBB_STATUS_DRIVE: dur = c.driveMs > 0 ? c.driveMs : 60000; break;
    case VRKBB_STATUS_EVENT: pre = c.preEventMs; dur = c.eventMs > 0 ? c.eventMs : kDefaultEventMs; break;
    case VRKBB_STATUS_PARK: pre = c.preParkMs; dur = c.parkMs > 0 ? c.parkMs : kDefaultEventMs; break;
    case VRKBB_STATUS_MANUAL: pre = c.preUserMs; dur = c.userMs > 0 ? c.userMs : kDefaultEventMs; break;
  }
  if (preMs) *preMs = std::max(0, pre);
  return dur;
}

const VRKBB_TIMELAPSE* Pipeline::TimelapseFor(int kind, int* card) const {
  const VRKBB_CARD_PARAM* c = CardFor(kind, card);
  if (c == nullptr) return nullptr;
  const VRKBB_TIMELAPSE& t = kind == VRKBB_STATUS_DRIVE ? c->driveTimelapse : c->parkTimelapse;
  return t.enable ? &t : nullptr;
}

int Pipeline::Start(const VRKBB_START_PARAM& p) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (running_ || !mediaSet_) return VRKBB_ERR_STATE;
  }
  int startType = VRKBB_START_LIVE;
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = p.card[i];
    if (!c.enable) continue;
    if (c.name_cb == nullptr || c.done_cb == nullptr) {
      if (c.recordTypes != 0) return VRKBB_ERR_PARAM;
    }
    if (startType == VRKBB_START_LIVE && c.startType != 0) startType = c.startType;
  }
  if (startType != VRKBB_STATUS_DRIVE && startType != VRKBB_STATUS_PARK && startType != VRKBB_STATUS_READY &&
      startType != VRKBB_START_LIVE)
    return VRKBB_ERR_PARAM;
  // The card check runs for every card that records.
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = p.card[i];
    if (c.enable && c.cardCheck_cb != nullptr && c.cardCheck_cb(c.manager) != 0) {
      BB_LOG(Log(), -1, "card %d (%s) failed its check; not started\n", i, c.name);
      return VRKBB_ERR_CARD;
    }
  }

  start_ = p;
  for (auto& c : start_.card) {
    c.name[sizeof c.name - 1] = '\0';
    c.maker[sizeof c.maker - 1] = '\0';
  }
  const VRKBB_TIMELAPSE* parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr);
  switch (startType) {
    case VRKBB_STATUS_DRIVE: base_ = kDrive; break;
    case VRKBB_STATUS_PARK: base_ = parkTl ? kTimelapsePark : kReady; break;
    case VRKBB_STATUS_READY: base_ = kReady; break;
    default: base_ = kLive; break;
  }
  driveMode_ = base_ == kDrive || base_ == kLive;
  fontFile_.clear();
  if (media_.font.enable) {
    media_.font.file[sizeof media_.font.file - 1] = '\0';
    std::string host = bb::board::Path(media_.font.file);
    struct stat st;
    if (media_.font.file[0] != '\0' && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fontFile_ = host;
  }

  bool ok = true;
  for (Channel& ch : channels_) {
    ch.recs.clear();
    ch.tl.reset();
    ch.pre.clear();
    ch.encoded = 0;
    if (!ch.cfg.enable) continue;
    ch.captureRate = driveMode_ ? ch.cfg.driveCaptureRate : ch.cfg.parkCaptureRate;
    int enc = driveMode_ ? ch.cfg.driveEncodeRate : ch.cfg.parkEncodeRate;
    ch.encodeRate = enc >= 1 && enc <= ch.captureRate ? enc : ch.captureRate;
    ch.bitrate = driveMode_ ? ch.cfg.driveBitrate : ch.cfg.parkBitrate;
    if (ch.bitrate <= 0) ch.bitrate = 4000000;
    ch.camera.Configure(ch.cfg.channel, ch.width, ch.height);
    H264Config hc{ch.width, ch.height, ch.encodeRate, ch.bitrate, ch.cfg.gop > 0 ? ch.cfg.gop : ch.encodeRate};
    if (!ch.enc.Open(hc)) {
      BB_LOG(Log(), -1, "channel %d: H.264 encoder %dx%d@%d did not open\n", ch.cfg.channel, ch.width, ch.height,
             ch.encodeRate);
      ok = false;
    }
    ch.tlEnc.Close();
    ch.timeBase = 0;
    ch.frameNo = 0;
    ch.nextCapture = 0;
    ch.nextTimelapse = 0;
    ch.wantKey = true;
    ch.reconfigure = false;
  }
  if (!ok) {
    for (Channel& ch : channels_) ch.enc.Close();
    return VRKBB_ERR_DEVICE;
  }
  audioOn_ = init_.audio && media_.audio.enable;
  if (audioOn_) mic_.Configure(media_.audio.sampleRate, media_.audio.channels, media_.audio.frameCount);
  volume_ = media_.audio.volume;
  mute_ = media_.audio.mute != 0;
  nextAudio_ = 0;
  opens_.clear();
  jpegs_.clear();
  customs_.clear();
  motions_.clear();
  adasResults_.clear();
  paused_ = false;
  driveRetryPts_ = 0;
  lastSecond_ = 0;
  dropping_ = false;
  nowUs_ = 0;
  nowAtomic_ = 0;
  fastStop_ = false;
  std::memset(eventBusy_, 0, sizeof eventBusy_);
  wallAtStartUs_ = bb::board::WallClockUs();
  wallSyncPts_ = 0;
  if (media_.generalStatus) __atomic_store_n(media_.generalStatus, 0u, __ATOMIC_RELAXED);

  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    if (base_ == kDrive) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_DRIVE,
                                            TimelapseFor(VRKBB_STATUS_DRIVE, nullptr) != nullptr, 0);
    if (base_ == kTimelapsePark) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_PARK, true, 0);
  }

  {
    std::lock_guard<std::mutex> lock(mu_);
    commands_.clear();
    quit_ = false;
    settingsSeen_ = ~0u;
    running_ = true;
    status_ = base_ == kDrive ? VRKBB_STATUS_DRIVE
              : base_ == kTimelapsePark ? VRKBB_STATUS_PARK
              : base_ == kReady ? VRKBB_STATUS_READY
                                : 0;
  }
  BB_LOG(Log(), 1, "started: type %d, %d channel(s), audio %d\n", startType, static_cast<int>(channels_.size()),
         audioOn_ ? 1 : 0);
  if (!manual_) {
    startSteadyUs_ = SteadyUs();
    thread_ = std::thread([this] { ThreadLoop(); });
  }
  return 0;
}

int Pipeline::Stop(bool fast) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return 0;
    // From here on the calls that would queue work are refused: what they
    // queued after the last drain would be lost with the stop.
    stopping_ = true;
    quit_ = true;
  }
  fastStop_ = fast;
  cv_.notify_all();
  if (manual_) {
    DrainCommands();
    Finish(fast);
  } else if (thread_.joinable()) {
    thread_.join();  // the thread finishes the recordings before it ends
  }
  worker_->Drain(fast);
  {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    stopping_ = false;
    status_ = 0;
    std::memset(eventBusy_, 0, sizeof eventBusy_);
  }
  for (Channel& ch : channels_) {
    ch.enc.Close();
    ch.tlEnc.Close();
    ch.pre.clear();
  }
  BB_LOG(Log(), 1, "stopped%s\n", fast ? " (fast)" : "");
  return 0;
}

void Pipeline::Finish(bool fast) {
  for (Channel& ch : channels_) {
    for (auto& r : ch.recs) CloseRecording(std::move(r));
    ch.recs.clear();
    if (ch.tl) CloseRecording(std::move(ch.tl));
  }
  // Names given out for files that never opened: their empty files go back
  // to the card's manager.
  for (const PendingOpen& o : opens_) {
    if (o.path.empty()) continue;
    const VRKBB_CARD_PARAM* c = CardFor(o.kind, nullptr);
    if (c == nullptr) continue;
    std::string path = o.path;
    int kind = o.kind, channel = o.channel;
    VRKBB_DONE_CB done = c->done_cb;
    void* manager = c->manager;
    worker_->Post([=] { done(manager, kind, path.c_str(), channel + 1, 1); }, false);
  }
  opens_.clear();
  // JPEGs already named are taken from one more picture; thumbnails too,
  // unless the stop is fast.
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    const int c = ch.cfg.channel;
    bool wantJpeg = false;
    for (const PendingJpeg& j : jpegs_)
      if (j.channel == c) wantJpeg = true;
    if (fast) {
      for (auto it = customs_.begin(); it != customs_.end();) {
        if (it->channel != c) {
          ++it;
          continue;
        }
        PendingCustom p = *it;
        it = customs_.erase(it);
        worker_->Post([p] { p.cb(p.tag.c_str(), nullptr, 0); }, false);
      }
    }
    bool wantCustom = false;
    for (const PendingCustom& p : customs_)
      if (p.channel == c) wantCustom = true;
    if (!wantJpeg && !wantCustom) continue;
    YUV_FRAME pic = CapturePicture(ch, ch.nextCapture);
    RunJpegs(ch, pic);
  }
  for (const PendingCustom& p : customs_) worker_->Post([p] { p.cb(p.tag.c_str(), nullptr, 0); }, false);
  jpegs_.clear();
  customs_.clear();
}

// ---- the clock ------------------------------------------------------------------

void Pipeline::Post(Command c) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    commands_.push_back(std::move(c));
  }
  cv_.notify_all();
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
  if (gen == settingsSeen_) return;
  std::lock_guard<std::mutex> lock(mu_);
  settingsSeen_ = gen;
  ispTextSched_ = ispText_;
  peekSched_ = peek_;
  bool wasOn = adasSched_.ldws != 0 || adasSched_.stopngo != 0;
  adasSched_ = adas_;
  bool on = adas_.ldws != 0 || adas_.stopngo != 0;
  if (on != wasOn) adasRunning_ = on;
}

int64_t Pipeline::NextEventUs() {
  int64_t next = INT64_MAX;
  for (const Channel& ch : channels_)
    if (ch.cfg.enable) next = std::min(next, ch.nextCapture);
  if (audioOn_) next = std::min(next, nextAudio_);
  return next;
}

void Pipeline::ProcessEvent() {
  // The channel due first (the lowest number on a tie), else the sound.
  Channel* due = nullptr;
  for (Channel& ch : channels_)
    if (ch.cfg.enable && (due == nullptr || ch.nextCapture < due->nextCapture)) due = &ch;
  if (due != nullptr && (!audioOn_ || due->nextCapture <= nextAudio_)) {
    nowUs_ = due->nextCapture;
    nowAtomic_ = nowUs_;
    VideoTick(*due);
  } else if (audioOn_) {
    nowUs_ = nextAudio_;
    nowAtomic_ = nowUs_;
    AudioTick();
  }
  // One second of media: the general status word.
  if (nowUs_ / 1000000 > lastSecond_) {
    lastSecond_ = nowUs_ / 1000000;
    if (media_.generalStatus) __atomic_store_n(media_.generalStatus, static_cast<uint32_t>(lastSecond_),
                                               __ATOMIC_RELAXED);
  }
}

void Pipeline::RunUntil(int64_t targetUs) {
  for (;;) {
    DrainCommands();
    if (NextEventUs() >= targetUs) break;
    ProcessEvent();
    worker_->Drain(false);
  }
  nowUs_ = std::max(nowUs_, targetUs);
  nowAtomic_ = nowUs_;
  DrainCommands();
  worker_->Drain(false);
}

int Pipeline::Advance(int64_t ms) {
  if (!manual_ || ms < 0) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  RunUntil(nowUs_ + ms * 1000);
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
      int64_t now = SteadyUs() - startSteadyUs_;
      if (next > now) {
        int64_t wait = std::min<int64_t>(next - now, 200000);
        cv_.wait_for(lock, std::chrono::microseconds(wait), [this] { return quit_ || !commands_.empty(); });
        continue;
      }
    }
    // Pictures more than three periods late are dropped, as a camera drops
    // what the encoder cannot take.
    int64_t now = SteadyUs() - startSteadyUs_;
    for (Channel& ch : channels_) {
      if (!ch.cfg.enable) continue;
      int64_t period = 1000000 / ch.captureRate;
      if (now - ch.nextCapture > 3 * period) {
        int64_t skip = (now - ch.nextCapture) / period;
        ch.frameNo += skip;
        ch.nextCapture = ch.timeBase + ch.frameNo * 1000000 / ch.captureRate;
        dropping_ = true;
        if (now - lastDropReport >= 1000000) {
          lastDropReport = now;
          BB_LOG(Log(), 0, "channel %d: %lld picture(s) dropped\n", ch.cfg.channel, static_cast<long long>(skip));
          ReportStop(VRKBB_STOP_FRAME_DROP, "FRAME-DROP");
        }
      }
    }
    ProcessEvent();
    if (dropping_ && SteadyUs() - startSteadyUs_ - nowUs_ < 100000 && now - lastDropReport > 2000000) {
      dropping_ = false;
      ReportStop(VRKBB_STOP_OK, "OK");
    }
  }
  // What was queued before the stop began is still carried out.
  DrainCommands();
  Finish(fastStop_.load());
}

int64_t Pipeline::WallUs(int64_t pts) {
  if (!manual_ && pts - wallSyncPts_ >= 1000000) {
    // Follow the board's clock (it may be set while recording).
    wallAtStartUs_ = bb::board::WallClockUs() - (SteadyUs() - startSteadyUs_);
    wallSyncPts_ = pts;
  }
  return wallAtStartUs_ + pts;
}

void Pipeline::ReportStop(int code, const char* text) {
  for (const VRKBB_CARD_PARAM& c : start_.card) {
    if (c.enable && c.stop_cb) {
      c.stop_cb(code, text);
      return;
    }
  }
}

// ---- pictures and sound -----------------------------------------------------------

void Pipeline::DrawOverlay(Channel& ch, YUV_FRAME* pic) {
  const int rear = ch.cfg.channel != 0;
  if (media_.font.enable && media_.font.text_cb) {
    char text[256] = {0};
    media_.font.text_cb(text, sizeof text, rear);
    text[sizeof text - 1] = '\0';
    if (const bb::font::Face* face = bb::font::GetFace(fontFile_, media_.font.size > 0 ? media_.font.size : 20))
      bb::font::Draw(face, pic, text, media_.font.x, media_.font.y, 0xffff);
  } else if (ch.cfg.textOverlay && ch.cfg.textOverlay_cb) {
    ch.cfg.textOverlay_cb(pic, rear, ch.cfg.channel, pic->width, pic->height);
  }
  if (!ispTextSched_.empty() && ch.cfg.ispDebug_cb)
    ch.cfg.ispDebug_cb(pic, ispTextSched_.c_str(), pic->width, pic->height);
}

YUV_FRAME Pipeline::CapturePicture(Channel& ch, int64_t t) {
  YUV_FRAME pic = ch.camera.Capture(t, WallUs(t));
  bool plainWanted = false;
  for (const PendingJpeg& j : jpegs_)
    if (j.channel == ch.cfg.channel && !ch.cfg.jpegText) plainWanted = true;
  if (plainWanted) {
    ch.plain.Resize(pic.width, pic.height);
    YUV_FRAME d = ch.plain.Frame();
    for (int r = 0; r < pic.height; r++)
      std::memcpy(d.y + static_cast<ptrdiff_t>(r) * d.yStride, pic.y + static_cast<ptrdiff_t>(r) * pic.yStride,
                  pic.width);
    for (int r = 0; r < pic.height / 2; r++)
      std::memcpy(d.vu + static_cast<ptrdiff_t>(r) * d.vuStride, pic.vu + static_cast<ptrdiff_t>(r) * pic.vuStride,
                  pic.width);
  }
  DrawOverlay(ch, &pic);
  return pic;
}

void Pipeline::VideoTick(Channel& ch) {
  const int64_t t = ch.nextCapture;
  const int c = ch.cfg.channel;

  if (ch.reconfigure) {
    // New rates: the channel starts over (a recording keeps one rate).
    ch.reconfigure = false;
    ch.captureRate = driveMode_ ? ch.cfg.driveCaptureRate : ch.cfg.parkCaptureRate;
    int enc = driveMode_ ? ch.cfg.driveEncodeRate : ch.cfg.parkEncodeRate;
    ch.encodeRate = enc >= 1 && enc <= ch.captureRate ? enc : ch.captureRate;
    bool hadDrive = false;
    for (auto& r : ch.recs) {
      if (r->continuous) hadDrive = true;
      MarkEvent(c, r->kind, false);
      CloseRecording(std::move(r));
    }
    ch.recs.clear();
    ch.pre.clear();
    H264Config hc{ch.width, ch.height, ch.encodeRate, ch.bitrate, ch.cfg.gop > 0 ? ch.cfg.gop : ch.encodeRate};
    if (!ch.enc.Open(hc)) {
      BB_LOG(Log(), -1, "channel %d: encoder did not reopen at %d pictures a second\n", c, ch.encodeRate);
      if (init_.hooks.errorReport) init_.hooks.errorReport(1);
    }
    ch.timeBase = t;
    ch.frameNo = 0;
    ch.wantKey = true;
    if (hadDrive && base_ == kDrive) ScheduleContinuous(c, VRKBB_STATUS_DRIVE, false, t);
  }

  YUV_FRAME pic = CapturePicture(ch, t);

  // Pictures go into the stream at the encoding rate.
  const int64_t n = ch.frameNo;
  const bool encodeThis = n == 0 || (n * ch.encodeRate) / ch.captureRate != ((n - 1) * ch.encodeRate) / ch.captureRate;
  if (encodeThis && ch.enc.IsOpen()) {
    bool roll = false;
    for (const auto& r : ch.recs)
      if (r->continuous && (t >= r->endPts || r->sizeOver)) roll = true;
    bool openNow = false, needPre = false;
    for (const PendingOpen& o : opens_) {
      if (o.channel != c || o.timelapse) continue;
      if (o.kind == VRKBB_STATUS_DRIVE) openNow = true;
      else needPre = true;
    }
    bool haveKey = false;
    for (const Packet& p : ch.pre)
      if (p.kind == Packet::kVideo && p.key) haveKey = true;
    const bool forceKey = ch.wantKey || roll || openNow || (needPre && !haveKey);

    bool key = false;
    if (!ch.enc.Encode(pic, forceKey, &ch.au, &key)) {
      BB_LOG(Log(), -1, "channel %d: encoding failed\n", c);
    } else {
      if (key) ch.wantKey = false;
      ch.encoded++;
      if (ch.cfg.statusWord) __atomic_store_n(ch.cfg.statusWord, ch.encoded, __ATOMIC_RELAXED);
      Packet pk;
      pk.kind = Packet::kVideo;
      pk.key = key;
      pk.pts = t;
      pk.data = std::make_shared<const std::vector<uint8_t>>(ch.au);
      ch.pre.push_back(pk);

      // Files that are done; a drive file is followed at this picture.
      for (auto it = ch.recs.begin(); it != ch.recs.end();) {
        Recording& r = **it;
        if (t >= r.endPts || r.sizeOver) {
          if (r.continuous && base_ == kDrive) ScheduleContinuous(c, r.kind, false, t);
          if (!r.continuous) MarkEvent(c, r.kind, false);
          CloseRecording(std::move(*it));
          it = ch.recs.erase(it);
        } else {
          ++it;
        }
      }
      for (auto& r : ch.recs) WritePacket(ch, *r, pk);
      OpenPending(ch, pk);

      // Keep the pre-event seconds, from a key picture on.
      int maxPre = 0;
      for (const VRKBB_CARD_PARAM& cd : start_.card)
        if (cd.enable) maxPre = std::max({maxPre, cd.preEventMs, cd.preParkMs, cd.preUserMs});
      const int64_t keepFrom = t - static_cast<int64_t>(maxPre) * 1000;
      size_t cut = 0;
      for (size_t i = 0; i < ch.pre.size(); i++) {
        const Packet& p = ch.pre[i];
        if (p.kind == Packet::kVideo && p.key && p.pts <= keepFrom) cut = i;
      }
      if (cut > 0) ch.pre.erase(ch.pre.begin(), ch.pre.begin() + static_cast<ptrdiff_t>(cut));
    }
  }

  TimelapseTick(ch, pic, t);
  RunJpegs(ch, pic);

  // The driver-assistance engine looks at the front camera.
  if (c == 0 && adasRunning_ && t >= nextAdas_ && ch.cfg.adas_cb) {
    nextAdas_ = t + 1000000 / std::max(1, adasSched_.rate > 0 ? adasSched_.rate : 15);
    uint8_t header[32] = {0};
    int32_t noSpeed = -1;
    std::memcpy(header + 10, &noSpeed, 4);
    VRKBB_ADAS_CONFIG cfg{};
    if (ch.cfg.adas_cb(0, &cfg, header, nullptr) == 0) adasRunning_ = false;
  }
  while (!adasResults_.empty()) {
    VRKBB_ADAS_RESULT r = adasResults_.front();
    adasResults_.pop_front();
    int target = std::clamp(r.channel, 0, static_cast<int>(channels_.size()) - 1);
    uint8_t header[32] = {0};
    int32_t noSpeed = -1;
    std::memcpy(header + 10, &noSpeed, 4);
    VRKBB_ADAS_CONFIG cfg{};
    if (channels_[static_cast<size_t>(target)].cfg.adas_cb)
      channels_[static_cast<size_t>(target)].cfg.adas_cb(r.channel, &cfg, header, &r);
  }
  while (!motions_.empty()) {
    auto [mc, value] = motions_.front();
    motions_.pop_front();
    const Channel& target = channels_[static_cast<size_t>(mc)];
    if (adasSched_.motion[mc].enable && target.cfg.motion_cb) target.cfg.motion_cb(mc, value);
  }

  ch.frameNo++;
  ch.nextCapture = ch.timeBase + ch.frameNo * 1000000 / ch.captureRate;
}

void Pipeline::OpenPending(Channel& ch, const Packet& pk) {
  const int c = ch.cfg.channel;
  const int64_t t = pk.pts;
  std::deque<PendingOpen> mine, keep;
  for (PendingOpen& o : opens_) (o.channel == c && !o.timelapse ? mine : keep).push_back(std::move(o));
  opens_.swap(keep);
  for (PendingOpen& o : mine) {
    const VRKBB_CARD_PARAM* card = CardFor(o.kind, nullptr);
    if (card == nullptr) continue;
    if (o.kind == VRKBB_STATUS_DRIVE) {
      // A drive file begins with a key picture, and a refused name is asked
      // again a second later.
      if (!pk.key || (o.path.empty() && t < driveRetryPts_)) {
        if (!pk.key) ch.wantKey = true;
        opens_.push_back(o);
        continue;
      }
      auto r = OpenRecording(ch, o.kind, false, o.path, t);
      if (!r) {
        driveRetryPts_ = t + 1000000;
        if (base_ == kDrive) opens_.push_back({o.channel, o.kind, false, std::string(), t});
        continue;
      }
      r->endPts = t + static_cast<int64_t>(KindDurationMs(*card, o.kind, nullptr)) * 1000;
      WritePacket(ch, *r, pk);
      ch.recs.push_back(std::move(r));
      continue;
    }
    auto r = OpenRecording(ch, o.kind, false, o.path, t);
    if (!r) {
      MarkEvent(c, o.kind, false);
      continue;
    }
    int pre = 0;
    const int dur = KindDurationMs(*card, o.kind, &pre);
    r->preMs = pre;
    r->endPts = o.triggerPts + static_cast<int64_t>(dur) * 1000;
    // From the last key picture at or before the pre-event time, or the
    // oldest one kept when the recording has not run that long.
    const int64_t want = o.triggerPts - static_cast<int64_t>(pre) * 1000;
    size_t from = ch.pre.size();
    for (size_t i = 0; i < ch.pre.size(); i++) {
      const Packet& p = ch.pre[i];
      if (p.kind != Packet::kVideo || !p.key) continue;
      if (from == ch.pre.size() || p.pts <= want) from = i;
    }
    for (size_t i = from; i < ch.pre.size(); i++) WritePacket(ch, *r, ch.pre[i]);
    ch.recs.push_back(std::move(r));
  }
}

void Pipeline::TimelapseTick(Channel& ch, const YUV_FRAME& pic, int64_t t) {
  const int c = ch.cfg.channel;
  if (!ch.tl) {
    auto it = opens_.begin();
    while (it != opens_.end() && !(it->channel == c && it->timelapse)) ++it;
    if (it == opens_.end()) return;
    PendingOpen o = *it;
    if (o.path.empty() && t < driveRetryPts_) return;
    opens_.erase(it);
    const VRKBB_TIMELAPSE* tl = TimelapseFor(o.kind, nullptr);
    if (tl == nullptr) return;
    int play = std::clamp(tl->playRate > 0 ? tl->playRate : 30, 1, 120);
    H264Config hc{ch.width, ch.height, play, ch.bitrate, tl->gop > 0 ? tl->gop : play};
    if (!ch.tlEnc.Open(hc)) {
      BB_LOG(Log(), -1, "channel %d: time-lapse encoder did not open\n", c);
      return;
    }
    ch.tl = OpenRecording(ch, o.kind, true, o.path, t);
    if (!ch.tl) {
      ch.tlEnc.Close();
      driveRetryPts_ = t + 1000000;
      opens_.push_back({o.channel, o.kind, true, std::string(), t});
      return;
    }
    ch.tl->endPts = t + static_cast<int64_t>(std::max(1000, tl->durationMs)) * 1000;
    ch.nextTimelapse = t;
  }
  if (t < ch.nextTimelapse) return;

  int card = 0;
  const VRKBB_TIMELAPSE* tl = TimelapseFor(ch.tl->kind, &card);
  const int rate = tl ? std::clamp(tl->captureRate > 0 ? tl->captureRate : 15, 1, 120) : 1;
  bool done = t >= ch.tl->endPts || ch.tl->sizeOver;
  if (!done) {
    bool key = false;
    std::vector<uint8_t> au;
    if (ch.tlEnc.Encode(pic, ch.tl->writer.VideoFrames() == 0, &au, &key)) {
      Packet pk;
      pk.kind = Packet::kVideo;
      pk.key = key;
      pk.pts = t;
      pk.data = std::make_shared<const std::vector<uint8_t>>(std::move(au));
      WritePacket(ch, *ch.tl, pk);
    }
    ch.nextTimelapse += 1000000 / rate;
    if (ch.nextTimelapse <= t) ch.nextTimelapse = t + 1000000 / rate;
    // A refused picture goes into the next file now; a file only nearly
    // full ends at its next picture.
    done = ch.tl->full;
  }
  if (done) {
    const int doneKind = ch.tl->kind;
    CloseRecording(std::move(ch.tl));
    ch.tl.reset();
    ch.tlEnc.Close();
    // A drive time-lapse goes on by itself; a park time-lapse with seamless
    // switching too; otherwise the recorder asks for the next file.
    bool next = false;
    if (doneKind == VRKBB_STATUS_DRIVE && base_ == kDrive) {
      next = true;
    } else if (doneKind == VRKBB_STATUS_PARK && base_ == kTimelapsePark) {
      if (seamless_) {
        next = true;
      } else if (c == 0 || !channels_[0].cfg.enable) {
        base_ = kTimelapseWait;
        if (init_.hooks.requestTimelapseNextFile) init_.hooks.requestTimelapseNextFile();
      }
    }
    if (next) {
      // The next file begins with this picture.
      ScheduleContinuous(c, doneKind, true, t);
      TimelapseTick(ch, pic, t);
    }
  }
}

void Pipeline::AudioTick() {
  const int64_t t = nextAudio_;
  std::vector<uint8_t> pcm;
  mic_.Capture(volume_, mute_, &pcm);
  nextAudio_ = t + mic_.BlockUs();
  if (peekSched_) peekSched_(pcm.data(), pcm.size());
  Packet pk;
  pk.kind = Packet::kAudio;
  pk.key = true;
  pk.pts = t;
  pk.data = std::make_shared<const std::vector<uint8_t>>(std::move(pcm));
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    if (!ch.pre.empty()) ch.pre.push_back(pk);
    for (auto& r : ch.recs) WritePacket(ch, *r, pk);
  }
}

void Pipeline::RunJpegs(Channel& ch, const YUV_FRAME& pic) {
  const int c = ch.cfg.channel;
  for (auto it = jpegs_.begin(); it != jpegs_.end();) {
    if (it->channel != c) {
      ++it;
      continue;
    }
    PendingJpeg j = *it;
    it = jpegs_.erase(it);
    std::shared_ptr<Nv21Image> img;
    if (!ch.cfg.jpegText && ch.plain.width == pic.width && ch.plain.height == pic.height) {
      img = std::make_shared<Nv21Image>(ch.plain);
    } else {
      img = CopyPicture(pic);
    }
    int card = 0;
    const VRKBB_CARD_PARAM* cd = nullptr;
    for (int i = 0; i < VRKBB_MAX_CARDS; i++)
      if (start_.card[i].enable && start_.card[i].jpegName_cb) {
        cd = &start_.card[i];
        card = i;
        break;
      }
    (void)card;
    VRKBB_JPEG_DONE_CB done = cd ? cd->jpegDone_cb : nullptr;
    void* manager = cd ? cd->manager : nullptr;
    VRKBB_STOP_CB stop = cd ? cd->stop_cb : nullptr;
    worker_->Post(
        [img, j, done, manager, stop] {
          std::vector<uint8_t> jpeg;
          YUV_FRAME f = img->Frame();
          if (!EncodeJpeg(f, f.width, f.height, 85, &jpeg) || !WriteFileAll(bb::board::Path(j.path), jpeg)) {
            BB_LOG(Log(), -1, "JPEG %s could not be written\n", j.path.c_str());
            if (stop) stop(VRKBB_STOP_WRITE, "JPEG-WRITE");
            return;
          }
          if (done) done(manager, j.kind, j.path.c_str(), j.channel + 1);
        },
        false);
  }
  for (auto it = customs_.begin(); it != customs_.end();) {
    if (it->channel != c) {
      ++it;
      continue;
    }
    PendingCustom p = *it;
    it = customs_.erase(it);
    auto img = CopyPicture(pic);
    std::atomic<bool>* fast = &fastStop_;
    worker_->Post(
        [img, p, fast] {
          std::vector<uint8_t> jpeg;
          YUV_FRAME f = img->Frame();
          if (!fast->load() && EncodeJpegWithin(f, p.w, p.h, p.quality, p.maxBytes, &jpeg)) {
            p.cb(p.tag.c_str(), jpeg.data(), jpeg.size());
          } else {
            p.cb(p.tag.c_str(), nullptr, 0);
          }
        },
        false);
  }
}

// ---- recordings ----------------------------------------------------------------------

std::string Pipeline::AskName(int card, int channel, int kind) {
  const VRKBB_CARD_PARAM& c = start_.card[card];
  if (c.name_cb == nullptr) return {};
  char buf[VRKBB_PATH_MAX] = {0};
  int rc = c.name_cb(c.manager, channel + 1, kind, buf, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  if (rc != 0 || buf[0] != '/') {
    BB_LOG(Log(), 0, "no name for a kind %d file of channel %d (%d)\n", kind, channel, rc);
    return {};
  }
  return buf;
}

std::unique_ptr<Recording> Pipeline::OpenRecording(Channel& ch, int kind, bool timelapse, std::string path,
                                                    int64_t t) {
  int card = 0;
  const VRKBB_CARD_PARAM* c = CardFor(kind, &card);
  if (c == nullptr) return nullptr;
  if (path.empty()) path = AskName(card, ch.cfg.channel, kind);
  if (path.empty()) return nullptr;
  auto r = std::make_unique<Recording>();
  r->kind = kind;
  r->card = card;
  r->channel = ch.cfg.channel;
  r->timelapse = timelapse;
  r->continuous = kind == VRKBB_STATUS_DRIVE || timelapse;
  r->path = path;
  r->nextFlushPts = t + 1000000;
  AviStreams s;
  s.width = ch.width;
  s.height = ch.height;
  if (timelapse) {
    const VRKBB_TIMELAPSE* tl = TimelapseFor(kind, nullptr);
    s.fps = std::clamp(tl && tl->playRate > 0 ? tl->playRate : 30, 1, 120);
  } else {
    s.fps = ch.encodeRate;
  }
  s.audio = audioOn_ && !timelapse;
  s.sampleRate = mic_.SampleRate();
  s.audioChannels = mic_.Channels();
  s.text = ch.cfg.userData != 0;
  const int ki = KindIndex(kind);
  const int64_t limit = ki >= 0 ? c->fileSize[ki] : 0;
  if (!r->writer.Open(bb::board::Path(path), FinalName(path), s, limit)) {
    BB_LOG(Log(), -1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    // The empty file the name made goes back to the card's manager.
    c->done_cb(c->manager, kind, path.c_str(), ch.cfg.channel + 1, 1);
    ReportStop(VRKBB_STOP_WRITE, "OPEN-ERR");
    return nullptr;
  }
  BB_LOG(Log(), 2, "opened %s (kind %d, channel %d)\n", path.c_str(), kind, ch.cfg.channel);
  if (c->opened_cb) c->opened_cb(c->manager, kind, path.c_str(), ch.cfg.channel + 1);
  return r;
}

void Pipeline::WritePacket(Channel& ch, Recording& r, const Packet& p) {
  if (paused_ || r.full || r.writer.Failed()) return;
  AviWriter::Result res = AviWriter::kOk;
  const std::vector<uint8_t>& d = *p.data;
  switch (p.kind) {
    case Packet::kVideo:
      if (r.firstPts < 0) {
        if (!p.key) return;  // a file begins with a key picture
        r.firstPts = p.pts;
      }
      res = r.writer.WriteVideo(d.data(), d.size(), p.key);
      break;
    case Packet::kAudio:
      if (r.firstPts < 0 || !r.writer.Streams().audio) return;
      res = r.writer.WriteAudio(d.data(), d.size());
      break;
    case Packet::kText:
      if (r.firstPts < 0 || !r.writer.Streams().text) return;
      res = r.writer.WriteText(d.data(), d.size());
      break;
  }
  if (res == AviWriter::kFull) {
    BB_LOG(Log(), 1, "%s reached its size limit\n", r.path.c_str());
    r.full = true;
    r.sizeOver = true;
    if (r.continuous) ch.wantKey = true;
  } else if (res == AviWriter::kOk && r.continuous && !r.sizeOver) {
    // Nearly full: the next picture, a key picture, begins the next file,
    // and this one takes what comes until then, so nothing falls between
    // the two. The room kept is enough for two of the largest chunks so far
    // and a block of sound.
    const int64_t block = r.writer.Streams().audio ? int64_t{2} * mic_.Channels() * mic_.FrameCount() : 0;
    constexpr int64_t kChunkOverhead = 8 + 16 + 1;  // header, index entry, pad
    if (r.writer.RoomLeft() < 2 * (r.writer.MaxChunk() + kChunkOverhead) + block + kChunkOverhead) {
      BB_LOG(Log(), 1, "%s is nearly at its size limit\n", r.path.c_str());
      r.sizeOver = true;
      if (!r.timelapse) ch.wantKey = true;
    }
  } else if (res == AviWriter::kError) {
    BB_LOG(Log(), -1, "write to %s failed: %s\n", r.path.c_str(), std::strerror(errno));
    ReportStop(VRKBB_STOP_WRITE, "WRITE-ERR");
    r.endPts = 0;  // closed at the next picture
  }
  const VRKBB_CARD_PARAM& card = start_.card[r.card];
  if (card.syncFlush && p.kind == Packet::kVideo && p.pts >= r.nextFlushPts) {
    r.writer.Flush();
    r.nextFlushPts = p.pts + 1000000;
  }
}

void Pipeline::CloseRecording(std::unique_ptr<Recording> r) {
  if (!r) return;
  const VRKBB_CARD_PARAM& c = start_.card[r->card];
  VRKBB_DONE_CB done = c.done_cb;
  VRKBB_STOP_CB stop = c.stop_cb;
  void* manager = c.manager;
  const int deleteShort = c.deleteShortDrive;
  std::shared_ptr<Recording> rec(std::move(r));
  worker_->Post(
      [rec, done, stop, manager, deleteShort] {
        const bool sizeOver = rec->sizeOver;
        const uint32_t frames = rec->writer.VideoFrames();
        const int64_t ms = rec->writer.DurationMs();
        if (!rec->writer.Close()) {
          if (stop) stop(VRKBB_STOP_WRITE, "CLOSE-ERR");
          if (frames == 0) {
            // Nothing of it is worth keeping: the card's manager drops it.
            BB_LOG(Log(), -1, "%s could not be finished and holds no picture; dropped\n", rec->path.c_str());
            if (done) done(manager, rec->kind, rec->path.c_str(), rec->channel + 1, 1);
            return;
          }
          // Left unfinished under its temporary name: the card's manager
          // stops counting it open and repairs it at the next start.
          BB_LOG(Log(), -1, "%s could not be finished; left for recovery\n", rec->path.c_str());
          if (done) done(manager, rec->kind, rec->path.c_str(), rec->channel + 1, VRKBB_DONE_UNFINISHED);
          return;
        }
        int bad = 0;
        if (frames == 0) {
          bad = 1;
        } else if (sizeOver) {
          bad = -1;
        } else if (ms < 1000) {
          if (rec->kind == VRKBB_STATUS_DRIVE) bad = deleteShort && !rec->timelapse ? 1 : 0;
          else if (!rec->timelapse) bad = rec->preMs > 0 ? 2 : 1;
        }
        BB_LOG(Log(), 2, "closed %s: %u pictures, %lld ms, bad %d\n", rec->path.c_str(), frames,
               static_cast<long long>(ms), bad);
        if (done) done(manager, rec->kind, rec->path.c_str(), rec->channel + 1, bad);
      },
      false);
}

void Pipeline::ScheduleContinuous(int channel, int kind, bool timelapse, int64_t t) {
  for (const PendingOpen& o : opens_)
    if (o.channel == channel && o.kind == kind && o.timelapse == timelapse) return;
  Channel& ch = channels_[static_cast<size_t>(channel)];
  if (timelapse && ch.tl) return;
  if (!timelapse)
    for (const auto& r : ch.recs)
      if (r->continuous && r->kind == kind && !(t >= r->endPts || r->sizeOver)) return;
  opens_.push_back({channel, kind, timelapse, std::string(), t});
}

void Pipeline::MarkEvent(int channel, int kind, bool busy) {
  if (kind < 0 || kind > 8 || channel < 0 || channel >= VRKBB_MAX_VIDEO) return;
  std::lock_guard<std::mutex> lock(mu_);
  eventBusy_[channel][kind] = busy;
}

void Pipeline::CloseChannelRecordings(Channel& ch, bool normal, bool timelapse, int kindMask) {
  if (normal) {
    for (auto it = ch.recs.begin(); it != ch.recs.end();) {
      if ((*it)->kind & kindMask) {
        MarkEvent(ch.cfg.channel, (*it)->kind, false);
        CloseRecording(std::move(*it));
        it = ch.recs.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (timelapse && ch.tl && (ch.tl->kind & kindMask)) {
    CloseRecording(std::move(ch.tl));
    ch.tl.reset();
    ch.tlEnc.Close();
  }
  for (auto it = opens_.begin(); it != opens_.end();) {
    bool match = it->channel == ch.cfg.channel && (it->kind & kindMask) &&
                 ((normal && !it->timelapse) || (timelapse && it->timelapse)) && it->path.empty();
    it = match ? opens_.erase(it) : it + 1;
  }
}

void Pipeline::SetModeRates(bool drive) {
  if (driveMode_ == drive) return;
  driveMode_ = drive;
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    int cap = drive ? ch.cfg.driveCaptureRate : ch.cfg.parkCaptureRate;
    int enc = drive ? ch.cfg.driveEncodeRate : ch.cfg.parkEncodeRate;
    int encRate = enc >= 1 && enc <= cap ? enc : cap;
    if (cap != ch.captureRate || encRate != ch.encodeRate) ch.reconfigure = true;
  }
}

void Pipeline::ApplyStatus(int status, const std::vector<std::string>& names, int64_t t) {
  const bool parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr) != nullptr;
  const bool driveTl = TimelapseFor(VRKBB_STATUS_DRIVE, nullptr) != nullptr;
  auto eventOpen = [&](int kind) {
    int pre = 0;
    const VRKBB_CARD_PARAM* card = CardFor(kind, nullptr);
    if (card == nullptr) return;
    const int dur = KindDurationMs(*card, kind, &pre);
    for (Channel& ch : channels_) {
      if (!ch.cfg.enable) continue;
      const int c = ch.cfg.channel;
      const std::string& name = static_cast<size_t>(c) < names.size() ? names[static_cast<size_t>(c)] : std::string();
      bool extended = false;
      for (auto& r : ch.recs)
        if (!r->continuous && r->kind == kind) {
          r->endPts = std::max(r->endPts, t + static_cast<int64_t>(dur) * 1000);
          extended = true;
        }
      for (PendingOpen& o : opens_)
        if (o.channel == c && o.kind == kind && !o.timelapse) extended = true;
      if (extended) {
        if (!name.empty()) card->done_cb(card->manager, kind, name.c_str(), c + 1, 1);
        continue;
      }
      // The call found the event already running and gave no name, but it
      // ended since: it needs one now.
      std::string path = name.empty() ? AskName(static_cast<int>(card - start_.card), c, kind) : name;
      if (path.empty()) {
        MarkEvent(c, kind, false);
        continue;
      }
      opens_.push_back({c, kind, false, path, t});
    }
  };
  switch (status) {
    case VRKBB_STATUS_DRIVE:
      SetModeRates(true);
      for (Channel& ch : channels_) {
        if (!ch.cfg.enable) continue;
        CloseChannelRecordings(ch, false, true, VRKBB_STATUS_PARK);
        if (base_ != kDrive) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_DRIVE, driveTl, t);
      }
      base_ = kDrive;
      break;
    case VRKBB_STATUS_READY:
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, true, true, VRKBB_STATUS_DRIVE);
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, false, true, VRKBB_STATUS_PARK);
      SetModeRates(false);
      base_ = kReady;
      break;
    case VRKBB_STATUS_PARK:
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, true, true, VRKBB_STATUS_DRIVE);
      SetModeRates(false);
      if (parkTl) {
        base_ = kTimelapsePark;
        for (Channel& ch : channels_)
          if (ch.cfg.enable) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_PARK, true, t);
      } else {
        base_ = kReady;
        eventOpen(VRKBB_STATUS_PARK);
      }
      break;
    case VRKBB_STATUS_EVENT:
    case VRKBB_STATUS_MANUAL:
      eventOpen(status);
      break;
  }
}

// ---- calls -------------------------------------------------------------------------------

int Pipeline::SetStatus(int status) {
  if (status != VRKBB_STATUS_DRIVE && status != VRKBB_STATUS_EVENT && status != VRKBB_STATUS_PARK &&
      status != VRKBB_STATUS_MANUAL && status != VRKBB_STATUS_READY)
    return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  const bool parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr) != nullptr;
  int eventKind = 0;
  if (status == VRKBB_STATUS_EVENT || status == VRKBB_STATUS_MANUAL) eventKind = status;
  if (status == VRKBB_STATUS_PARK && !parkTl) eventKind = VRKBB_STATUS_PARK;
  std::vector<std::string> names(channels_.size());
  if (eventKind != 0) {
    // Event files are named now, so that a refused name refuses the event.
    int card = 0;
    if (CardFor(eventKind, &card) == nullptr) return VRKBB_ERR_STATE;
    bool first = true;
    for (const Channel& ch : channels_) {
      if (!ch.cfg.enable) continue;
      const int c = ch.cfg.channel;
      bool busy;
      {
        std::lock_guard<std::mutex> lock(mu_);
        busy = eventBusy_[c][eventKind];
        eventBusy_[c][eventKind] = true;
      }
      if (!busy) {
        names[static_cast<size_t>(c)] = AskName(card, c, eventKind);
        if (names[static_cast<size_t>(c)].empty()) {
          MarkEvent(c, eventKind, false);
          if (first) return VRKBB_ERR_NONAME;
        }
      }
      first = false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = status;
  }
  Post([this, status, names] { ApplyStatus(status, names, nowUs_); });
  return 0;
}

int Pipeline::SetSeamless(bool on) {
  seamless_ = on;
  return 0;
}

int Pipeline::SetBitrate(int channel, int bps) {
  if (channel < 0 || channel >= static_cast<int>(channels_.size()) || bps <= 0) return VRKBB_ERR_PARAM;
  if (!channels_[static_cast<size_t>(channel)].cfg.enable) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  Post([this, channel, bps] {
    Channel& ch = channels_[static_cast<size_t>(channel)];
    ch.bitrate = bps;
    if (ch.enc.IsOpen()) ch.enc.SetBitrate(bps);
    if (ch.tlEnc.IsOpen()) ch.tlEnc.SetBitrate(bps);
  });
  return 0;
}

int Pipeline::SetIsp(const char* path, const char* text) {
  if (path == nullptr || path[0] == '\0') return VRKBB_ERR_PARAM;
  std::string p(path, strnlen(path, 255));
  std::string t = text ? std::string(text, strnlen(text, 255)) : std::string();
  struct stat st;
  if (::stat(bb::board::Path(p).c_str(), &st) != 0)
    BB_LOG(Log(), 1, "image-tuning file %s is not on the board; the defaults stay\n", p.c_str());
  {
    std::lock_guard<std::mutex> lock(mu_);
    ispPath_ = p;
    ispText_ = t;
  }
  settingsGen_++;
  cv_.notify_all();
  return 0;
}

int Pipeline::PutData(const void* data, size_t size) {
  if (data == nullptr || size == 0 || size > 1024) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  auto bytes = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                            static_cast<const uint8_t*>(data) + size);
  Post([this, bytes] {
    Packet pk;
    pk.kind = Packet::kText;
    pk.key = true;
    pk.pts = nowUs_;
    pk.data = bytes;
    for (Channel& ch : channels_) {
      if (!ch.cfg.enable || !ch.cfg.userData) continue;
      if (!ch.pre.empty()) ch.pre.push_back(pk);
      for (auto& r : ch.recs) WritePacket(ch, *r, pk);
      if (ch.tl) WritePacket(ch, *ch.tl, pk);
    }
  });
  return 0;
}

int Pipeline::CaptureJpeg(int kind) {
  if (kind != VRKBB_JPEG_EVENT && kind != VRKBB_JPEG_PARK && kind != VRKBB_JPEG_USER) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  const VRKBB_CARD_PARAM* card = nullptr;
  for (const VRKBB_CARD_PARAM& c : start_.card)
    if (c.enable && c.jpegName_cb) {
      card = &c;
      break;
    }
  if (card == nullptr) return VRKBB_ERR_STATE;
  std::vector<PendingJpeg> todo;
  bool eligible = false;
  for (const Channel& ch : channels_) {
    const VRKBB_VIDEO_PARAM& v = ch.cfg;
    if (!v.enable) continue;
    bool on = kind == VRKBB_JPEG_EVENT ? v.eventJpeg : kind == VRKBB_JPEG_USER ? v.userJpeg : (v.eventJpeg || v.jpeg);
    if (!on) continue;
    eligible = true;
    char buf[VRKBB_PATH_MAX] = {0};
    if (card->jpegName_cb(card->manager, v.channel + 1, kind, buf, sizeof buf) != 0 || buf[0] != '/') {
      BB_LOG(Log(), 0, "no name for a kind %d JPEG of channel %d\n", kind, v.channel);
      continue;
    }
    buf[sizeof buf - 1] = '\0';
    todo.push_back({v.channel, kind, buf});
  }
  if (!eligible) return VRKBB_ERR_STATE;
  if (todo.empty()) return VRKBB_ERR_NONAME;
  Post([this, todo] {
    for (const PendingJpeg& j : todo) jpegs_.push_back(j);
  });
  return 0;
}

int Pipeline::CaptureJpegCustom(int channel, int w, int h, int quality, size_t maxBytes, const char* tag,
                                VRKBB_CUSTOM_JPEG_CB cb) {
  if (channel < 0 || channel >= static_cast<int>(channels_.size()) || w < 16 || h < 16 || w > 4096 || h > 4096 ||
      (w & 1) || (h & 1) || quality < 1 || quality > 100 || maxBytes == 0 || cb == nullptr)
    return VRKBB_ERR_PARAM;
  if (!channels_[static_cast<size_t>(channel)].cfg.enable) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  PendingCustom p{channel, w, h, quality, maxBytes, tag ? std::string(tag, strnlen(tag, VRKBB_PATH_MAX)) : "", cb};
  Post([this, p] { customs_.push_back(p); });
  return 0;
}

int Pipeline::AdasControl(const VRKBB_ADAS_CONTROL& c) {
  VRKBB_ADAS_CONTROL copy = c;
  copy.weightFile[sizeof copy.weightFile - 1] = '\0';
  {
    std::lock_guard<std::mutex> lock(mu_);
    adas_ = copy;
  }
  settingsGen_++;
  cv_.notify_all();
  return 0;
}

int Pipeline::AdasSetProperty(int channel, int vertical, int horizontal, int save, int display) {
  if (channel < 0 || channel > 1 || channel >= static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  // The region may move by a quarter of the 480 x 320 analysis picture.
  if (vertical < -80 || vertical > 80 || horizontal < -120 || horizontal > 120) return VRKBB_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  adas_.region[0] = channel;
  adas_.region[1] = vertical;
  adas_.region[2] = horizontal;
  adas_.region[3] = (save ? 1 : 0) | (display ? 2 : 0);
  return 0;
}

int Pipeline::StreamingControl(const VRKBB_STREAM_CONTROL& c) {
  std::lock_guard<std::mutex> lock(mu_);
  switch (c.command) {
    case 1:
      if (!running_ || c.mount == nullptr || c.mount[0] == '\0' || c.port <= 0 || c.port > 65535 ||
          c.channel < 0 || c.channel >= static_cast<int>(channels_.size()) ||
          !channels_[static_cast<size_t>(c.channel)].cfg.enable)
        return VRKBB_ERR_PARAM;
      streamMount_ = std::string(c.mount, strnlen(c.mount, 15));
      streamPath_.clear();
      break;
    case 2: {
      const char* path = c.path;
      if (path == nullptr && c.playlist) path = c.playlist(0);
      struct stat st;
      if (path == nullptr || c.mount == nullptr || c.port <= 0 || c.port > 65535 ||
          ::stat(bb::board::Path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return VRKBB_ERR_PARAM;
      streamMount_ = std::string(c.mount, strnlen(c.mount, 15));
      streamPath_ = path;
      break;
    }
    case 3:
      // A live stream changes its camera, a recorded file its track.
      if (stream_.command == 1) {
        if (c.track < 0 || c.track >= static_cast<int>(channels_.size()) ||
            !channels_[static_cast<size_t>(c.track)].cfg.enable)
          return VRKBB_ERR_PARAM;
        stream_.channel = c.track;
        return 0;
      }
      if (stream_.command != 2) return VRKBB_ERR_STATE;
      stream_.track = c.track;
      return 0;
    case 4:
      break;
    default:
      return VRKBB_ERR_PARAM;
  }
  stream_ = c;
  stream_.mount = nullptr;
  stream_.path = nullptr;
  stream_.interface[sizeof stream_.interface - 1] = '\0';
  return 0;
}

int Pipeline::StreamingGetInfo(VRKBB_STREAM_INFO* info) {
  if (info == nullptr) return VRKBB_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  std::memset(info, 0, sizeof *info);
  const bool live = stream_.command == 1 || stream_.command == 2;
  int ch = live ? stream_.channel : 0;
  if (ch < 0 || ch >= static_cast<int>(channels_.size()) || !channels_[static_cast<size_t>(ch)].cfg.enable) ch = 0;
  std::snprintf(info->address, sizeof info->address, "%s", live ? stream_.interface : "");
  info->port = live ? stream_.port : 0;
  std::snprintf(info->mount, sizeof info->mount, "%s", live ? streamMount_.c_str() : "");
  info->channel = ch;
  info->width = channels_[static_cast<size_t>(ch)].width;
  info->height = channels_[static_cast<size_t>(ch)].height;
  return 0;
}

int Pipeline::SetDisplay(const VRKBB_DISPLAY_PARAM& p) {
  for (const VRKBB_DISPLAY_WINDOW& w : p.window)
    if (w.enable && (w.width < 0 || w.height < 0)) return VRKBB_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  display_ = p;
  return 0;
}

int Pipeline::SetDisplayReverse(int reverse) {
  std::lock_guard<std::mutex> lock(mu_);
  displayReverse_ = reverse ? 1 : 0;
  return 0;
}

int Pipeline::Pause(bool on) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  Post([this, on] { paused_ = on; });
  return 0;
}

int Pipeline::PeekAudio(VRKBB_AUDIO_CB cb) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    peek_ = cb;
  }
  settingsGen_++;
  cv_.notify_all();
  return 0;
}

// ---- test controls ------------------------------------------------------------------------

int Pipeline::Motion(int channel, int value) {
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return VRKBB_ERR_STATE;
  }
  Post([this, channel, value] { motions_.emplace_back(channel, value); });
  return 0;
}

int Pipeline::AdasResult(const VRKBB_ADAS_RESULT& r) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return VRKBB_ERR_STATE;
  }
  Post([this, r] { adasResults_.push_back(r); });
  return 0;
}

void Pipeline::GetDisplay(VRKBB_DISPLAY_PARAM* out, int* reverse) {
  std::lock_guard<std::mutex> lock(mu_);
  if (out) *out = display_;
  if (reverse) *reverse = displayReverse_;
}

std::string Pipeline::IspPath() {
  std::lock_guard<std::mutex> lock(mu_);
  return ispPath_;
}

int Pipeline::Status() {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}

int Pipeline::Bitrate(int channel) {
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) return -1;
  return channels_[static_cast<size_t>(channel)].bitrate;
}

void Pipeline::GetAdasControl(VRKBB_ADAS_CONTROL* out) {
  std::lock_guard<std::mutex> lock(mu_);
  *out = adas_;
}

void Pipeline::GetStream(VRKBB_STREAM_CONTROL* out) {
  std::lock_guard<std::mutex> lock(mu_);
  *out = stream_;
}

int Pipeline::CaptureSize(int channel, int* w, int* h) {
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  *w = channels_[static_cast<size_t>(channel)].width;
  *h = channels_[static_cast<size_t>(channel)].height;
  return 0;
}

}  // namespace bb::media
