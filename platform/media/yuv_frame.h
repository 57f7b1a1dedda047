// A picture in the camera's NV21 layout: a full-size luma plane followed by
// one half-size plane of interleaved V and U samples (V first).
#pragma once
#include <cstdint>

struct YUV_FRAME {
  uint8_t* y;
  uint8_t* vu;
  int width;     // even
  int height;    // even
  int yStride;   // bytes per luma row
  int vuStride;  // bytes per chroma row (width / 2 pairs)
};
