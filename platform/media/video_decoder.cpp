/*
 * Wraps one libavcodec context that Open builds from the stream's parameters and Close frees.
 * Packets go in through Send and pictures come out through Receive, with the library's result
 * codes passed on unchanged; without an open context both return AVERROR(EINVAL).
 */
#include "media/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace bb::media {

VideoDecoder::~VideoDecoder() { Close(); }

bool VideoDecoder::Open(const AVCodecParameters* par, int threads, std::string* error) {
  Close();
  // Closing here frees a context that was allocated but not opened.
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    Close();
    return false;
  };
  if (par == nullptr) return fail("no stream");
  if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC && par->codec_id != AV_CODEC_ID_MJPEG) {
    return fail("not an H.264, H.265 or JPEG stream");
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return fail("no decoder");
  ctx_ = avcodec_alloc_context3(codec);
  if (ctx_ == nullptr || avcodec_parameters_to_context(ctx_, par) < 0) return fail("no decoder context");
  // 1280x720 and larger get 4 threads, 640x480 gets 2.
  if (threads <= 0) threads = static_cast<int64_t>(par->width) * par->height >= 1280 * 720 ? 4 : 2;
  ctx_->thread_count = threads;
  // Frame threads delay output: several packets may go in before the first picture comes out, and
  // the rest need the nullptr packet at the end.
  ctx_->thread_type = FF_THREAD_FRAME;
  ctx_->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return fail("the decoder does not open");
  return true;
}

void VideoDecoder::Close() {
  if (ctx_ != nullptr) avcodec_free_context(&ctx_);
  ctx_ = nullptr;
}

int VideoDecoder::Send(const AVPacket* pkt) {
  if (ctx_ == nullptr) return AVERROR(EINVAL);
  return avcodec_send_packet(ctx_, pkt);
}

int VideoDecoder::Receive(AVFrame* frame) {
  if (ctx_ == nullptr) return AVERROR(EINVAL);
  return avcodec_receive_frame(ctx_, frame);
}

void VideoDecoder::Flush() {
  if (ctx_ != nullptr) avcodec_flush_buffers(ctx_);
}

}  // namespace bb::media
