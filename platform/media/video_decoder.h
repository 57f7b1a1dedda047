// One video decoder (H.264, H.265 or JPEG) on libavcodec's frame threads.
// Damaged data is reported, never hidden: a picture the decoder cannot
// decode whole ends with an error, which the player turns into its error
// event.
#pragma once
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace bb::media {

class VideoDecoder {
 public:
  VideoDecoder() = default;
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // threads 0: chosen by the picture size. False with a message for another
  // codec or when libavcodec refuses.
  bool Open(const AVCodecParameters* par, int threads, std::string* error);
  void Close();
  // Hands one packet over (nullptr: the end, the decoder gives out what it
  // holds). 0, AVERROR(EAGAIN) when pictures must be taken first, or
  // another negative libav error.
  int Send(const AVPacket* pkt);
  // The next picture: 0, AVERROR(EAGAIN) when it needs more packets,
  // AVERROR_EOF after the end, or another negative libav error.
  int Receive(AVFrame* frame);
  // Forgets what it holds (after a seek).
  void Flush();

 private:
  AVCodecContext* ctx_ = nullptr;
};

}  // namespace bb::media
