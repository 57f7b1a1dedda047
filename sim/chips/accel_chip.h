// The accelerometers the board can be fitted with, on I2C bus 3. Each model
// is a register bank whose data registers follow the board's acceleration
// (accel_input.h) in the chip's own encoding and axis order, whose ID
// register cannot be written over the bus, and whose motion interrupt,
// once the driver has armed it for suspend, latches the wake-up cause when
// the board is shaken.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bb::sim {

constexpr int kAccelBus = 3;

struct AccelChipSpec {
  const char* model;   // the register file's model name
  int address;         // 7-bit bus address
  uint8_t idRegister;
  uint8_t idValue;
  uint8_t dataRegister;  // X low, X high, Y low, Y high, Z low, Z high
  bool adxlEncoding;     // low byte, then the high bits (sign-extended)
  // Which of the driver's axes (0 x, 1 y, 2 z) each chip axis X, Y, Z
  // carries.
  int driverAxisOf[3];
};

// The six chips, or null for an unknown model name.
const AccelChipSpec* FindAccelChip(const std::string& model);
// All of them, for messages and for tests that walk the list.
const std::vector<AccelChipSpec>& AccelChips();

// One axis of g in the ten-bit counts (256 per g) every chip delivers,
// saturated at -512 and 511.
int AccelCounts(double g);

}  // namespace bb::sim
