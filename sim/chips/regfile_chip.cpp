// A plain register file: every register reads back what was last written.
// Stands for any chip whose registers do not depend on the board's inputs.
#include <memory>

#include "chips/i2c_chip.h"

namespace bb::sim {

namespace {
class RegisterFileChip : public I2cChip {};
}  // namespace

std::unique_ptr<I2cChip> MakeRegisterFileChip() { return std::make_unique<RegisterFileChip>(); }

}  // namespace bb::sim
