// Pictures against their expected pictures in tests/corvis/golden. After a
// change that moves pixels on purpose, look at the new pictures and take
// them with BB_UPDATE_GOLDEN=1 (the comparison then writes the expected
// picture instead).
#pragma once
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim/fb_image.h"
#include "sim/png_file.h"

namespace corvistest {

// A PNG or BMP file as RGB. SDL's video need not be set up.
inline bool LoadPicture(const std::string& path, bb::sim::FbPicture* out) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return false;
  SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xff0000, 0xff00, 0xff, 0);
  SDL_SetAlpha(loaded, 0, 255);
  SDL_BlitSurface(loaded, nullptr, rgb, nullptr);
  out->width = loaded->w, out->height = loaded->h;
  out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  for (int y = 0; y < out->height; ++y) {
    for (int x = 0; x < out->width; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 4);
      uint8_t* to = &out->rgb[(static_cast<size_t>(y) * out->width + x) * 3];
      to[0] = p >> 16 & 0xff, to[1] = p >> 8 & 0xff, to[2] = p & 0xff;
    }
  }
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(loaded);
  return true;
}

// name: the file in tests/corvis/golden (BB_GOLDEN_DIR).
inline ::testing::AssertionResult MatchesGolden(const bb::sim::FbPicture& pic, const std::string& name) {
  const std::string golden = std::string(BB_GOLDEN_DIR) + "/" + name;
  if (std::getenv("BB_UPDATE_GOLDEN") != nullptr) {
    std::string error;
    if (bb::sim::WritePng(golden, pic.width, pic.height, 3, pic.rgb.data(), pic.width * 3, 0644, &error) != 0) {
      return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  bb::sim::FbPicture expected;
  if (!LoadPicture(golden, &expected)) return ::testing::AssertionFailure() << golden << ": " << SDL_GetError();
  if (expected.width != pic.width || expected.height != pic.height) {
    return ::testing::AssertionFailure() << golden << " is " << expected.width << "x" << expected.height << ", not "
                                         << pic.width << "x" << pic.height;
  }
  int differing = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) differing += expected.At(x, y) != pic.At(x, y);
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const char* tmp = std::getenv("TMPDIR");
  const std::string actual = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + ".actual.png";
  bb::sim::WritePng(actual, pic.width, pic.height, 3, pic.rgb.data(), pic.width * 3, 0644, nullptr);
  return ::testing::AssertionFailure() << differing << " pixels differ from " << golden << "; the picture drawn is "
                                       << actual;
}

}  // namespace corvistest
