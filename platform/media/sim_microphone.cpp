/*
 * Sums two sine tones into one sample value and writes it to each channel of the block. The
 * running sample counter carries the phase across Capture calls, so consecutive blocks join
 * without a step.
 */
#include "media/sim_microphone.h"

#include <algorithm>
#include <cmath>

namespace bb::media {

void SimMicrophone::Configure(int sampleRate, int channels, int frameCount) {
  rate_ = std::clamp(sampleRate, 8000, 48000);
  channels_ = std::clamp(channels, 1, 2);
  frames_ = std::clamp(frameCount, 64, 48000);
  sample_ = 0;
}

// 2400 samples at 16000 a second give 150000 us.
int64_t SimMicrophone::BlockUs() const { return static_cast<int64_t>(frames_) * 1000000 / rate_; }

void SimMicrophone::Capture(int volume, bool mute, std::vector<uint8_t>* out) {
  out->assign(static_cast<size_t>(frames_) * channels_ * 2, 0);
  if (mute || volume <= 0) {
    // The tone's time runs on through silence.
    sample_ += frames_;
    return;
  }
  const double amp = 3000.0 * std::min(volume, 100) / 100.0;
  const double k = 2 * M_PI / rate_;
  for (int i = 0; i < frames_; i++, sample_++) {
    double t = static_cast<double>(sample_);
    // The weights add up to 1, so v stays within 3000 either way.
    int16_t v = static_cast<int16_t>(amp * (0.6 * std::sin(k * 440 * t) + 0.4 * std::sin(k * 660 * t)));
    for (int c = 0; c < channels_; c++) {
      size_t at = (static_cast<size_t>(i) * channels_ + c) * 2;
      (*out)[at] = static_cast<uint8_t>(v & 0xff);
      (*out)[at + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff);
    }
  }
}

}  // namespace bb::media
