// Simulated I2C chips. A chip is a bank of 256 registers kept in a register
// file of the board root (<root>/sim/i2c/i2c-<bus>/<aa>.reg), so the board's
// programs and its harness see the same bytes; a chip model is one small
// class that says which registers can be read and written and computes the
// registers that depend on the board's inputs when they are read.
//
// The simulated back end of the seam answers each I2C_RDWR transfer by
// loading the bank, handing the messages to the chip's model (named in
// <aa>.model, "regfile" when there is none) and saving the bank.
#pragma once
#include <linux/i2c.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace bb::sim {

struct ChipContext {
  std::string root;  // the board root
  int bus = 0;
  int address = 0;
};

class I2cChip {
 public:
  virtual ~I2cChip() = default;

  // Answers one transfer (all messages addressed to this chip). The common
  // register protocol: a write's first byte sets the register pointer and
  // its other bytes are written from there on; a read reads from the
  // pointer on; the pointer moves one on per byte and wraps at 256. Chips
  // without a register byte start every message at register 0. Returns
  // false to refuse the transfer (no acknowledge).
  virtual bool Transfer(uint8_t* bank, struct i2c_msg* msgs, int count, const ChipContext& ctx);

 protected:
  I2cChip() { readable_.set(); writable_.set(); }

  // Called before count registers from reg on are read, so a model can
  // fill the registers that follow the board's inputs.
  virtual void BeforeRead(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) {}
  // Called after count registers from reg on were written.
  virtual void AfterWrite(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) {}

  // Registers outside readable_ read as 0; writes outside writable_ are
  // dropped.
  std::bitset<256> readable_;
  std::bitset<256> writable_;
  bool registerByte_ = true;
};

// The model of that name, or null for an unknown name.
std::unique_ptr<I2cChip> CreateChip(const std::string& model);
// The names CreateChip knows, for messages.
std::string ChipModelNames();

}  // namespace bb::sim
