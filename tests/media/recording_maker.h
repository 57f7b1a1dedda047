// Recordings made by the project's own recording pipeline on its manual
// clock, for the player's tests and benchmarks: one drive file per channel,
// closed and named as the recorder names them, on the board that
// BB_SIM_ROOT names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mediatest {

struct RecordingSpec {
  int channels = 2;
  int seconds = 5;
  int width = 160;
  int height = 96;
  int fps = 10;
  int gop = 0;             // 0: half a second
  int bitrate = 300000;
  std::string folder = "/mnt/mmc/INF";  // board path, made when missing
  std::string stem = "20240101_101010_INF";
};

// <folder>/<stem>_<n>.avi for n = 1 (front) to channels. Returns their board
// paths, front first, or nothing (with a message) when the pipeline fails.
std::vector<std::string> MakeRecording(const RecordingSpec& spec, std::string* error = nullptr);

// The camera whose chart holds a colour (0xRRGGBB) as a player shows it:
// 1 the front camera, 2 a rear one, 0 neither (a bar's edge, the moving
// block, the clock text, or kNoVideo).
constexpr uint32_t kNoVideo = 0xff000000u;
int CameraOfColour(uint32_t rgb);
// The camera that three quarters of a rectangle's pixels (every fourth one
// looked at) show, or 0.
int CameraOfRegion(const std::function<uint32_t(int x, int y)>& at, int x, int y, int w, int h);

// The board's video layer as it is now (480 x 320): a pixel as 0xRRGGBB,
// kNoVideo where it holds none.
std::function<uint32_t(int x, int y)> VideoLayerNow(const std::string& root);

}  // namespace mediatest
