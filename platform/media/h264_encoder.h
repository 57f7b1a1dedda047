// H.264 encoding of NV21 pictures with libx264, one access unit per
// picture, no picture delay (no B-frames, no look-ahead), so a packet comes
// out for every picture that goes in.
//
// Every access unit is written in Annex B form with four-byte start codes;
// every key picture is an IDR that begins with its SPS and PPS, so a
// recording cut anywhere can be decoded from its next key picture and a
// key picture is recognised by its first five bytes (00 00 00 01 67).
#pragma once
#include <cstdint>
#include <vector>

#include "media/yuv_frame.h"

typedef struct x264_t x264_t;

namespace bb::media {

struct H264Config {
  int width = 0;
  int height = 0;
  int fps = 30;
  int bitrate = 4000000;  // bits per second
  int gop = 30;           // pictures from one key picture to the next
};

class H264Encoder {
 public:
  H264Encoder() = default;
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  bool Open(const H264Config& config);
  void Close();
  bool IsOpen() const { return enc_ != nullptr; }
  const H264Config& Config() const { return config_; }

  // Encodes one picture; forceKey asks for an IDR picture. out receives the
  // access unit, key whether it is an IDR picture.
  bool Encode(const YUV_FRAME& picture, bool forceKey, std::vector<uint8_t>* out, bool* key);

  // Changes the target rate from the next picture on.
  bool SetBitrate(int bitsPerSecond);

 private:
  x264_t* enc_ = nullptr;
  H264Config config_;
  int64_t pts_ = 0;
};

}  // namespace bb::media
