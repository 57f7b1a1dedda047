/*
 * Runs the common register protocol over a caller's 256-byte bank, with hooks before reads and
 * after writes.
 */
#include "chips/i2c_chip.h"

namespace bb::sim {

bool I2cChip::Transfer(uint8_t* bank, struct i2c_msg* msgs, int count, const ChipContext& ctx) {
  uint8_t pointer = 0;
  for (int i = 0; i < count; ++i) {
    struct i2c_msg& m = msgs[i];
    if (m.flags & I2C_M_RD) {
      if (!registerByte_) pointer = 0;
      BeforeRead(bank, pointer, m.len, ctx);
      for (int k = 0; k < m.len; ++k) {
        uint8_t r = static_cast<uint8_t>(pointer + k);
        m.buf[k] = readable_.test(r) ? bank[r] : 0;
      }
      pointer = static_cast<uint8_t>(pointer + m.len);
      continue;
    }
    int k = 0;
    if (registerByte_) {
      // Without a first byte there is no register to select, so the pointer stays.
      if (m.len == 0) continue;
      pointer = m.buf[0];
      k = 1;
    } else {
      pointer = 0;
    }
    uint8_t first = pointer;
    int written = 0;
    for (; k < m.len; ++k, ++written) {
      if (writable_.test(pointer)) bank[pointer] = m.buf[k];
      pointer = static_cast<uint8_t>(pointer + 1);
    }
    // A write of the register byte alone only moves the pointer. The count includes bytes that
    // writable_ dropped.
    if (written > 0) AfterWrite(bank, first, written, ctx);
  }
  return true;
}

}  // namespace bb::sim
