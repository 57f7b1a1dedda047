/*
 * Plays the video tracks of media files on a display, one thread per track, all paced by one clock
 * made of a base position and an anchor time. SetMedia probes the files and lists the channels,
 * and Play starts a thread for each, which decodes, waits until its picture is due and shows it.
 * Control calls change state, clock and generation number under one mutex; a thread that sees a
 * new generation drops its picture and starts again from the base. Events are queued for a thread
 * of their own, which runs the callback with the mutex released. A still picture uses neither
 * clock nor channel threads.
 */
#include "media/player.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "media/media_source.h"
#include "media/video_decoder.h"
#include "util/ksr_trace.h"

namespace bb::media {

namespace {

constexpr const char* kTrace = "player";

DisplayWriter::Window FullScreen(const DisplayWriter& d) {
  DisplayWriter::Window w;
  w.rect = {0, 0, d.Width(), d.Height()};
  w.z = 1;
  w.enable = true;
  return w;
}

// strnlen gives the full size when the array holds no zero byte, so a path that fills its array
// without a terminator is refused before it is used as a C string.
bool Terminated(const char* text, size_t size) { return ::strnlen(text, size) < size; }

// The next picture of a channel: 1 a picture, 0 the end of the file, or a
// negative libav error (a picture the decoder marks damaged is one).
int NextPicture(MediaSource* src, VideoDecoder* dec, AVPacket* pkt, AVFrame* frame, bool* draining) {
  // Takes pictures out before putting packets in, so a packet that yields several pictures is used
  // up before the next one is read.
  for (;;) {
    int r = dec->Receive(frame);
    if (r == 0) {
      if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        av_frame_unref(frame);
        return AVERROR_INVALIDDATA;
      }
      return 1;
    }
    if (r == AVERROR_EOF) return 0;
    if (r != AVERROR(EAGAIN)) return r;
    // After the null packet there is nothing left to feed, so a decoder that still asks for input
    // counts as the end; otherwise the loop would go on reading at the end of the file.
    if (*draining) return 0;
    int rr = src->Read(pkt);
    if (rr < 0) return rr;
    if (rr == 0) {
      *draining = true;
      // The null packet makes the decoder give out the pictures it still holds for reordering. The
      // flag outlives this call, so a seek must clear it together with the flush.
      dec->Send(nullptr);
      continue;
    }
    int s = dec->Send(pkt);
    av_packet_unref(pkt);
    if (s < 0 && s != AVERROR(EAGAIN)) return s;
  }
}

}  // namespace

// Owned by channels_ until StopLocked takes it out and joins the thread, which works on a bare
// pointer to it. The index is both the display window and the track number in events. A new
// generation clears ended but not failed.
struct Player::Channel {
  int index = 0;
  ChannelSpec spec;
  std::thread thread;
  bool quit = false;         // all under the player's lock
  uint64_t generation = 0;   // the play or seek it is working for
  bool ended = false;        // at the end of its file
  bool failed = false;       // cannot be read or decoded: shows nothing more
};

// A display that does not open is only traced, and the player is built all the same. The event
// thread starts last, because it reads the state as soon as it runs.
Player::Player(VRKPLAYER_HANDLE self, VRKPLAYER_CALLBACK callback, void* user)
    : self_(self), callback_(callback), user_(user) {
  std::string error;
  if (!display_.Open(&error)) KSR_TRACE(kTrace, 0, "display: %s\n", error.c_str());
  for (auto& w : windows_) w = DisplayWriter::Window{};
  windows_[0] = FullScreen(display_);
  eventThread_ = std::thread([this] { EventLoop(); });
}

// The channel threads are joined before the display closes, since they draw on it. The event
// thread empties its queue before it quits, so the callback and its user pointer must stay valid
// until the destructor returns.
Player::~Player() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    StopLocked(&lock);
    quitEvents_ = true;
  }
  eventCv_.notify_all();
  if (eventThread_.joinable()) eventThread_.join();
  display_.Close();
}

// ---- media ------------------------------------------------------------------

int Player::SetMedia(VRKPLAYER_MEDIA_PARAM* param) {
  if (param == nullptr || param->count < 1) return VRKPLAYER_ERR_PARAM;
  {
    // The old media goes before the new is looked at, so a bad path or an unreadable file leaves
    // the player in kNoMedia. The files are then probed without the lock.
    std::unique_lock<std::mutex> lock(mu_);
    StopLocked(&lock);
    state_ = State::kNoMedia;
    files_.clear();
    specs_.clear();
  }
  const bool picture = param->picture != 0;
  // With multidec each file gives one channel showing its track 0. Otherwise only path[0] is
  // opened, whatever the count, and each of its video tracks becomes a channel; a still picture
  // takes one.
  const bool perFile = param->multidec != 0 && !picture;
  const int count = perFile ? std::min<int>(param->count, VRKPLAYER_MAX_TRACK) : 1;
  std::vector<FileInfo> files;
  for (int i = 0; i < count; ++i) {
    if (!Terminated(param->path[i], sizeof param->path[i]) || param->path[i][0] == '\0') return VRKPLAYER_ERR_PARAM;
    FileInfo f;
    f.path = param->path[i];
    MediaSource src;
    std::string error;
    if (!src.Open(f.path, &error)) {
      KSR_TRACE(kTrace, 0, "media: %s\n", error.c_str());
      return VRKPLAYER_ERR_MEDIA;
    }
    f.videoTracks = std::min(src.VideoTracks(), static_cast<int>(VRKPLAYER_MAX_TRACK));
    for (int t = 0; t < f.videoTracks; ++t) {
      f.width[t] = src.Width(t);
      f.height[t] = src.Height(t);
      f.durationMs[t] = src.DurationMs(t);
    }
    f.longestMs = src.LongestMs();
    f.audioMs = src.AudioDurationMs();
    KSR_TRACE(kTrace, 1, "media %d: %s, %d video tracks of %dx%d, %lld ms\n", i, f.path.c_str(), f.videoTracks,
              f.width[0], f.height[0], static_cast<long long>(f.longestMs));
    files.push_back(f);
  }
  std::vector<ChannelSpec> specs;
  if (perFile) {
    for (const FileInfo& f : files) specs.push_back({f.path, 0});
  } else {
    int tracks = picture ? 1 : files[0].videoTracks;
    for (int t = 0; t < tracks; ++t) specs.push_back({files[0].path, t});
  }
  param->zoomSupport = 1;

  std::lock_guard<std::mutex> lock(mu_);
  files_ = std::move(files);
  specs_ = std::move(specs);
  picture_ = picture;
  durationMs_ = 0;
  if (!picture) {
    // The play lasts as long as the longest track shown, not the longest in the file: tracks of
    // 10000 and 9500 ms give 10000, and longer audio adds nothing. A still picture keeps 0.
    for (const ChannelSpec& s : specs_) {
      for (const FileInfo& f : files_) {
        if (f.path == s.path) durationMs_ = std::max(durationMs_, f.durationMs[s.track]);
      }
    }
  }
  // New media drops the earlier layout and zoom, so SetDisplay and Zoom have to follow SetMedia to
  // have an effect on it.
  for (auto& w : windows_) w = DisplayWriter::Window{};
  windows_[0] = FullScreen(display_);
  primary_ = 0;
  zoom_ = {};
  ApplyWindowsLocked();
  baseMs_ = 0;
  state_ = State::kStopped;
  return 0;
}

int Player::GetMediaInfo(int index, VRKPLAYER_MEDIA_INFO* info) {
  if (info == nullptr) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kNoMedia) return VRKPLAYER_ERR_STATE;
  if (index < 0 || index >= static_cast<int>(files_.size())) return VRKPLAYER_ERR_PARAM;
  const FileInfo& f = files_[static_cast<size_t>(index)];
  std::memset(info, 0, sizeof *info);
  info->durationMs = static_cast<int32_t>(std::min<int64_t>(f.longestMs, INT32_MAX));
  // audioMs is -1 when no audio was found, so a length of 0 still counts as audio; the clamp below
  // turns the -1 into 0 for the caller.
  info->hasAudio = f.audioMs >= 0 ? 1 : 0;
  info->audioDurationMs = static_cast<int32_t>(std::clamp<int64_t>(f.audioMs, 0, INT32_MAX));
  info->videoTracks = f.videoTracks;
  for (int t = 0; t < f.videoTracks; ++t) {
    info->track[t].width = f.width[t];
    info->track[t].height = f.height[t];
    info->track[t].durationMs = static_cast<int32_t>(std::min<int64_t>(f.durationMs[t], INT32_MAX));
  }
  return 0;
}

// ---- display ----------------------------------------------------------------

int Player::SetDisplay(int channel, const VRKPLAYER_DISPLAY_PARAM& p, bool primary) {
  if (channel < 0 || channel >= DisplayWriter::kWindows) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  // Choosing the primary channel wipes the other windows and the zoom, so it has to be set first
  // and the further windows after it.
  if (primary) {
    for (auto& w : windows_) w = DisplayWriter::Window{};
    primary_ = channel;
    zoom_ = {};
  }
  DisplayWriter::Window& w = windows_[channel];
  w.rect = {p.x, p.y, p.w, p.h};
  w.z = p.zorder;
  w.enable = p.enable != 0;
  KSR_TRACE(kTrace, 2, "display %d%s: %d,%d %dx%d z %d%s\n", channel, primary ? " (primary)" : "", p.x, p.y, p.w,
            p.h, p.zorder, w.enable ? "" : " off");
  ApplyWindowsLocked();
  return 0;
}

int Player::Zoom(const VRKPLAYER_ZOOM_RECT& rect) {
  std::lock_guard<std::mutex> lock(mu_);
  zoom_ = rect;
  KSR_TRACE(kTrace, 2, "zoom %d,%d %dx%d on channel %d\n", rect.x, rect.y, rect.w, rect.h, primary_);
  ApplyWindowsLocked();
  return 0;
}

// Needs mu_ held. Each window gets a crop every time, the default one unless it is primary, so a
// channel that stops being primary also loses its zoom.
void Player::ApplyWindowsLocked() {
  display_.SetWindows(windows_);
  for (int i = 0; i < DisplayWriter::kWindows; ++i) {
    DisplayWriter::Rect crop;
    if (i == primary_) crop = {zoom_.x, zoom_.y, zoom_.w, zoom_.h};
    display_.SetCrop(i, crop);
  }
}

// ---- play -------------------------------------------------------------------

int Player::Play() {
  std::unique_lock<std::mutex> lock(mu_);
  if (state_ == State::kNoMedia) return VRKPLAYER_ERR_STATE;
  // Playing again restarts from the beginning, and the callback gets the stop event before the new
  // start event. StopLocked lets go of the lock meanwhile.
  StopLocked(&lock);
  if (picture_) {
    lock.unlock();
    MediaSource src;
    VideoDecoder dec;
    std::string error;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool draining = false;
    bool ok = pkt != nullptr && frame != nullptr && src.Open(specs_[0].path, &error) && src.Select(0) &&
              dec.Open(src.Codec(0), 1, &error) && NextPicture(&src, &dec, pkt, frame, &draining) == 1;
    if (ok) display_.Show(0, frame);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    lock.lock();
    if (!ok) {
      KSR_TRACE(kTrace, 0, "picture: %s\n", error.empty() ? "not decoded" : error.c_str());
      return VRKPLAYER_ERR_MEDIA;
    }
    state_ = State::kPlaying;
    PostLocked(-1, VRK_EVT_START, 0);
    return 0;
  }
  ++generation_;
  baseMs_ = 0;
  // The clock starts before the threads open their files, so opening time counts as play time. If
  // opening takes 80 ms, the picture at 0 is due at once and, at 40 ms a picture, counted as late.
  anchor_ = Clock::now();
  eosSent_ = false;
  shown_ = late_ = 0;
  state_ = State::kPlaying;
  for (size_t i = 0; i < specs_.size(); ++i) {
    auto ch = std::make_unique<Channel>();
    ch->index = static_cast<int>(i);
    ch->spec = specs_[i];
    // The thread keeps this pointer; it stays good when channels_ grows, because the vector moves
    // only the unique_ptr, not the Channel.
    Channel* raw = ch.get();
    channels_.push_back(std::move(ch));
    raw->thread = std::thread([this, raw] { ChannelLoop(raw); });
  }
  KSR_TRACE(kTrace, 1, "play: %zu channels, %lld ms\n", specs_.size(), static_cast<long long>(durationMs_));
  PostLocked(-1, VRK_EVT_START, 0);
  return 0;
}

int Player::Stop() {
  std::unique_lock<std::mutex> lock(mu_);
  if (state_ == State::kNoMedia) return VRKPLAYER_ERR_STATE;
  StopLocked(&lock);
  return 0;
}

// Enters and leaves with the lock held but releases it for the join, as the threads need mu_ to
// see quit and leave. Callers must not rely on state read before the call. Without a running or
// paused play it does nothing and posts no event.
void Player::StopLocked(std::unique_lock<std::mutex>* lock) {
  if (state_ != State::kPlaying && state_ != State::kPaused) return;
  ++generation_;
  for (auto& ch : channels_) ch->quit = true;
  std::vector<std::unique_ptr<Channel>> ending;
  ending.swap(channels_);
  cv_.notify_all();
  lock->unlock();
  for (auto& ch : ending) {
    if (ch->thread.joinable()) ch->thread.join();
  }
  // Only after the join, so that no thread can put up another picture once the windows are
  // emptied.
  display_.DropAll();
  lock->lock();
  baseMs_ = 0;
  state_ = State::kStopped;
  PostLocked(-1, VRK_EVT_STOP, 0);
}

int Player::Pause() {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ != State::kPlaying || picture_) return VRKPLAYER_ERR_STATE;
  // The position has to be taken before the state changes, because PositionLocked returns only the
  // base when not playing. With base 2000 and an anchor 1500 ms old, the new base is 3500.
  baseMs_ = PositionLocked(Clock::now());
  state_ = State::kPaused;
  cv_.notify_all();
  eventCv_.notify_all();
  return 0;
}

int Player::Resume() {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ != State::kPaused) return VRKPLAYER_ERR_STATE;
  // A fresh anchor keeps the time spent in pause out of the position: paused at 3500, the play
  // goes on from 3500 however long it stood.
  anchor_ = Clock::now();
  state_ = State::kPlaying;
  cv_.notify_all();
  eventCv_.notify_all();
  return 0;
}

int Player::Reset() {
  std::unique_lock<std::mutex> lock(mu_);
  StopLocked(&lock);
  state_ = State::kNoMedia;
  files_.clear();
  specs_.clear();
  return 0;
}

int Player::Seek(int64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  if ((state_ != State::kPlaying && state_ != State::kPaused) || picture_) return VRKPLAYER_ERR_STATE;
  SeekLocked(ms);
  return 0;
}

int Player::Jump(int64_t deltaMs) {
  std::lock_guard<std::mutex> lock(mu_);
  if ((state_ != State::kPlaying && state_ != State::kPaused) || picture_) return VRKPLAYER_ERR_STATE;
  SeekLocked(PositionLocked(Clock::now()) + deltaMs);
  return 0;
}

// Needs mu_ held. The target is clamped, so a jump of -10000 from 3000 lands on 0. Clearing
// eosSent_ lets the end be announced again. In pause the clock stands at the new base, and the
// picture covering it is due at once, so it shows without Resume.
void Player::SeekLocked(int64_t ms) {
  baseMs_ = std::clamp<int64_t>(ms, 0, durationMs_);
  anchor_ = Clock::now();
  ++generation_;
  eosSent_ = false;
  KSR_TRACE(kTrace, 2, "seek %lld ms\n", static_cast<long long>(baseMs_));
  cv_.notify_all();
  eventCv_.notify_all();
}

int Player::GetDuration(int64_t* ms) {
  if (ms == nullptr) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kNoMedia) return VRKPLAYER_ERR_STATE;
  *ms = durationMs_;
  return 0;
}

int Player::GetPlayPos(int64_t* ms) {
  if (ms == nullptr) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kNoMedia) return VRKPLAYER_ERR_STATE;
  *ms = PositionLocked(Clock::now());
  return 0;
}

// Free run has no moving clock, so the position stays at the last start or seek. Otherwise it
// stops at durationMs_, which WaitDueLocked has to allow for.
int64_t Player::PositionLocked(Clock::time_point now) const {
  if (state_ != State::kPlaying || freeRun_) return baseMs_;
  int64_t ms = baseMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(now - anchor_).count();
  return std::min(ms, durationMs_);
}

int Player::SetFreeRun(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kPlaying || state_ == State::kPaused) return VRKPLAYER_ERR_STATE;
  freeRun_ = on;
  return 0;
}

int Player::GetStats(VRKPLAYER_TEST_STATS* stats) {
  if (stats == nullptr) return VRKPLAYER_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  stats->shown = shown_;
  stats->late = late_;
  stats->ended = 0;
  for (const auto& ch : channels_) stats->ended += ch->ended ? 1 : 0;
  stats->channels = static_cast<int32_t>(channels_.size());
  return 0;
}

// ---- threads ----------------------------------------------------------------

void Player::PostLocked(int track, int event, int64_t value) {
  events_.push_back({track, event, value});
  eventCv_.notify_all();
}

void Player::EventLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    const bool running = (state_ == State::kPlaying || state_ == State::kPaused) && !picture_;
    if (running && !eosSent_) {
      bool end = false;
      // Without a clock the end comes when no channel has more to show. The test for empty is
      // needed because all_of is true for an empty list.
      if (freeRun_) {
        end = !channels_.empty() &&
              std::all_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->ended || c->failed; });
      } else {
        end = PositionLocked(Clock::now()) >= durationMs_;
      }
      if (end) {
        eosSent_ = true;
        events_.push_back({-1, VRK_EVT_EOS, 0});
      }
    }
    if (!events_.empty()) {
      Event e = events_.front();
      events_.pop_front();
      // The callback runs unlocked, so it may call Stop or Seek; the state is therefore worked out
      // anew on the next pass. It must not destroy the player, whose destructor joins this thread.
      lock.unlock();
      KSR_TRACE(kTrace, 2, "event %d (track %d, %lld)\n", e.event, e.track, static_cast<long long>(e.value));
      if (callback_ != nullptr) callback_(self_, user_, e.track, e.event, e.value);
      lock.lock();
      continue;
    }
    if (quitEvents_) break;
    if (running && !eosSent_ && !freeRun_ && state_ == State::kPlaying) {
      // Sleeps until the clock reaches the end: at 9400 of 10000 ms it waits 601 ms. A pause or
      // seek wakes it earlier to work the time out again.
      int64_t left = durationMs_ - PositionLocked(Clock::now());
      eventCv_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(left, 0) + 1));
    } else {
      eventCv_.wait(lock);
    }
  }
}

bool Player::WaitDueLocked(std::unique_lock<std::mutex>* lock, Channel* ch, int64_t ptsMs) {
  // The position never passes durationMs_, so a picture stamped 10020 in a play of 10000 ms would
  // wait for ever; it is due at 10000 instead.
  const int64_t due = std::min(ptsMs, durationMs_);
  for (;;) {
    // Checked first after every wake, so a stop or seek wins over a picture that has just become
    // due.
    if (ch->quit || ch->generation != generation_) return false;
    if (freeRun_) return true;
    Clock::time_point now = Clock::now();
    int64_t pos = PositionLocked(now);
    if (state_ != State::kStopped && pos >= due) return true;
    if (state_ == State::kPlaying) {
      cv_.wait_until(*lock, now + std::chrono::milliseconds(due - pos));
    } else {
      cv_.wait(*lock);
    }
  }
}

void Player::ChannelLoop(Channel* ch) {
  MediaSource src;
  VideoDecoder dec;
  std::string error;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const bool opened = pkt != nullptr && frame != nullptr && src.Open(ch->spec.path, &error) &&
                      src.Select(ch->spec.track) && dec.Open(src.Codec(ch->spec.track), 0, &error);
  const double pictureMs = src.PictureMs(ch->spec.track);
  bool draining = false;
  int64_t skipBelowMs = 0;

  std::unique_lock<std::mutex> lock(mu_);
  ch->generation = generation_;
  if (!opened) {
    KSR_TRACE(kTrace, 0, "channel %d: %s\n", ch->index, error.c_str());
    ch->failed = true;
    PostLocked(ch->index, VRK_EVT_ERR, AVERROR_INVALIDDATA);
  }
  // A seek made while the file was opening is already in baseMs_ and in the generation just taken,
  // so it would not be noticed below; a base above 0 reveals it.
  bool seek = baseMs_ > 0;
  skipBelowMs = baseMs_;
  for (;;) {
    while (!ch->quit && (ch->failed || ch->ended) && ch->generation == generation_) cv_.wait(lock);
    if (ch->quit) break;
    if (ch->generation != generation_) {
      ch->generation = generation_;
      ch->ended = false;
      seek = true;
      skipBelowMs = baseMs_;
      if (ch->failed) continue;
    }
    const uint64_t generation = ch->generation;
    const int64_t target = skipBelowMs;
    const bool doSeek = seek;
    seek = false;
    lock.unlock();
    if (doSeek) {
      // The decoder still holds pictures from the old place, so it is flushed before new packets
      // go in.
      src.SeekMs(target);
      dec.Flush();
      draining = false;
    }
    int rc = NextPicture(&src, &dec, pkt, frame, &draining);
    lock.lock();
    if (ch->quit) break;
    // Comes before the checks of rc, so that an error or end met at the old place does not mark
    // the channel failed or ended after a seek.
    if (generation != generation_) {
      av_frame_unref(frame);
      continue;
    }
    if (rc < 0) {
      char text[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(rc, text, sizeof text);
      KSR_TRACE(kTrace, 0, "channel %d: %s\n", ch->index, text);
      ch->failed = true;
      PostLocked(ch->index, VRK_EVT_ERR, rc);
      continue;
    }
    if (rc == 0) {
      ch->ended = true;
      // In free run the event thread sleeps without a timer and needs this wake to count the ended
      // channels.
      eventCv_.notify_all();
      continue;
    }
    int64_t ptsMs = src.ToMs(frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts);
    if (ptsMs < 0) ptsMs = 0;
    // Drops pictures that are over by the seek target. At 40 ms a picture and a target of 1010,
    // the one at 960 ends at 1000 and goes; the one at 1000 lasts until 1040 and is shown.
    if (static_cast<double>(ptsMs) + pictureMs <= static_cast<double>(skipBelowMs)) {
      av_frame_unref(frame);
      continue;
    }
    skipBelowMs = 0;
    if (!WaitDueLocked(&lock, ch, ptsMs)) {
      av_frame_unref(frame);
      continue;
    }
    ++shown_;
    // A late picture is still shown, only counted: at 40 ms a picture, one stamped 1000 is late
    // from position 1041.
    if (!freeRun_ && state_ == State::kPlaying &&
        static_cast<double>(PositionLocked(Clock::now()) - ptsMs) > pictureMs) {
      ++late_;
    }
    lock.unlock();
    // Drawn without the lock, so a slow display does not hold up the control calls.
    display_.Show(ch->index, frame);
    av_frame_unref(frame);
    lock.lock();
  }
  lock.unlock();
  av_frame_free(&frame);
  av_packet_free(&pkt);
}

}  // namespace bb::media
