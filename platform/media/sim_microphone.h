// The simulated microphone: 16-bit little-endian PCM blocks of a quiet
// two-tone signal, at the configured rate and channel count.
#pragma once
#include <cstdint>
#include <vector>

namespace bb::media {

class SimMicrophone {
 public:
  void Configure(int sampleRate, int channels, int frameCount);
  int SampleRate() const { return rate_; }
  int Channels() const { return channels_; }
  int FrameCount() const { return frames_; }
  // Length of one block in microseconds.
  int64_t BlockUs() const;
  // The next block; volume 0-100 scales it, mute gives silence.
  void Capture(int volume, bool mute, std::vector<uint8_t>* out);

 private:
  int rate_ = 16000;
  int channels_ = 1;
  int frames_ = 2400;
  int64_t sample_ = 0;
};

}  // namespace bb::media
