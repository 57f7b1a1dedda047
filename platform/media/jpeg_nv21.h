// Baseline JPEG (4:2:0) from an NV21 picture, through libjpeg-turbo.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/yuv_frame.h"

namespace bb::media {

// Scales src to outWidth x outHeight (area average; the same size copies)
// and encodes it at quality 1-100 into out. Returns false when the sizes are
// not usable or the encoder fails.
bool EncodeJpeg(const YUV_FRAME& src, int outWidth, int outHeight, int quality, std::vector<uint8_t>* out);

// As EncodeJpeg, lowering the quality in steps until the picture fits in
// maxBytes. Returns false when even the lowest quality does not fit.
bool EncodeJpegWithin(const YUV_FRAME& src, int outWidth, int outHeight, int quality, size_t maxBytes,
                      std::vector<uint8_t>* out);

// An NV21 picture that owns its memory.
struct Nv21Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;  // luma plane, then the VU plane
  YUV_FRAME Frame();
  void Resize(int w, int h);
  // A copy of f at its own size.
  void Assign(const YUV_FRAME& f);
};

// Area-average scaling of src into dst (dst's size decides).
void ScaleNv21(const YUV_FRAME& src, YUV_FRAME* dst);

}  // namespace bb::media
