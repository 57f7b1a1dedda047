/*
 * Turns frames into one composed BGRA screen picture. Each slot keeps its newest frame and a copy
 * scaled to its window. When the pixels must be made anew a change passes through ScaleLocked;
 * ComposeLocked then rebuilds canvas_ from the scaled copies and copies it to the layer. Both
 * helpers rely on the caller holding mu_, so each update is finished before another begins.
 */
#include "media/display_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace bb::media {

namespace {

constexpr int kMaxSide = 4096;

// The bounds cap a scaled copy at 4096 x 4096 x 4 bytes (64 MiB) and keep x + w within 8192, far
// from int overflow.
bool Usable(const DisplayWriter::Window& w) {
  return w.enable && w.rect.w > 0 && w.rect.h > 0 && w.rect.w <= kMaxSide && w.rect.h <= kMaxSide &&
         w.rect.x >= -kMaxSide && w.rect.x <= kMaxSide && w.rect.y >= -kMaxSide && w.rect.y <= kMaxSide;
}

}  // namespace

DisplayWriter::~DisplayWriter() { Close(); }

bool DisplayWriter::Open(std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  // A layer that is already mapped is kept, so a repeated Open does not map it twice.
  bool ok = layer_.pixels != nullptr || bb::board::VideoLayerMap(&layer_) == 0;
  if (ok) {
    width_ = layer_.width;
    height_ = layer_.height;
  } else if (error != nullptr) {
    *error = std::string("no video layer: ") + std::strerror(errno);
  }
  canvas_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  ComposeLocked();
  return ok;
}

void DisplayWriter::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Slot& s : slots_) {
    av_frame_free(&s.frame);
    sws_freeContext(s.sws);
    // This resets window and crop too, so after a reopen nothing shows until SetWindows is called
    // again.
    s = Slot{};
  }
  shown_ = false;
  if (layer_.pixels != nullptr) {
    // Must come before the unmap, after which the pixels can no longer be reached.
    std::memset(layer_.pixels, 0, layer_.length);
    bb::board::VideoLayerUnmap(&layer_);
  }
}

void DisplayWriter::SetWindows(const Window (&windows)[kWindows]) {
  std::lock_guard<std::mutex> lock(mu_);
  for (int i = 0; i < kWindows; ++i) {
    Slot& s = slots_[i];
    bool resized = s.window.rect.w != windows[i].rect.w || s.window.rect.h != windows[i].rect.h;
    s.window = windows[i];
    // A move or a new z reuses the scaled copy. An empty copy is tried again, which picks up a
    // picture that arrived while its window was disabled.
    if (resized || s.scaled.empty()) ScaleLocked(&s);
  }
  ComposeLocked();
}

void DisplayWriter::SetCrop(int index, Rect crop) {
  if (index < 0 || index >= kWindows) return;
  std::lock_guard<std::mutex> lock(mu_);
  slots_[index].crop = crop;
  ScaleLocked(&slots_[index]);
  ComposeLocked();
}

void DisplayWriter::Show(int index, const AVFrame* frame) {
  if (index < 0 || index >= kWindows || frame == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  Slot& s = slots_[index];
  if (s.frame == nullptr) s.frame = av_frame_alloc();
  if (s.frame == nullptr) return;
  av_frame_unref(s.frame);
  if (av_frame_ref(s.frame, frame) < 0) return;
  ScaleLocked(&s);
  ComposeLocked();
}

void DisplayWriter::DropAll() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Slot& s : slots_) {
    av_frame_free(&s.frame);
    s.scaled.clear();
  }
  ComposeLocked();
}

bool DisplayWriter::Snapshot(std::vector<uint8_t>* bgra) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (!shown_) return false;
  *bgra = canvas_;
  return true;
}

void DisplayWriter::ScaleLocked(Slot* s) {
  s->scaled.clear();
  // A frame left blank by a failed av_frame_ref has width 0 and stops here.
  if (s->frame == nullptr || s->frame->width <= 0 || !Usable(s->window)) return;
  // Cropping alters the frame's fields and data pointers, so it works on a clone; the kept frame
  // stays whole for the next crop.
  AVFrame* src = av_frame_clone(s->frame);
  if (src == nullptr) return;
  const Rect& c = s->crop;
  if (c.w > 0 && c.h > 0) {
    // For a 1920-wide source, a crop at x 1800 with w 400 is cut to 120 columns: 1800 dropped on
    // the left, none on the right.
    int x = std::clamp(c.x, 0, src->width - 1), y = std::clamp(c.y, 0, src->height - 1);
    int w = std::min(c.w, src->width - x), h = std::min(c.h, src->height - y);
    src->crop_left = static_cast<size_t>(x);
    src->crop_top = static_cast<size_t>(y);
    src->crop_right = static_cast<size_t>(src->width - x - w);
    src->crop_bottom = static_cast<size_t>(src->height - y - h);
    if (av_frame_apply_cropping(src, AV_FRAME_CROP_UNALIGNED) < 0) {
      av_frame_free(&src);
      return;
    }
  }
  const int dw = s->window.rect.w, dh = s->window.rect.h;
  // At the same size libswscale takes a special converter whose 32-bit ARM
  // form faults on an alignment trap; accurate rounding keeps the general
  // path there.
  const int flags = SWS_BILINEAR | (src->width == dw && src->height == dh ? SWS_ACCURATE_RND : 0);
  // The old context is reused if the parameters match and freed otherwise, so the returned pointer
  // must replace it.
  s->sws = sws_getCachedContext(s->sws, src->width, src->height, static_cast<AVPixelFormat>(src->format), dw, dh,
                                AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  if (s->sws != nullptr) {
    s->scaled.assign(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4, 0);
    uint8_t* dst[4] = {s->scaled.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {dw * 4, 0, 0, 0};
    if (sws_scale(s->sws, src->data, src->linesize, 0, src->height, dst, dstStride) <= 0) {
      s->scaled.clear();
    } else {
      // Every scaled pixel is video, whatever the source's alpha.
      for (size_t i = 3; i < s->scaled.size(); i += 4) s->scaled[i] = 0xff;
    }
  }
  av_frame_free(&src);
}

void DisplayWriter::ComposeLocked() {
  if (canvas_.empty()) canvas_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  std::fill(canvas_.begin(), canvas_.end(), 0);
  int order[kWindows] = {0, 1, 2, 3};
  // Being stable, the sort lets the higher index win a tie: z values 1, 0, 1, 0 are drawn in the
  // order 1, 3, 0, 2.
  std::stable_sort(order, order + kWindows, [&](int a, int b) { return slots_[a].window.z < slots_[b].window.z; });
  shown_ = false;
  for (int i : order) {
    const Slot& s = slots_[i];
    if (s.scaled.empty() || !Usable(s.window)) continue;
    const Rect& r = s.window.rect;
    // On a 480-wide screen a window at x -20 with w 100 gives x0 = 0 and x1 = 80; each row is then
    // read from its 20th pixel on, counting from 0.
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(width_, r.x + r.w), y1 = std::min(height_, r.y + r.h);
    if (x1 <= x0 || y1 <= y0) continue;
    shown_ = true;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* from = s.scaled.data() + (static_cast<size_t>(y - r.y) * static_cast<size_t>(r.w) +
                                               static_cast<size_t>(x0 - r.x)) * 4;
      uint8_t* to = canvas_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x0)) * 4;
      std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
    }
  }
  if (layer_.pixels == nullptr) return;
  // Copied row by row because a layer line may be longer than width_ * 4 bytes.
  for (int y = 0; y < height_; ++y) {
    std::memcpy(layer_.pixels + static_cast<size_t>(y) * static_cast<size_t>(layer_.lineBytes),
                canvas_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 4,
                static_cast<size_t>(width_) * 4);
  }
}

}  // namespace bb::media
