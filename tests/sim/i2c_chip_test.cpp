// The register protocol that every simulated chip model builds on.
#include <gtest/gtest.h>

#include <vector>

#include "chips/i2c_chip.h"

namespace {

using bb::sim::ChipContext;
using bb::sim::I2cChip;

// A chip whose data register follows an input, with a read-only id and a
// reset command, as an accelerometer model would have.
class InputChip : public I2cChip {
 public:
  // The id at 0x00 still reads and 0x7f still takes writes, since each mask clears one register
  // for one direction.
  InputChip() {
    writable_.reset(0x00);  // the id
    readable_.reset(0x7f);  // a register that reads as 0
  }
  uint8_t input = 0;
  int resets = 0;

 protected:
  // The input is copied in only when the span from reg to reg + count - 1 holds 0x02. A read of 3
  // from 0x00 passes, as 0 <= 2 < 3. The sum is an int, so it does not wrap at 256.
  void BeforeRead(uint8_t* bank, uint8_t reg, int count, const ChipContext&) override {
    if (reg <= 0x02 && 0x02 < reg + count) bank[0x02] = input;
  }
  void AfterWrite(uint8_t* bank, uint8_t reg, int count, const ChipContext&) override {
    // The bank may keep 0xB6 after a reset, so the range test stops a later write elsewhere from
    // counting again.
    if (reg <= 0x14 && 0x14 < reg + count && bank[0x14] == 0xB6) ++resets;
  }
};

class NoRegisterByteChip : public I2cChip {
 public:
  NoRegisterByteChip() { registerByte_ = false; }
};

struct Transfer {
  std::vector<std::vector<uint8_t>> bufs;
  std::vector<i2c_msg> msgs;
  Transfer& Write(std::vector<uint8_t> b) { return Add(std::move(b), 0); }
  // The 0xEE fill differs from the values expected later, so a byte the chip never filled shows
  // up.
  Transfer& Read(int n) { return Add(std::vector<uint8_t>(n, 0xEE), I2C_M_RD); }
  Transfer& Add(std::vector<uint8_t> b, __u16 flags) {
    bufs.push_back(std::move(b));
    msgs.push_back({0x18, flags, static_cast<__u16>(bufs.back().size()), nullptr});
    return *this;
  }
  bool On(I2cChip& chip, uint8_t* bank) {
    // bufs and msgs run in step, and the pointers are set only here, once no more buffers will be
    // added.
    for (size_t i = 0; i < msgs.size(); ++i) msgs[i].buf = bufs[i].data();
    return chip.Transfer(bank, msgs.data(), static_cast<int>(msgs.size()), ChipContext{});
  }
};

TEST(I2cChip, RegistersFollowThePointer) {
  uint8_t bank[256] = {0xFA};
  InputChip chip;
  chip.input = 0x40;
  Transfer t;
  t.Write({0x00}).Read(3);
  ASSERT_TRUE(t.On(chip, bank));
  EXPECT_EQ(t.bufs[1], (std::vector<uint8_t>{0xFA, 0x00, 0x40}));

  Transfer w;
  // 0x00 sets the pointer, 0x11 is dropped at the id, and the pointer still moves on, so 0x22
  // lands in 0x01.
  w.Write({0x00, 0x11, 0x22});  // the id is read-only, 0x01 is not
  ASSERT_TRUE(w.On(chip, bank));
  EXPECT_EQ(bank[0], 0xFA);
  EXPECT_EQ(bank[1], 0x22);

  Transfer wrap;
  bank[0x7f] = 9;
  // 1 and 2 go to 0xFE and 0xFF, and 3 wraps to 0x00. The read then covers 0x7e and 0x7f, where
  // the stored 9 must not show.
  wrap.Write({0xFE, 1, 2, 3}).Write({0x7e}).Read(2);
  ASSERT_TRUE(wrap.On(chip, bank));
  EXPECT_EQ(bank[0xFE], 1);
  EXPECT_EQ(bank[0xFF], 2);
  EXPECT_EQ(bank[0x00], 0xFA) << "wrapped onto the read-only id";
  EXPECT_EQ(wrap.bufs[2][1], 0) << "an unreadable register reads 0";

  Transfer reset;
  reset.Write({0x14, 0xB6});
  ASSERT_TRUE(reset.On(chip, bank));
  EXPECT_EQ(chip.resets, 1);
}

TEST(I2cChip, AChipWithoutARegisterByteStartsEveryMessageAtZero) {
  uint8_t bank[256] = {};
  NoRegisterByteChip chip;
  Transfer w;
  w.Write({0x40, 0x41});
  ASSERT_TRUE(w.On(chip, bank));
  EXPECT_EQ(bank[0], 0x40);
  EXPECT_EQ(bank[1], 0x41);
  Transfer r;
  // No pointer is written first: the read starts at 0 although the write before it ended at 2.
  r.Read(2);
  ASSERT_TRUE(r.On(chip, bank));
  EXPECT_EQ(r.bufs[0], (std::vector<uint8_t>{0x40, 0x41}));
  EXPECT_NE(bb::sim::CreateChip("regfile"), nullptr);
  EXPECT_EQ(bb::sim::CreateChip("nothing"), nullptr);
}

}  // namespace
