// What the corvis tests share: a board with the display set up, memory
// surfaces, the generated resources' map and the picture on the board's
// framebuffer.
#pragma once
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/gui_sdl.h"
#include "sim/fb_image.h"
#include "resource_map.h"
#include "sim/temp_board.h"

namespace corvistest {

// A fresh board whose display is set up (SDL on its /dev/fb0).
class DisplayTest : public ::testing::Test {
 protected:
  virtual bb::sim::BoardOptions Options() const { return {}; }
  void SetUp() override {
    board_ = std::make_unique<bb::sim::TempBoard>(Options());
    ASSERT_EQ(SDLInit(), 1);
  }
  void TearDown() override {
    SDLDestroy();
    board_.reset();
  }
  bb::sim::Board& board() { return board_->board(); }
  SDL_Surface* surface() { return GuiGetSurface(); }
  bb::sim::FbPicture Screen() {
    bb::sim::FbPicture pic;
    std::string error;
    EXPECT_TRUE(bb::sim::ReadFbPicture(board_->root(), &pic, &error)) << error;
    return pic;
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
};

// A 32-bit surface in memory with an alpha byte, as the per-pixel copies
// take them.
inline SDL_Surface* MemorySurface(int w, int h, uint32_t fill = 0) {
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  SDL_FillRect(s, nullptr, fill);
  return s;
}
inline uint32_t& PixelRef(SDL_Surface* s, int x, int y) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4);
}

}  // namespace corvistest
