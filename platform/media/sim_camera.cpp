#include <cstddef>
#include "media/sim_camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/app_font.h"

namespace bb::media {

namespace {

// Eight bars (luma, V, U) per camera, like a test chart.
struct Bar {
  uint8_t y, v, u;
};
const Bar kFront[8] = {{235, 128, 128}, {210, 146, 16},  {170, 16, 166},  {145, 34, 54},
                       {106, 222, 202}, {81, 240, 90},   {41, 110, 240},  {16, 128, 128}};
const Bar kRear[8] = {{200, 110, 150}, {120, 90, 200},  {60, 200, 90},   {180, 160, 60},
                      {90, 60, 120},   {150, 200, 200}, {40, 140, 100},  {220, 120, 110}};

}  // namespace

void SimCamera::Configure(int channel, int width, int height) {
  channel_ = channel;
  width_ = width & ~1;
  height_ = height & ~1;
  frame_.assign(static_cast<size_t>(width_) * height_ * 3 / 2, 0);
  // One row of bars, twice as wide as the picture, so any shift is a copy.
  const Bar* bars = channel_ == 0 ? kFront : kRear;
  const int w2 = 2 * width_;
  pattern_.assign(static_cast<size_t>(w2) * 2, 0);
  for (int x = 0; x < w2; x++) {
    const Bar& b = bars[(x % width_) * 8 / std::max(1, width_)];
    pattern_[x] = b.y;
  }
  for (int x = 0; x < w2; x += 2) {
    const Bar& b = bars[(x % width_) * 8 / std::max(1, width_)];
    pattern_[w2 + x] = b.v;
    pattern_[w2 + x + 1] = b.u;
  }
}

YUV_FRAME SimCamera::Capture(int64_t ptsUs, int64_t wallUs) {
  YUV_FRAME f;
  f.y = frame_.data();
  f.vu = frame_.data() + static_cast<size_t>(width_) * height_;
  f.width = width_;
  f.height = height_;
  f.yStride = width_;
  f.vuStride = width_;
  if (width_ == 0 || height_ == 0) return f;

  // The bars move left by a tenth of the picture a second.
  const int w2 = 2 * width_;
  int shift = static_cast<int>((ptsUs / 1000) * width_ / 10000 % width_) & ~1;
  for (int r = 0; r < height_; r++) std::memcpy(f.y + static_cast<ptrdiff_t>(r) * width_, &pattern_[shift], width_);
  for (int r = 0; r < height_ / 2; r++)
    std::memcpy(f.vu + static_cast<ptrdiff_t>(r) * width_, &pattern_[w2 + shift], width_);

  // A grey block crosses the lower half every four seconds.
  int bw = std::max(2, width_ / 8) & ~1, bh = std::max(2, height_ / 6) & ~1;
  int bx = static_cast<int>((ptsUs / 1000) % 4000 * (width_ - bw) / 4000) & ~1;
  int by = (height_ * 2 / 3) & ~1;
  for (int r = by; r < std::min(height_, by + bh); r++) std::memset(f.y + static_cast<ptrdiff_t>(r) * width_ + bx, 128, bw);
  for (int r = by / 2; r < std::min(height_ / 2, (by + bh) / 2); r++)
    std::memset(f.vu + static_cast<ptrdiff_t>(r) * width_ + bx, 128, bw);

  // The camera's own clock line.
  time_t secs = static_cast<time_t>(wallUs / 1000000);
  struct tm tm;
  localtime_r(&secs, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "CAM%d %04d-%02d-%02d %02d:%02d:%02d.%03d", channel_ + 1, tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(wallUs / 1000 % 1000));
  int px = std::max(8, height_ / 30);
  if (const bb::font::Face* face = bb::font::GetFace("", px)) bb::font::Draw(face, &f, text, 4, 4, 0xffff);
  return f;
}

}  // namespace bb::media
