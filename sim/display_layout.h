// The display part of a board root: /dev/fb0 at the board's geometry, the
// display driver's node /dev/disp, tslib's /etc/ts.conf for the touch
// panel (sim/touch_panel.h), and the generated resource tree
// (build/<preset>/res, written by corvis_resgen) put where the device keeps
// its resources.
#pragma once
#include <string>

#include "sim/sim_board.h"

namespace bb::sim {

// build/<preset>/res for a tool binary in build/<preset>/bin.
std::string DefaultResourceDir(const std::string& toolBinary);

// Writes the framebuffer's geometry and pixels (all zero: transparent), the
// video layer under it (no video) and /dev/disp, and puts the resources in place: the pictures and the font are
// linked (they are only read), /mnt/blackbox/bin's files copied. A missing
// resource tree is skipped. Returns false with a message in *error.
bool BuildDisplay(const std::string& root, const BoardOptions& options, const std::string& toolBinary,
                  std::string* error);

}  // namespace bb::sim
