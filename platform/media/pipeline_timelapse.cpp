// Time-lapse: a second stream of a channel that takes a picture at the
// time-lapse capture rate and plays it at the play rate, into files of its
// own that follow one another.
#include "media/pipeline.h"

#include <algorithm>

namespace bb::media {

void Pipeline::TimelapseTick(Channel& ch, const YUV_FRAME& pic, int64_t t) {
  const int c = ch.cfg.channel;
  if (!ch.run.tl) {
    auto it = run_.opens.begin();
    while (it != run_.opens.end() && !(it->channel == c && it->timelapse)) ++it;
    if (it == run_.opens.end()) return;
    PendingOpen o = *it;
    if (o.path.empty() && t < run_.driveRetryPts) return;
    run_.opens.erase(it);
    const VRKBB_TIMELAPSE* tl = TimelapseFor(o.kind, nullptr);
    if (tl == nullptr) return;
    int play = std::clamp(tl->playRate > 0 ? tl->playRate : 30, 1, 120);
    H264Config hc{ch.width, ch.height, play, ch.run.bitrate, tl->gop > 0 ? tl->gop : play};
    if (!ch.tlEnc.Open(hc)) {
      BB_LOG(PipelineLog(), -1, "channel %d: time-lapse encoder did not open\n", c);
      return;
    }
    ch.run.tl = OpenRecording(ch, o.kind, true, o.path, t);
    if (!ch.run.tl) {
      ch.tlEnc.Close();
      run_.driveRetryPts = t + 1000000;
      run_.opens.push_back({o.channel, o.kind, true, std::string(), t});
      return;
    }
    ch.run.tl->endPts = t + static_cast<int64_t>(std::max(1000, tl->durationMs)) * 1000;
    ch.run.nextTimelapse = t;
  }
  if (t < ch.run.nextTimelapse) return;

  const VRKBB_TIMELAPSE* tl = TimelapseFor(ch.run.tl->kind, nullptr);
  const int rate = tl ? std::clamp(tl->captureRate > 0 ? tl->captureRate : 15, 1, 120) : 1;
  bool done = t >= ch.run.tl->endPts || ch.run.tl->sizeOver;
  if (!done) {
    bool key = false;
    std::vector<uint8_t> au;
    if (ch.tlEnc.Encode(pic, ch.run.tl->writer.VideoFrames() == 0, &au, &key)) {
      Packet pk;
      pk.kind = Packet::kVideo;
      pk.key = key;
      pk.pts = t;
      pk.data = std::make_shared<const std::vector<uint8_t>>(std::move(au));
      WritePacket(ch, *ch.run.tl, pk);
    }
    ch.run.nextTimelapse += 1000000 / rate;
    if (ch.run.nextTimelapse <= t) ch.run.nextTimelapse = t + 1000000 / rate;
    // A refused picture goes into the next file now; a file only nearly
    // full ends at its next picture.
    done = ch.run.tl->full;
  }
  if (!done) return;

  const int doneKind = ch.run.tl->kind;
  CloseRecording(std::move(ch.run.tl));
  ch.run.tl.reset();
  ch.tlEnc.Close();
  // A drive time-lapse goes on by itself; a park time-lapse with seamless
  // switching too; otherwise the recorder asks for the next file.
  bool next = false;
  if (doneKind == VRKBB_STATUS_DRIVE && run_.base == kDrive) {
    next = true;
  } else if (doneKind == VRKBB_STATUS_PARK && run_.base == kTimelapsePark) {
    if (seamless_) {
      next = true;
    } else if (c == 0 || !channels_[0].cfg.enable) {
      run_.base = kTimelapseWait;
      if (init_.hooks.requestTimelapseNextFile) init_.hooks.requestTimelapseNextFile();
    }
  }
  if (next) {
    // The next file begins with this picture.
    ScheduleContinuous(c, doneKind, true, t);
    TimelapseTick(ch, pic, t);
  }
}

}  // namespace bb::media
