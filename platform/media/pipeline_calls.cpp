// The calls of the pipeline behind the VRKBB_ entries: they check their
// arguments, keep the settings under the lock and hand the scheduler what
// it is to do as commands; the test controls read what the calls kept.
#include "media/pipeline.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace bb::media {

// The event names are asked for here, in the caller's thread, and go with the command to
// ApplyStatus. The call returns once the command is posted, so a 0 does not yet mean that the
// scheduler has changed over.
int Pipeline::SetStatus(int status) {
  if (status != VRKBB_STATUS_DRIVE && status != VRKBB_STATUS_EVENT && status != VRKBB_STATUS_PARK &&
      status != VRKBB_STATUS_MANUAL && status != VRKBB_STATUS_READY)
    return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  const bool parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr) != nullptr;
  // Zero means that no event file is to be named. Parking with a park time-lapse leaves it zero;
  // without one, parking records as an event of its own kind. For drive the loop below is skipped
  // and every name stays empty.
  int eventKind = 0;
  if (status == VRKBB_STATUS_EVENT || status == VRKBB_STATUS_MANUAL) eventKind = status;
  if (status == VRKBB_STATUS_PARK && !parkTl) eventKind = VRKBB_STATUS_PARK;
  std::vector<std::string> names(channels_.size());
  if (eventKind != 0) {
    // Event files are named now, so that a refused name refuses the event.
    int card = 0;
    if (CardFor(eventKind, &card) == nullptr) return VRKBB_ERR_STATE;
    // Stays true until the first enabled channel is dealt with. A refused name fails the whole
    // call just for that channel; on a later one the name stays empty and the status still
    // changes.
    bool first = true;
    for (const Channel& ch : channels_) {
      if (!ch.cfg.enable) continue;
      const int c = ch.cfg.channel;
      bool busy;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Test and set under one hold of the lock, so that two calls at once cannot both find the
        // channel free and both ask for a name. A busy channel keeps its mark and passes on an
        // empty name.
        busy = run_.eventBusy[c][eventKind];
        run_.eventBusy[c][eventKind] = true;
      }
      if (!busy) {
        names[static_cast<size_t>(c)] = AskName(card, c, eventKind);
        if (names[static_cast<size_t>(c)].empty()) {
          // Takes back the mark set above, or the next event of this kind would find the channel
          // busy with no file behind it.
          MarkEvent(c, eventKind, false);
          if (first) return VRKBB_ERR_NONAME;
        }
      }
      first = false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Status() gives the new value from here on, even before the scheduler has run ApplyStatus.
    status_ = status;
  }
  Post([this, status, names] { ApplyStatus(status, names, run_.nowUs); });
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
    // Kept besides being given to the open encoders, because OpenStream reads it when a change of
    // rates reopens the stream. Bitrate() shows the old value until this command has run.
    ch.run.bitrate = bps;
    if (ch.enc.IsOpen()) ch.enc.SetBitrate(bps);
    if (ch.tlEnc.IsOpen()) ch.tlEnc.SetBitrate(bps);
  });
  return 0;
}

// A missing file is only logged; the path is kept all the same, as the caller gave it and not as
// the board maps it. Path and text are cut at 255 bytes, and a null text becomes an empty one.
int Pipeline::SetIsp(const char* path, const char* text) {
  if (path == nullptr || path[0] == '\0') return VRKBB_ERR_PARAM;
  std::string p(path, strnlen(path, 255));
  std::string t = text ? std::string(text, strnlen(text, 255)) : std::string();
  struct stat st;
  if (::stat(bb::board::Path(p).c_str(), &st) != 0)
    BB_LOG(PipelineLog(), 1, "image-tuning file %s is not on the board; the defaults stay\n", p.c_str());
  {
    std::lock_guard<std::mutex> lock(mu_);
    ispPath_ = p;
    ispText_ = t;
  }
  // Raised after the values are stored, so that whoever sees the new number finds the new settings
  // under the lock.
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
  // One copy serves every buffer and recording through the shared pointer, and the caller may
  // reuse its own memory on return.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                            static_cast<const uint8_t*>(data) + size);
  // A sample is dropped rather than queued without bound.
  auto store = [this, bytes] {
    Packet pk;
    pk.kind = Packet::kText;
    pk.key = true;
    // The time stamp is that of the scheduler when the command runs, not that of the call.
    pk.pts = run_.nowUs;
    pk.data = bytes;
    for (Channel& ch : channels_) {
      if (!ch.cfg.enable || !ch.cfg.userData) continue;
      // An empty buffer takes no text, since the pre-event seconds have to begin with a key
      // picture. AudioTick keeps the same rule for sound.
      if (!ch.run.pre.empty()) ch.run.pre.Push(pk);
      for (auto& r : ch.run.recs) WritePacket(ch, *r, pk);
      if (ch.run.tl) WritePacket(ch, *ch.run.tl, pk);
    }
  };
  const bool queued = Post(store, true);
  return queued ? 0 : VRKBB_ERR_STATE;
}

// Names are fetched now and the pictures are taken later by the scheduler. One named channel is
// enough for success: no channel set up for this kind gives the state error, and no usable name
// from those that are gives the no-name error.
int Pipeline::CaptureJpeg(int kind) {
  if (kind != VRKBB_JPEG_EVENT && kind != VRKBB_JPEG_PARK && kind != VRKBB_JPEG_USER) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
  }
  const VRKBB_CARD_PARAM* card = JpegCard();
  if (card == nullptr) return VRKBB_ERR_STATE;
  std::vector<PendingJpeg> todo;
  bool eligible = false;
  for (const Channel& ch : channels_) {
    const VRKBB_VIDEO_PARAM& v = ch.cfg;
    if (!v.enable) continue;
    // A park picture is taken where either event or plain JPEGs are on; the other two kinds each
    // have their own switch.
    bool on = kind == VRKBB_JPEG_EVENT ? v.eventJpeg : kind == VRKBB_JPEG_USER ? v.userJpeg : (v.eventJpeg || v.jpeg);
    if (!on) continue;
    eligible = true;
    char buf[VRKBB_PATH_MAX] = {0};
    // The name callback counts channels from 1, so channel 0 asks as 1. The name has to be an
    // absolute path; a buffer left untouched is all zero and fails the test for the slash.
    if (card->jpegName_cb(card->manager, v.channel + 1, kind, buf, sizeof buf) != 0 || buf[0] != '/') {
      BB_LOG(PipelineLog(), 0, "no name for a kind %d JPEG of channel %d\n", kind, v.channel);
      continue;
    }
    // A callback may fill the buffer to its last byte, so it is ended before it becomes a string.
    buf[sizeof buf - 1] = '\0';
    todo.push_back({v.channel, kind, buf});
  }
  if (!eligible) return VRKBB_ERR_STATE;
  if (todo.empty()) return VRKBB_ERR_NONAME;
  Post([this, todo] {
    for (const PendingJpeg& j : todo) run_.jpegs.push_back(j);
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
  // The tag is copied, with null taken as empty, because the command runs after the caller's
  // string may be gone.
  PendingCustom p{channel, w, h, quality, maxBytes, tag ? std::string(tag, strnlen(tag, VRKBB_PATH_MAX)) : "", cb};
  return Post([this, p] { run_.customs.push_back(p); }, true) ? 0 : VRKBB_ERR_STATE;
}

int Pipeline::AdasControl(const VRKBB_ADAS_CONTROL& c) {
  // The argument is const, so the file name is ended in a copy. The copy replaces the whole
  // control, including a region set earlier by AdasSetProperty.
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
  // Bit 0 is save and bit 1 is display; save 1 with display 5 gives 3.
  adas_.region[3] = (save ? 1 : 0) | (display ? 2 : 0);
  return 0;
}

int Pipeline::SetDisplay(const VRKBB_DISPLAY_PARAM& p) {
  // A disabled window may hold any size, and zero passes for an enabled one. The check comes
  // before the store, so a refused set-up leaves the old one whole.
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
  Post([this, on] { run_.paused = on; });
  return 0;
}

int Pipeline::PeekAudio(VRKBB_AUDIO_CB cb) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // AudioTick calls run_.peek and not this field; the raised number and the wake-up below
    // announce the change.
    peek_ = cb;
  }
  settingsGen_++;
  cv_.notify_all();
  return 0;
}

// ---- test controls ------------------------------------------------------------------------

int Pipeline::Motion(int channel, int value) {
  // RunAnalysis indexes the channels with this number unchecked, so the range has to be held here.
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return VRKBB_ERR_STATE;
  }
  return Post([this, channel, value] { run_.motions.emplace_back(channel, value); }, true) ? 0 : VRKBB_ERR_STATE;
}

int Pipeline::AdasResult(const VRKBB_ADAS_RESULT& r) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return VRKBB_ERR_STATE;
  }
  // The channel in the result is not checked here, because RunAnalysis clamps it: with two
  // channels, a result for channel 7 goes out on channel 1.
  return Post([this, r] { run_.adasResults.push_back(r); }, true) ? 0 : VRKBB_ERR_STATE;
}

void Pipeline::GetDisplay(VRKBB_DISPLAY_PARAM* out, int* reverse) {
  // Picture and reverse flag are read under one hold of the lock; either pointer may be null.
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
  return channels_[static_cast<size_t>(channel)].run.bitrate;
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

// Takes no lock and relies on the scheduler being still, hence the refusal without a manual clock.
// An empty buffer reports keyFirst as false, and so does one that begins with sound or text,
// though those packets carry the key flag too.
int Pipeline::PreEvent(int channel, size_t* packets, size_t* bytes, bool* keyFirst) {
  // Read between two steps of a manual clock, when the scheduler is still.
  if (!manual_ || channel < 0 || channel >= static_cast<int>(channels_.size())) return VRKBB_ERR_PARAM;
  const PreEventBuffer& pre = channels_[static_cast<size_t>(channel)].run.pre;
  *packets = pre.size();
  *bytes = pre.Bytes();
  *keyFirst = !pre.empty() && pre[0].kind == Packet::kVideo && pre[0].key;
  return 0;
}

}  // namespace bb::media
