// The image viewer (app 8): the pictures at the top of the first card, one
// at a time over the whole screen; a touch on the left half shows the one
// before, on the right half the one after, both wrapping round. Each entry
// scans the card afresh. It has no timers and sends nothing.
#pragma once
#include <string>
#include <vector>

#include "app_screen.h"

class CImageViewer : public AppScreen<CApplicationBase> {
 public:
  CImageViewer(int id, const char* name, void* surface, void** fonts);
  ~CImageViewer() override;

  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  void onUserEvent(USER_MESSAGE user) override;

  // Lists the card's pictures: at most kImageViewerMax, in the folder's
  // order, each path shorter than kImageViewerPath bytes.
  void ImageScan();
  // Shows picture index (0-based); nothing outside the list.
  void ImageLoad(int index);

  const std::vector<std::string>& Paths() const { return imagePath_; }
  int Index() const { return imageIndex_; }

 private:
  void Notice(const char* text, int colour);

  std::vector<std::string> imagePath_;
  int imageIndex_ = 0;
};

constexpr int kImageViewerMax = 50;
constexpr size_t kImageViewerPath = 64;

CApplicationBase* MakeImageViewerApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
