// The picture a simulated board's display shows: /dev/fb0's visible area
// as RGB, for people (boardsim fb show / watch) and for tests.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace bb::sim {

struct FbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, top row first
  // The colour at (x, y) as 0xRRGGBB.
  uint32_t At(int x, int y) const;
};

// Reads the visible picture of the board's framebuffer at its geometry (16,
// 24 or 32 bits a pixel, line length and offset as the board's driver has
// them). A 32-bit pixel whose fourth byte (alpha) is 0 is transparent: the
// video layer shows through it, and where that holds no video either the
// pixel comes out magenta. Returns false with a message in *error.
bool ReadFbPicture(const std::string& root, FbPicture* out, std::string* error);

// Writes the picture as a PNG file. Returns 0, or -1 with a message.
int WriteFbPng(const std::string& root, const std::string& path, std::string* error);

// Writes the PNG now and again after every pan and every change of the
// video layer until *stop is set (a viewer that reloads the file shows the
// screen live; the video is looked at five times a second). Returns 0, or -1
// with a message.
int WatchFb(const std::string& root, const std::string& path, const volatile std::sig_atomic_t* stop,
            std::string* error);

}  // namespace bb::sim
