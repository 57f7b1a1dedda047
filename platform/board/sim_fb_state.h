// The simulated framebuffer's state, kept in the board root:
//   <root>/dev/fb0     the pixels, line bytes x virtual height
//   <root>/sim/fb      key=value geometry (see FbGeometry)
//   <root>/sim/fb.pans the number of pans so far (decimal)
//   <root>/sim/video   the video layer under the picture: visible width x
//                      height, 32 bits a pixel (BGRA, alpha 0: no video)
// Shared by the simulated back end (inside the board's programs) and the
// harness (boardsim fb show, the tests).
#pragma once
#include <cstdint>
#include <string>

namespace bb::board::sim {

struct FbGeometry {
  int width = 480;       // visible picture
  int height = 320;
  int bpp = 32;          // 16 (RGB565), 24 or 32 (BGRA in memory)
  int lineBytes = 1920;  // bytes from one line to the next
  int xoffset = 0;       // the visible picture's place in the virtual area
  int yoffset = 0;
  int vwidth = 480;      // the virtual area
  int vheight = 320;
  size_t FileBytes() const { return static_cast<size_t>(lineBytes) * static_cast<size_t>(vheight); }
};

// Fills the virtual size and the line length (when 0) from the visible
// size and the offset. Returns false with the reason when the geometry is
// not one a driver could have.
bool CompleteFb(FbGeometry* g, std::string* why);

std::string FbPixelsFile(const std::string& root);  // <root>/dev/fb0
std::string VideoLayerFile(const std::string& root);  // <root>/sim/video
// Creates (or empties) the video layer at the visible size of g.
int MakeVideoLayer(const std::string& root, const FbGeometry& g);
FbGeometry LoadFb(const std::string& root);
int SaveFb(const std::string& root, const FbGeometry& g);

// The pan counter; CountFbPan adds one (atomically between processes).
uint64_t FbPans(const std::string& root);
int CountFbPan(const std::string& root);
std::string FbPansFile(const std::string& root);

}  // namespace bb::board::sim
