// Capture and encoding: a picture of a channel is taken, gets the overlay,
// goes into the channel's stream at the encoding rate and from there into
// the open recordings and the pre-event seconds; a block of sound goes the
// same way. The analyses see the front camera's pictures.
#include "media/pipeline.h"

#include <algorithm>
#include <cstring>

#include "media/app_font.h"

namespace bb::media {


void Pipeline::ModeRates(const VRKBB_VIDEO_PARAM& v, bool drive, int* capture, int* encode) {
  *capture = drive ? v.driveCaptureRate : v.parkCaptureRate;
  const int enc = drive ? v.driveEncodeRate : v.parkEncodeRate;
  *encode = enc >= 1 && enc <= *capture ? enc : *capture;
}

bool Pipeline::OpenStream(Channel& ch) {
  const int rate = ch.run.encodeRate;
  return ch.enc.Open(H264Config{ch.width, ch.height, rate, ch.run.bitrate, ch.cfg.gop > 0 ? ch.cfg.gop : rate});
}

void Pipeline::VideoTick(Channel& ch) {
  const int64_t t = ch.run.nextCapture;
  if (ch.run.reconfigure) Reconfigure(ch, t);
  YUV_FRAME pic = CapturePicture(ch, t);
  EncodePicture(ch, pic, t);
  TimelapseTick(ch, pic, t);
  RunJpegs(ch, pic);
  RunAnalysis(ch, t);
  ch.run.frameNo++;
  ch.run.nextCapture = ch.run.timeBase + ch.run.frameNo * 1000000 / ch.run.captureRate;
}

void Pipeline::Reconfigure(Channel& ch, int64_t t) {
  // New rates: the channel starts over (a recording keeps one rate).
  const int c = ch.cfg.channel;
  ch.run.reconfigure = false;
  ModeRates(ch.cfg, run_.driveMode, &ch.run.captureRate, &ch.run.encodeRate);
  bool hadDrive = false;
  for (auto& r : ch.run.recs) {
    if (r->continuous) hadDrive = true;
    MarkEvent(c, r->kind, false);
    CloseRecording(std::move(r));
  }
  ch.run.recs.clear();
  ch.run.pre.Clear();
  if (!OpenStream(ch)) {
    BB_LOG(PipelineLog(), -1, "channel %d: encoder did not reopen at %d pictures a second\n", c, ch.run.encodeRate);
    if (init_.hooks.errorReport) init_.hooks.errorReport(1);
  }
  ch.run.timeBase = t;
  ch.run.frameNo = 0;
  ch.run.wantKey = true;
  if (hadDrive && run_.base == kDrive) ScheduleContinuous(c, VRKBB_STATUS_DRIVE, false, t);
}

void Pipeline::EncodePicture(Channel& ch, const YUV_FRAME& pic, int64_t t) {
  // Pictures go into the stream at the encoding rate.
  const int c = ch.cfg.channel;
  const int64_t n = ch.run.frameNo;
  const bool encodeThis = n == 0 || (n * ch.run.encodeRate) / ch.run.captureRate !=
                                        ((n - 1) * ch.run.encodeRate) / ch.run.captureRate;
  if (!encodeThis || !ch.enc.IsOpen()) return;

  // A key picture where a file begins: a drive file that follows or opens
  // now, or an event file that needs one in the pre-event seconds.
  bool roll = false;
  for (const auto& r : ch.run.recs)
    if (r->continuous && (t >= r->endPts || r->sizeOver)) roll = true;
  bool openNow = false, needPre = false;
  for (const PendingOpen& o : run_.opens) {
    if (o.channel != c || o.timelapse) continue;
    if (o.kind == VRKBB_STATUS_DRIVE) openNow = true;
    else needPre = true;
  }
  bool haveKey = false;
  for (const Packet& p : ch.run.pre)
    if (p.kind == Packet::kVideo && p.key) haveKey = true;
  const bool forceKey = ch.run.wantKey || roll || openNow || (needPre && !haveKey);

  bool key = false;
  if (!ch.enc.Encode(pic, forceKey, &ch.au, &key)) {
    BB_LOG(PipelineLog(), -1, "channel %d: encoding failed\n", c);
    return;
  }
  if (key) ch.run.wantKey = false;
  ch.run.encoded++;
  if (ch.cfg.statusWord) __atomic_store_n(ch.cfg.statusWord, ch.run.encoded, __ATOMIC_RELAXED);
  Packet pk;
  pk.kind = Packet::kVideo;
  pk.key = key;
  pk.pts = t;
  pk.data = std::make_shared<const std::vector<uint8_t>>(ch.au);
  ch.run.pre.Push(pk);

  CloseDone(ch, t);
  StreamPicture(ch, pk);
  for (auto& r : ch.run.recs) WritePacket(ch, *r, pk);
  OpenPending(ch, pk);
  TrimPreEvent(ch, t);
}

void Pipeline::TrimPreEvent(Channel& ch, int64_t t) {
  // Keep the pre-event seconds, from a key picture on.
  int maxPre = 0;
  for (const VRKBB_CARD_PARAM& cd : run_.start.card)
    if (cd.enable) maxPre = std::max({maxPre, cd.preEventMs, cd.preParkMs, cd.preUserMs});
  const int64_t keepFrom = t - static_cast<int64_t>(maxPre) * 1000;
  PreEventBuffer& pre = ch.run.pre;
  size_t cut = 0;
  for (size_t i = 0; i < pre.size() && pre[i].pts <= keepFrom; i++)
    if (pre[i].kind == Packet::kVideo && pre[i].key) cut = i;
  // And never more than the bounds: from a later key picture then.
  size_t bytes = 0;
  for (size_t i = 0; i < cut; i++) bytes += pre[i].data ? pre[i].data->size() : 0;
  bool capped = false;
  while (pre.Bytes() - bytes > kPreEventMaxBytes || pre.size() - cut > kPreEventMaxPackets) {
    size_t next = cut + 1;
    while (next < pre.size() && !(pre[next].kind == Packet::kVideo && pre[next].key)) next++;
    for (size_t i = cut; i < next && i < pre.size(); i++) bytes += pre[i].data ? pre[i].data->size() : 0;
    cut = std::min(next, pre.size());
    capped = true;
  }
  if (capped && !ch.run.preCapped) {
    ch.run.preCapped = true;
    BB_LOG(PipelineLog(), 0, "channel %d: the pre-event seconds are held to %zu bytes, %zu packets\n",
           ch.cfg.channel, kPreEventMaxBytes, kPreEventMaxPackets);
  }
  // Nothing is kept that does not begin with a key picture: the next
  // picture is one.
  if (cut == pre.size() && cut > 0) ch.run.wantKey = true;
  pre.DropFront(cut);
}

void Pipeline::AudioTick() {
  const int64_t t = run_.nextAudio;
  std::vector<uint8_t> pcm;
  mic_.Capture(run_.volume, run_.mute, &pcm);
  run_.nextAudio = t + mic_.BlockUs();
  if (run_.peek) run_.peek(pcm.data(), pcm.size());
  Packet pk;
  pk.kind = Packet::kAudio;
  pk.key = true;
  pk.pts = t;
  pk.data = std::make_shared<const std::vector<uint8_t>>(std::move(pcm));
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    if (!ch.run.pre.empty()) ch.run.pre.Push(pk);
    for (auto& r : ch.run.recs) WritePacket(ch, *r, pk);
  }
}

YUV_FRAME Pipeline::CapturePicture(Channel& ch, int64_t t) {
  YUV_FRAME pic = ch.camera.Capture(t, WallUs(t));
  bool plainWanted = false;
  for (const PendingJpeg& j : run_.jpegs)
    if (j.channel == ch.cfg.channel && !ch.cfg.jpegText) plainWanted = true;
  if (plainWanted) ch.plain.Assign(pic);
  DrawOverlay(ch, &pic);
  return pic;
}

void Pipeline::DrawOverlay(Channel& ch, YUV_FRAME* pic) {
  const int rear = ch.cfg.channel != 0;
  if (media_.font.enable && media_.font.text_cb) {
    char text[256] = {0};
    media_.font.text_cb(text, sizeof text, rear);
    text[sizeof text - 1] = '\0';
    if (const bb::font::Face* face = bb::font::GetFace(run_.fontFile, media_.font.size > 0 ? media_.font.size : 20))
      bb::font::Draw(face, pic, text, media_.font.x, media_.font.y, 0xffff);
  } else if (ch.cfg.textOverlay && ch.cfg.textOverlay_cb) {
    ch.cfg.textOverlay_cb(pic, rear, ch.cfg.channel, pic->width, pic->height);
  }
  // In image-tuning debug mode the engine's line goes under the overlay of
  // the front picture.
  if (media_.ispDebugMode != 0 && ch.cfg.channel == 0 && init_.hooks.adasDebugText) {
    char line[160] = {0};
    init_.hooks.adasDebugText(line, sizeof line, 0);
    line[sizeof line - 1] = '\0';
    if (line[0] != '\0') AppFontDraw_YUV(pic, line, APP_FONT_POS{4, pic->height - 14, 0xffff});
  }
  if (!run_.ispText.empty() && ch.cfg.ispDebug_cb)
    ch.cfg.ispDebug_cb(pic, run_.ispText.c_str(), pic->width, pic->height);
}

}  // namespace bb::media
