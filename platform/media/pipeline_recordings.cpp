// The recording life cycle: which card takes a kind of file and for how
// long, opening a file at a key picture (an event file from its pre-event
// seconds), writing to it until its end or its size limit, closing it on
// the worker, and the drive and time-lapse files that follow one another.
#include "media/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board.h"

namespace bb::media {

namespace {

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

}  // namespace

// ---- cards and kinds -------------------------------------------------------------

const VRKBB_CARD_PARAM* Pipeline::CardFor(int kind, int* index) const {
  for (int i = 0; i < VRKBB_MAX_CARDS; i++) {
    const VRKBB_CARD_PARAM& c = run_.start.card[i];
    if (c.enable && (c.recordTypes & kind)) {
      if (index) *index = i;
      return &c;
    }
  }
  return nullptr;
}

const VRKBB_CARD_PARAM* Pipeline::JpegCard() const {
  for (const VRKBB_CARD_PARAM& c : run_.start.card)
    if (c.enable && c.jpegName_cb) return &c;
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

std::string Pipeline::AskName(int card, int channel, int kind) {
  const VRKBB_CARD_PARAM& c = run_.start.card[card];
  if (c.name_cb == nullptr) return {};
  char buf[VRKBB_PATH_MAX] = {0};
  int rc = c.name_cb(c.manager, channel + 1, kind, buf, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  if (rc != 0 || buf[0] != '/') {
    BB_LOG(PipelineLog(), 0, "no name for a kind %d file of channel %d (%d)\n", kind, channel, rc);
    return {};
  }
  return buf;
}

void Pipeline::ReportStop(int code, const char* text) {
  for (const VRKBB_CARD_PARAM& c : run_.start.card) {
    if (c.enable && c.stop_cb) {
      c.stop_cb(code, text);
      return;
    }
  }
}

// ---- open, write, close ----------------------------------------------------------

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
    s.fps = ch.run.encodeRate;
  }
  s.audio = run_.audioOn && !timelapse;
  s.sampleRate = mic_.SampleRate();
  s.audioChannels = mic_.Channels();
  s.text = ch.cfg.userData != 0;
  const int ki = KindIndex(kind);
  const int64_t limit = ki >= 0 ? c->fileSize[ki] : 0;
  if (!r->writer.Open(bb::board::Path(path), FinalName(path), s, limit)) {
    BB_LOG(PipelineLog(), -1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    // The empty file the name made goes back to the card's manager.
    c->done_cb(c->manager, kind, path.c_str(), ch.cfg.channel + 1, 1);
    ReportStop(VRKBB_STOP_WRITE, "OPEN-ERR");
    return nullptr;
  }
  BB_LOG(PipelineLog(), 2, "opened %s (kind %d, channel %d)\n", path.c_str(), kind, ch.cfg.channel);
  if (c->opened_cb) c->opened_cb(c->manager, kind, path.c_str(), ch.cfg.channel + 1);
  return r;
}

void Pipeline::OpenPending(Channel& ch, const Packet& pk) {
  const int c = ch.cfg.channel;
  const int64_t t = pk.pts;
  std::deque<PendingOpen> mine, keep;
  for (PendingOpen& o : run_.opens) (o.channel == c && !o.timelapse ? mine : keep).push_back(std::move(o));
  run_.opens.swap(keep);
  for (PendingOpen& o : mine) {
    const VRKBB_CARD_PARAM* card = CardFor(o.kind, nullptr);
    if (card == nullptr) continue;
    if (o.kind == VRKBB_STATUS_DRIVE) {
      // A drive file begins with a key picture, and a refused name is asked
      // again a second later.
      if (!pk.key || (o.path.empty() && t < run_.driveRetryPts)) {
        if (!pk.key) ch.run.wantKey = true;
        run_.opens.push_back(o);
        continue;
      }
      auto r = OpenRecording(ch, o.kind, false, o.path, t);
      if (!r) {
        run_.driveRetryPts = t + 1000000;
        if (run_.base == kDrive) run_.opens.push_back({o.channel, o.kind, false, std::string(), t});
        continue;
      }
      r->endPts = t + static_cast<int64_t>(KindDurationMs(*card, o.kind, nullptr)) * 1000;
      WritePacket(ch, *r, pk);
      ch.run.recs.push_back(std::move(r));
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
    size_t from = ch.run.pre.size();
    for (size_t i = 0; i < ch.run.pre.size(); i++) {
      const Packet& p = ch.run.pre[i];
      if (p.kind != Packet::kVideo || !p.key) continue;
      if (from == ch.run.pre.size() || p.pts <= want) from = i;
    }
    for (size_t i = from; i < ch.run.pre.size(); i++) WritePacket(ch, *r, ch.run.pre[i]);
    ch.run.recs.push_back(std::move(r));
  }
}

void Pipeline::WritePacket(Channel& ch, Recording& r, const Packet& p) {
  if (run_.paused || r.full || r.writer.Failed()) return;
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
    BB_LOG(PipelineLog(), 1, "%s reached its size limit\n", r.path.c_str());
    r.full = true;
    r.sizeOver = true;
    if (r.continuous) ch.run.wantKey = true;
  } else if (res == AviWriter::kOk && r.continuous && !r.sizeOver) {
    // Nearly full: the next picture, a key picture, begins the next file,
    // and this one takes what comes until then, so nothing falls between
    // the two. The room kept is enough for two of the largest chunks so far
    // and a block of sound.
    const int64_t block = r.writer.Streams().audio ? int64_t{2} * mic_.Channels() * mic_.FrameCount() : 0;
    constexpr int64_t kChunkOverhead = 8 + 16 + 1;  // header, index entry, pad
    if (r.writer.RoomLeft() < 2 * (r.writer.MaxChunk() + kChunkOverhead) + block + kChunkOverhead) {
      BB_LOG(PipelineLog(), 1, "%s is nearly at its size limit\n", r.path.c_str());
      r.sizeOver = true;
      if (!r.timelapse) ch.run.wantKey = true;
    }
  } else if (res == AviWriter::kError) {
    BB_LOG(PipelineLog(), -1, "write to %s failed: %s\n", r.path.c_str(), std::strerror(errno));
    ReportStop(VRKBB_STOP_WRITE, "WRITE-ERR");
    r.endPts = 0;  // closed at the next picture
  }
  const VRKBB_CARD_PARAM& card = run_.start.card[r.card];
  if (card.syncFlush && p.kind == Packet::kVideo && p.pts >= r.nextFlushPts) {
    r.writer.Flush();
    r.nextFlushPts = p.pts + 1000000;
  }
}

void Pipeline::CloseDone(Channel& ch, int64_t t) {
  // Files that are done; a drive file is followed at this picture.
  const int c = ch.cfg.channel;
  for (auto it = ch.run.recs.begin(); it != ch.run.recs.end();) {
    Recording& r = **it;
    if (t >= r.endPts || r.sizeOver) {
      if (r.continuous && run_.base == kDrive) ScheduleContinuous(c, r.kind, false, t);
      if (!r.continuous) MarkEvent(c, r.kind, false);
      CloseRecording(std::move(*it));
      it = ch.run.recs.erase(it);
    } else {
      ++it;
    }
  }
}

void Pipeline::CloseRecording(std::unique_ptr<Recording> r) {
  if (!r) return;
  const VRKBB_CARD_PARAM& c = run_.start.card[r->card];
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
            BB_LOG(PipelineLog(), -1, "%s could not be finished and holds no picture; dropped\n",
                   rec->path.c_str());
            if (done) done(manager, rec->kind, rec->path.c_str(), rec->channel + 1, 1);
            return;
          }
          // Left unfinished under its temporary name: the card's manager
          // stops counting it open and repairs it at the next start.
          BB_LOG(PipelineLog(), -1, "%s could not be finished; left for recovery\n", rec->path.c_str());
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
        BB_LOG(PipelineLog(), 2, "closed %s: %u pictures, %lld ms, bad %d\n", rec->path.c_str(), frames,
               static_cast<long long>(ms), bad);
        if (done) done(manager, rec->kind, rec->path.c_str(), rec->channel + 1, bad);
      },
      false);
}

void Pipeline::ScheduleContinuous(int channel, int kind, bool timelapse, int64_t t) {
  for (const PendingOpen& o : run_.opens)
    if (o.channel == channel && o.kind == kind && o.timelapse == timelapse) return;
  Channel& ch = channels_[static_cast<size_t>(channel)];
  if (timelapse && ch.run.tl) return;
  if (!timelapse)
    for (const auto& r : ch.run.recs)
      if (r->continuous && r->kind == kind && !(t >= r->endPts || r->sizeOver)) return;
  run_.opens.push_back({channel, kind, timelapse, std::string(), t});
}

void Pipeline::CloseChannelRecordings(Channel& ch, bool normal, bool timelapse, int kindMask) {
  if (normal) {
    for (auto it = ch.run.recs.begin(); it != ch.run.recs.end();) {
      if ((*it)->kind & kindMask) {
        MarkEvent(ch.cfg.channel, (*it)->kind, false);
        CloseRecording(std::move(*it));
        it = ch.run.recs.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (timelapse && ch.run.tl && (ch.run.tl->kind & kindMask)) {
    CloseRecording(std::move(ch.run.tl));
    ch.run.tl.reset();
    ch.tlEnc.Close();
  }
  for (auto it = run_.opens.begin(); it != run_.opens.end();) {
    bool match = it->channel == ch.cfg.channel && (it->kind & kindMask) &&
                 ((normal && !it->timelapse) || (timelapse && it->timelapse)) && it->path.empty();
    it = match ? run_.opens.erase(it) : it + 1;
  }
}

}  // namespace bb::media
