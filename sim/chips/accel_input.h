// The board's acceleration, as the accelerometer models read it: a resting
// value per axis and at most one shake, kept in <root>/sim/accel in the
// driver's axes (x, y, z, in g). The file is replaced atomically, so a chip
// read never sees half of it.
//
//   rest 0 0 1
//   shake AXIS G START_US DURATION_US
//
// A shake swings the axis to rest + G and rest - G in turns of 50 ms,
// starting with + G, from START_US (the machine's monotonic clock in
// microseconds, the same for every process) for DURATION_US. A knock of up
// to 50 ms is therefore one push of G; a longer shake keeps the axis moving.
#pragma once
#include <cstdint>
#include <string>

namespace bb::sim {

struct AccelInput {
  double rest[3] = {0.0, 0.0, 1.0};
  int shakeAxis = -1;  // 0 x, 1 y, 2 z; -1 none
  double shakeG = 0.0;
  int64_t shakeStartUs = 0;
  int64_t shakeDurationUs = 0;
};

// Half period of a shake's swing.
constexpr int64_t kShakeSwingUs = 50000;

// The machine's monotonic clock in microseconds.
int64_t MonotonicUs();

// Reads the board's acceleration input (the defaults when there is none or
// it cannot be parsed).
AccelInput LoadAccelInput(const std::string& root);
// Replaces it. Returns 0 or -1 (errno set).
int SaveAccelInput(const std::string& root, const AccelInput& input);

// The acceleration of the driver's axes at monotonic time nowUs, in g.
void AccelAt(const AccelInput& input, int64_t nowUs, double out[3]);

// "x", "y" or "z" (either case) to 0, 1, 2; -1 for anything else.
int AccelAxis(const std::string& name);

}  // namespace bb::sim
