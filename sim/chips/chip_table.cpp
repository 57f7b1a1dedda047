/*
 * Maps model names to factory functions by expanding chips.def twice, first into declarations and
 * then into table rows, so both follow one list.
 */
#include <memory>

#include "chips/i2c_chip.h"

namespace bb::sim {

#define BB_CHIP(name, make) std::unique_ptr<I2cChip> make();
#include "chips/chips.def"
#undef BB_CHIP

namespace {

struct ChipEntry {
  const char* name;
  std::unique_ptr<I2cChip> (*make)();
};

const ChipEntry kChips[] = {
#define BB_CHIP(name, make) {name, &make},
#include "chips/chips.def"
#undef BB_CHIP
};

}  // namespace

// Each call builds a new object, which the caller owns.
std::unique_ptr<I2cChip> CreateChip(const std::string& model) {
  for (const auto& c : kChips) {
    if (model == c.name) return c.make();
  }
  return nullptr;
}

std::string ChipModelNames() {
  std::string names;
  for (const auto& c : kChips) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

}  // namespace bb::sim
