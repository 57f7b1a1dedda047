// Writing PNG files (libpng), for the pictures of the simulated board: the
// framebuffer as people see it (boardsim fb show) and the generated
// resources.
#pragma once
#include <cstdint>
#include <string>

namespace bb::sim {

// Writes a width x height picture of 8-bit RGB (channels 3) or RGBA
// (channels 4) rows, stride bytes apart, to path through a temporary file
// and a rename, so a viewer never reads half a picture. mode: the file's
// permissions. Returns 0, or -1 with a message in *error.
int WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows, size_t stride,
             unsigned mode, std::string* error);

}  // namespace bb::sim
