/*
 * Sends H.264 access units through libavformat's RTP muxer from one worker thread per stream. Live
 * units pass from PushLive through a bounded queue to LiveLoop; for a file, FileLoop reads the
 * packets itself and paces them by the steady clock. mu_ guards the queue, the flags and the sent
 * count. The worker uses the muxer and demuxer contexts without that lock, which works because
 * they are opened before the thread starts and closed after Stop has joined it.
 */
#include "media/stream_sender.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "media/pipeline.h"

namespace bb::media {

namespace {

// The steady clock is not moved by changes of the wall time, so neither the pacing nor the live
// timestamps jump.
int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The library's own messages only when something is wrong.
void QuietLibrary() {
  static std::once_flag once;
  // The log level is global to libav, so it is set once for the process and not again by each
  // stream.
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace

// ---- RtpOut ---------------------------------------------------------------

RtpOut::~RtpOut() { Close(); }

bool RtpOut::Open(const std::string& address, int port, int width, int height, std::string* sdp) {
  Close();
  QuietLibrary();
  char url[96];
  std::snprintf(url, sizeof url, "rtp://%s:%d", address.c_str(), port);
  if (avformat_alloc_output_context2(&oc_, nullptr, "rtp", url) < 0 || oc_ == nullptr) {
    oc_ = nullptr;
    return false;
  }
  AVStream* st = avformat_new_stream(oc_, nullptr);
  if (st == nullptr) {
    Close();
    return false;
  }
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = width;
  st->codecpar->height = height;
  st->time_base = AVRational{1, 90000};
  if (avio_open(&oc_->pb, url, AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc_, nullptr) < 0) {
    Close();
    return false;
  }
  char text[2048] = {0};
  if (av_sdp_create(&oc_, 1, text, sizeof text) != 0) {
    Close();
    return false;
  }
  if (sdp) *sdp = text;
  lastPts_ = -1;
  warned_ = false;
  return true;
}

void RtpOut::Send(const uint8_t* data, size_t size, bool key, int64_t ptsUs) {
  if (oc_ == nullptr || size == 0) return;
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return;
  // The packet only borrows the caller's bytes: it has no buffer reference of its own, so freeing
  // it below leaves them alone.
  pkt->data = const_cast<uint8_t*>(data);
  pkt->size = static_cast<int>(size);
  // The time base is read back from the stream because writing the header may change it. At
  // 1/90000, one second becomes 90000 ticks.
  int64_t pts = av_rescale_q(ptsUs, AVRational{1, 1000000}, oc_->streams[0]->time_base);
  // Keeps timestamps strictly rising when two times round to the same tick: 100 us and 105 us both
  // give 9, so the second is sent as 10.
  if (pts <= lastPts_) pts = lastPts_ + 1;
  lastPts_ = pts;
  pkt->pts = pkt->dts = pts;
  pkt->stream_index = 0;
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  // A receiver that is not (yet) listening refuses datagrams; the stream
  // goes on regardless.
  if (av_write_frame(oc_, pkt) < 0 && !warned_) {
    warned_ = true;
    BB_LOG(PipelineLog(), 1, "stream: a packet was not taken by the network\n");
  }
  av_packet_free(&pkt);
}

void RtpOut::Close() {
  // Makes a repeated Close harmless; Open, its error paths, Stop and the destructor all come
  // through here.
  if (oc_ == nullptr) return;
  if (oc_->pb != nullptr) {
    av_write_trailer(oc_);
    avio_closep(&oc_->pb);
  }
  avformat_free_context(oc_);
  oc_ = nullptr;
}

// ---- StreamSender -----------------------------------------------------------

StreamSender::~StreamSender() { Stop(); }

int StreamSender::StartLive(const std::string& address, int port, int width, int height, std::string* sdp) {
  // The old worker must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  Stop();
  if (!out_.Open(address, port, width, height, sdp)) return -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Stop leaves quit_ set; without this reset the new loop would return at its first wait.
    quit_ = false;
    waitKey_ = true;
    queue_.clear();
    sent_ = 0;
  }
  mode_ = kLive;
  thread_ = std::thread([this] { LiveLoop(); });
  return 0;
}

void StreamSender::PushLive(std::shared_ptr<const std::vector<uint8_t>> au, bool key) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (waitKey_ && !key) return;
    waitKey_ = false;
    // With 90 units waiting, a further non-key unit empties the queue and is itself discarded,
    // while a key unit empties it and becomes the first entry.
    if (queue_.size() >= kMaxQueued) {
      // The network fell behind: what waits is dropped and the stream
      // starts again at a key picture.
      queue_.clear();
      waitKey_ = !key;
      if (!key) return;
    }
    queue_.push_back({std::move(au), key});
  }
  cv_.notify_all();
}

// Clearing the queue keeps waiting pictures of the old channel from being sent; a unit the worker
// has already taken still goes out.
void StreamSender::WaitForKey() {
  std::lock_guard<std::mutex> lock(mu_);
  waitKey_ = true;
  queue_.clear();
}

void StreamSender::LiveLoop() {
  const int64_t start = SteadyUs();
  for (;;) {
    Queued q;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      // Quitting wins over waiting units, so a stop does not first drain the queue.
      if (quit_) return;
      q = std::move(queue_.front());
      queue_.pop_front();
    }
    // Sent without the lock, so a slow network does not hold up PushLive. The timestamp is the
    // time of sending since the loop began, not the time of capture.
    out_.Send(q.au->data(), q.au->size(), q.key, SteadyUs() - start);
    std::lock_guard<std::mutex> lock(mu_);
    sent_++;
  }
}

int StreamSender::StartFile(const std::string& hostPath, int track, const std::string& address, int port,
                            std::string* sdp) {
  Stop();
  QuietLibrary();
  // Naming the demuxer skips format probing, so the file is read as AVI whatever its name.
  if (avformat_open_input(&in_, hostPath.c_str(), av_find_input_format("avi"), nullptr) < 0) {
    in_ = nullptr;
    return -1;
  }
  videoStreams_.clear();
  // Maps track numbers to container stream indexes: with streams audio, video, video the list is
  // {1, 2}, and track 1 means stream 2.
  for (unsigned i = 0; i < in_->nb_streams; i++)
    if (in_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoStreams_.push_back(static_cast<int>(i));
  if (track < 0 || track >= static_cast<int>(videoStreams_.size())) {
    avformat_close_input(&in_);
    return -1;
  }
  const AVCodecParameters* par = in_->streams[videoStreams_[static_cast<size_t>(track)]]->codecpar;
  if (!out_.Open(address, port, par->width, par->height, sdp)) {
    avformat_close_input(&in_);
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = false;
    waitKey_ = true;
    track_ = track;
    trackChanged_ = false;
    sent_ = 0;
  }
  mode_ = kFile;
  thread_ = std::thread([this] { FileLoop(); });
  return 0;
}

int StreamSender::ChangeTrack(int track) {
  if (mode_ != kFile || track < 0 || track >= static_cast<int>(videoStreams_.size())) return -1;
  std::lock_guard<std::mutex> lock(mu_);
  // Asking for the current track changes nothing, so the stream goes on without waiting for a key
  // picture.
  if (track != track_) {
    track_ = track;
    trackChanged_ = true;
  }
  return 0;
}

void StreamSender::FileLoop() {
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return;
  const int64_t start = SteadyUs();
  int64_t firstUs = -1;
  bool waitKey = true;
  while (av_read_frame(in_, pkt) >= 0) {
    int stream;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (quit_) break;
      if (trackChanged_) {
        trackChanged_ = false;
        waitKey = true;
      }
      stream = videoStreams_[static_cast<size_t>(track_)];
    }
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    // The decoding time stands in where the demuxer gives no presentation time.
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (pkt->stream_index != stream || ts == AV_NOPTS_VALUE || (waitKey && !key)) {
      av_packet_unref(pkt);
      continue;
    }
    waitKey = false;
    const int64_t us = av_rescale_q(ts, in_->streams[stream]->time_base, AVRational{1, 1000000});
    if (firstUs < 0) firstUs = us;
    // At the file's own rate.
    {
      std::unique_lock<std::mutex> lock(mu_);
      // The first picture sent is time zero: if it lies at 2.0 s in the file, one at 2.5 s is due
      // 500000 us after start.
      const int64_t due = start + (us - firstUs);
      // Waiting on cv_ instead of sleeping lets Stop cut the pause short. A late picture gets a
      // wait of 0 and goes out at once.
      cv_.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(0, due - SteadyUs())), [this] { return quit_; });
      if (quit_) break;
    }
    out_.Send(pkt->data, static_cast<size_t>(pkt->size), key, us - firstUs);
    av_packet_unref(pkt);
    std::lock_guard<std::mutex> lock(mu_);
    sent_++;
  }
  // Also releases the data of a packet still held when quit_ broke the loop.
  av_packet_free(&pkt);
  BB_LOG(PipelineLog(), 1, "stream: the recorded file has been sent\n");
}

// The order matters: quit_ is set under the lock so the worker cannot miss the wake-up, and the
// contexts are closed only after the join. The worker itself must not call this, as it would join
// itself.
void StreamSender::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  out_.Close();
  if (in_ != nullptr) avformat_close_input(&in_);
  videoStreams_.clear();
  mode_ = kNone;
  std::lock_guard<std::mutex> lock(mu_);
  queue_.clear();
}

uint64_t StreamSender::Sent() {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

}  // namespace bb::media
