// The simulated camera of one channel: a moving synthetic picture in NV21
// with the channel and the board's date and time in it, at any even size.
#pragma once
#include <cstdint>
#include <vector>

#include "media/yuv_frame.h"

namespace bb::media {

class SimCamera {
 public:
  // channel 0 is the front camera; the rear cameras get other colours.
  void Configure(int channel, int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Draws the picture for media time ptsUs (moving bars and a moving block)
  // with the wall-clock time wallUs written in the top-left corner, into the
  // camera's own buffer, and returns it. The buffer stays valid until the
  // next Capture or Configure.
  YUV_FRAME Capture(int64_t ptsUs, int64_t wallUs);

 private:
  int channel_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pattern_;  // two picture widths of one luma row, then of one VU row
  std::vector<uint8_t> frame_;
};

}  // namespace bb::media
