// The display's video layer as the player and the bench tools fill it:
// up to four pictures, each scaled into its window (libswscale) and laid
// on the layer in z-order (lower first, so a higher z covers it), clipped
// to the screen. Where no window shows a picture the layer holds no video
// (alpha 0), so the GUI's transparent pixels show nothing there.
//
// The layer is the board's (bb::board::VideoLayerMap). Pictures are kept,
// so a new window, a crop or a new layout shows the last picture again in
// its new place without waiting for the next one. Thread-safe: each
// picture may come from a thread of its own.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board/board_fb.h"

struct AVFrame;
struct SwsContext;

namespace bb::media {

class DisplayWriter {
 public:
  static constexpr int kWindows = 4;
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  struct Window {
    Rect rect;
    int z = 0;
    bool enable = false;
  };

  DisplayWriter() = default;
  ~DisplayWriter();
  DisplayWriter(const DisplayWriter&) = delete;
  DisplayWriter& operator=(const DisplayWriter&) = delete;

  // Takes the board's video layer (and clears it). Without one the writer
  // still composes (Snapshot) but shows nothing; false with a message.
  bool Open(std::string* error);
  void Close();
  // The screen (the layer's size; 480 x 320 until opened).
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Every window at once. A window wider or taller than 4096, or placed
  // more than 4096 pixels off the screen, shows nothing.
  void SetWindows(const Window (&windows)[kWindows]);
  // Shows only this part of picture index's source (clamped to it; an
  // empty rectangle shows all of it).
  void SetCrop(int index, Rect crop);
  // The newest picture of a window: scaled into it and shown.
  void Show(int index, const AVFrame* frame);
  // Forgets the pictures: the layer holds no video.
  void DropAll();
  // The layer as shown: Width x Height pixels of B, G, R, A. False while no
  // picture is shown.
  bool Snapshot(std::vector<uint8_t>* bgra) const;

 private:
  struct Slot {
    Window window;
    Rect crop;
    AVFrame* frame = nullptr;       // the newest picture, referenced
    std::vector<uint8_t> scaled;    // window.rect.w x h, BGRA
    SwsContext* sws = nullptr;
  };
  void ScaleLocked(Slot* slot);
  void ComposeLocked();

  mutable std::mutex mu_;
  bb::board::VideoLayer layer_;
  int width_ = 480;
  int height_ = 320;
  std::vector<uint8_t> canvas_;
  Slot slots_[kWindows];
  bool shown_ = false;
};

}  // namespace bb::media
