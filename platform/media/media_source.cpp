/*
 * Opens a recording or picture through libavformat and gives out the packets of one video track.
 * Open sorts the streams into video tracks and the first audio stream; sizes and lengths can be
 * asked from then on. Read, SeekMs and ToMs also need a successful Select, because they work on
 * the selected stream and its time base. Callers count video tracks from 0, and video_ translates
 * these to libavformat's stream indexes.
 */
#include "media/media_source.h"

#include <sys/stat.h>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "board/board.h"

namespace bb::media {

namespace {

// Returns -1 for a missing time. With a time base of 1/25, ts 50 gives 2000 ms.
int64_t StreamMs(const AVStream* s, int64_t ts) {
  if (ts == AV_NOPTS_VALUE) return -1;
  return av_rescale_q(ts, s->time_base, AVRational{1, 1000});
}

}  // namespace

MediaSource::~MediaSource() { Close(); }

bool MediaSource::Open(const std::string& boardPath, std::string* error) {
  Close();
  // Failures after the first Close all leave through here, so a half-opened file never stays
  // behind. The message names the board path, not the host path.
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = boardPath + ": " + why;
    Close();
    return false;
  };
  const std::string host = bb::board::Path(boardPath);
  struct stat st;
  if (boardPath.empty() || boardPath[0] != '/' || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail("not a file");
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", "avi,image2,jpeg_pipe", 0);
  // The file: prefix makes libavformat take the rest as a plain path, even when the name contains
  // a colon.
  int rc = avformat_open_input(&fmt_, ("file:" + host).c_str(), nullptr, &options);
  // The dictionary comes back holding the options that were not used, so it is freed on success
  // and failure alike.
  av_dict_free(&options);
  if (rc < 0) {
    fmt_ = nullptr;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return fail(text);
  }
  if (avformat_find_stream_info(fmt_, nullptr) < 0) return fail("no stream information");
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    const AVCodecParameters* par = fmt_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0 && par->height > 0) {
      // With streams video, audio, video this becomes {0, 2}, so track 1 is stream 2.
      video_.push_back(static_cast<int>(i));
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audio_ < 0) {
      // Later audio streams are ignored.
      audio_ = static_cast<int>(i);
    }
  }
  if (video_.empty()) return fail("no video stream");
  return true;
}

void MediaSource::Close() {
  if (fmt_ != nullptr) avformat_close_input(&fmt_);
  fmt_ = nullptr;
  video_.clear();
  audio_ = -1;
  selected_ = -1;
}

const AVCodecParameters* MediaSource::Codec(int track) const {
  // This check also covers a closed source: video_ is then empty, so fmt_ is not touched.
  if (track < 0 || track >= VideoTracks()) return nullptr;
  return fmt_->streams[video_[static_cast<size_t>(track)]]->codecpar;
}

int MediaSource::Width(int track) const {
  const AVCodecParameters* p = Codec(track);
  return p != nullptr ? p->width : 0;
}

int MediaSource::Height(int track) const {
  const AVCodecParameters* p = Codec(track);
  return p != nullptr ? p->height : 0;
}

double MediaSource::PictureMs(int track) const {
  if (track < 0 || track >= VideoTracks()) return 40.0;
  const AVStream* s = fmt_->streams[video_[static_cast<size_t>(track)]];
  // The average rate comes first; the stream's base rate stands in when the average is unknown.
  AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 40.0;
  // A rate of 30000/1001 gives about 33.37 ms.
  return 1000.0 * rate.den / rate.num;
}

int64_t MediaSource::DurationMs(int track) const {
  if (track < 0 || track >= VideoTracks()) return 0;
  const AVStream* s = fmt_->streams[video_[static_cast<size_t>(track)]];
  // The stream's own length is preferred, then pictures times their duration (300 at 40 ms make
  // 12000), and last the length of the whole file.
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return StreamMs(s, s->duration);
  if (s->nb_frames > 0) return static_cast<int64_t>(static_cast<double>(s->nb_frames) * PictureMs(track));
  // The container's duration is in microseconds, unlike the stream's, which uses its own time
  // base.
  if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) return fmt_->duration / 1000;
  return 0;
}

int64_t MediaSource::LongestMs() const {
  int64_t longest = 0;
  for (int t = 0; t < VideoTracks(); ++t) longest = std::max(longest, DurationMs(t));
  return longest;
}

int64_t MediaSource::AudioDurationMs() const {
  if (audio_ < 0) return -1;
  const AVStream* s = fmt_->streams[audio_];
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return StreamMs(s, s->duration);
  // PCM in AVI gives its length as a count of samples.
  if (s->nb_frames > 0 && s->codecpar->sample_rate > 0) return s->nb_frames * 1000 / s->codecpar->sample_rate;
  return -1;
}

bool MediaSource::Select(int track) {
  if (track < 0 || track >= VideoTracks()) return false;
  selected_ = video_[static_cast<size_t>(track)];
  // Every stream is set again, so a track discarded by an earlier Select is read once more when
  // chosen.
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    fmt_->streams[i]->discard = static_cast<int>(i) == selected_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  return true;
}

// After a result of 1 the packet holds a reference that the caller has to release.
int MediaSource::Read(AVPacket* pkt) {
  if (fmt_ == nullptr || selected_ < 0) return AVERROR(EINVAL);
  for (;;) {
    int rc = av_read_frame(fmt_, pkt);
    if (rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    // Packets of other streams may still arrive despite the discard setting; they are released and
    // the loop reads on.
    if (pkt->stream_index == selected_) return 1;
    av_packet_unref(pkt);
  }
}

int MediaSource::SeekMs(int64_t ms) {
  if (fmt_ == nullptr || selected_ < 0) return AVERROR(EINVAL);
  const AVStream* s = fmt_->streams[selected_];
  // Negative times seek to the start.
  int64_t ts = av_rescale_q(ms < 0 ? 0 : ms, AVRational{1, 1000}, s->time_base);
  int rc = av_seek_frame(fmt_, selected_, ts, AVSEEK_FLAG_BACKWARD);
  return rc < 0 ? rc : 0;
}

int64_t MediaSource::ToMs(int64_t ts) const {
  if (fmt_ == nullptr || selected_ < 0) return -1;
  return StreamMs(fmt_->streams[selected_], ts);
}

}  // namespace bb::media
