// The rear camera as the tests and boardsim handle it (the camera itself:
// board/sim_rear.h): what the receiver reports on a channel while the
// camera is powered.
#pragma once
#include <string>

#include "board/sim_rear.h"
#include "sim/sim_board.h"

namespace bb::sim {

// code: the receiver's video-format code as it shows it ("07" a 1920-wide
// camera, "00" none, or anything else to try), or "none" for no camera.
int SetRearCamera(Board& board, int ch, const std::string& code);

// The line of boardsim show: the supply and each channel's code.
std::string DescribeRear(const Board& board);

}  // namespace bb::sim
