// The board's accelerometer and clock chip as the tests and boardsim set
// them: which chip is fitted, the board's acceleration and shakes, the
// clock's time and the loss of its supply.
#pragma once
#include <cstdint>
#include <string>

#include "sim/sim_board.h"

namespace bb::sim {

// Fits the accelerometer of that model (chips/accel_chip.h) on bus 3 in
// place of any other, or removes them all for "none". Returns 0, or -1 for
// an unknown model.
int FitAccelerometer(Board& board, const std::string& model);
// The resting acceleration of the driver's axes, in g; ends a shake.
int SetAccel(Board& board, double x, double y, double z);
// Shakes the board along one axis (0 x, 1 y, 2 z) by g for ms milliseconds
// from now (chips/accel_input.h); returns at once.
int Shake(Board& board, int axis, double g, int ms);

// Fits the clock chip of that model (chips/rtc_chip.h) on bus 2 in place
// of any other, in 24-hour mode with its flags clear and set to seconds
// (its calendar, see chips/rtc_chip.h); "none" removes it.
int FitRtc(Board& board, const std::string& model, int64_t seconds);
// The fitted clock chip's model ("" when none).
std::string RtcModel(const Board& board);
// Sets the fitted chip's time.
int SetRtcTime(Board& board, int64_t seconds);
// The fitted chip loses its supply: its power-loss flag rises and it
// starts again from 2000-01-01 00:00:00 (the S-35390A also falls back to
// 12-hour mode).
int LoseRtcPower(Board& board);
// The fitted chip's time now (0 when none is fitted).
int64_t RtcTime(const Board& board);

// The chips of a board as it leaves the factory: a BMA253 and an
// S-35390A at the machine's time.
int FitDefaultChips(Board& board);

}  // namespace bb::sim
