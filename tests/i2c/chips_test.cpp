// The board's accelerometer and clock chip models on the wire, and the
// boardsim commands that set them.
#include <gtest/gtest.h>
#include <linux/i2c.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "board/board.h"
#include "chips/accel_input.h"
#include "chips/rtc_chip.h"
#include "sim/chip_board.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

using bb::sim::TempBoard;

// Checks the modelled chips by the raw bytes they put on the bus. The tests set a state in
// physical units through bb::sim, then read it back with ReadRegs, which sends a register number
// and reads in one transfer, or with Read2, which sends no register number. Both return an empty
// vector when the transfer fails, so a missing chip differs from one that answers zeros. The last
// test runs the boardsim program on the same root and looks for its effects there.
std::vector<uint8_t> ReadRegs(int bus, int addr, uint8_t reg, int n) {
  // The 0xEE fill makes bytes that a model left unwritten stand out from real zeros.
  std::vector<uint8_t> out(static_cast<size_t>(n), 0xEE);
  struct i2c_msg m[2] = {{static_cast<__u16>(addr), 0, 1, &reg},
                         {static_cast<__u16>(addr), I2C_M_RD, static_cast<__u16>(n), out.data()}};
  if (bb::board::I2cTransfer(bus, m, 2) != 2) out.clear();
  return out;
}

// For the clock chip, where the bus address itself selects what is read: 0x30 gives status 1 and
// 0x32 the time.
std::vector<uint8_t> Read2(int bus, int addr, int n) {
  std::vector<uint8_t> out(static_cast<size_t>(n), 0xEE);
  struct i2c_msg m = {static_cast<__u16>(addr), I2C_M_RD, static_cast<__u16>(n), out.data()};
  if (bb::board::I2cTransfer(bus, &m, 1) != 1) out.clear();
  return out;
}

// For the accelerometers the first byte is the register number; for the clock chip it is already
// data. Returns 1 when the message went through. The bytes come by value because i2c_msg needs a
// writable buffer.
int WriteRegs(int bus, int addr, std::vector<uint8_t> bytes) {
  struct i2c_msg m = {static_cast<__u16>(addr), 0, static_cast<__u16>(bytes.size()), bytes.data()};
  return bb::board::I2cTransfer(bus, &m, 1);
}

// The three axes differ in size and one is negative, so a swapped axis or a lost sign changes the
// bytes.
TEST(AccelModels, DataRegistersCarryTheBoardsAxesInTheChipsEncoding) {
  TempBoard board;
  // x 0.5 g, y -0.25 g, z 1 g: 128, -64 and 256 counts.
  ASSERT_EQ(bb::sim::SetAccel(board.board(), 0.5, -0.25, 1.0), 0);
  struct Case {
    const char* model;
    int address;
    uint8_t reg;
    std::vector<uint8_t> bytes;  // X low, X high, Y low, Y high, Z low, Z high
  };
  // The y axis, -64 counts, is 0x3C0 in ten bits; shifted left by six it is 0xF000, sent as 00 F0.
  // The adxl345 sends the same value sign-extended, 0xFFC0, as C0 FF.
  const Case cases[] = {
      // Chip X = y, Y = z, Z = x; ten bits as high byte and the top two
      // bits of the low byte.
      {"bma253", 0x18, 0x02, {0x00, 0xF0, 0x00, 0x40, 0x00, 0x20}},
      // Chip X = z, Y = y, Z = x.
      {"da280", 0x26, 0x02, {0x00, 0x40, 0x00, 0xF0, 0x00, 0x20}},
      // Low byte, then the high bits sign-extended.
      {"adxl345", 0x53, 0x32, {0xC0, 0xFF, 0x00, 0x01, 0x80, 0x00}},
  };
  for (const auto& c : cases) {
    // The axes were set once before the loop, so they must outlive each change of chip.
    ASSERT_EQ(bb::sim::FitAccelerometer(board.board(), c.model), 0);
    EXPECT_EQ(ReadRegs(3, c.address, c.reg, 6), c.bytes) << c.model;
  }
}

TEST(AccelModels, IdIsReadOnlyAndASoftResetKeepsIt) {
  TempBoard board;  // a BMA253 at 0x18
  // The write is acknowledged like any other; only the read afterwards shows that the id did not
  // change.
  ASSERT_EQ(WriteRegs(3, 0x18, {0x00, 0x12}), 1);
  EXPECT_EQ(ReadRegs(3, 0x18, 0x00, 1), std::vector<uint8_t>{0xFA});
  // One write fills consecutive registers: 0x03 goes to 0x0F and 0x0A to 0x10.
  ASSERT_EQ(WriteRegs(3, 0x18, {0x0F, 0x03, 0x0A}), 1);
  EXPECT_EQ(ReadRegs(3, 0x18, 0x0F, 2), (std::vector<uint8_t>{0x03, 0x0A}));
  // Writing 0xB6 to register 0x14 is the soft reset, which puts the two registers set above back
  // to 0.
  ASSERT_EQ(WriteRegs(3, 0x18, {0x14, 0xB6}), 1);
  EXPECT_EQ(ReadRegs(3, 0x18, 0x0F, 2), (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(ReadRegs(3, 0x18, 0x00, 1), std::vector<uint8_t>{0xFA});
  // Nothing answers where no chip sits.
  EXPECT_TRUE(ReadRegs(3, 0x26, 0x01, 1).empty());
}

TEST(AccelModels, AShakeSwingsBothWaysAndEnds) {
  bb::sim::AccelInput in;
  in.shakeAxis = 1;
  in.shakeG = 1.5;
  in.shakeStartUs = 1000000;
  in.shakeDurationUs = 200000;
  struct Case {
    int64_t at;
    double y;
  };
  // The sign flips every 50 ms: 50000 us after the start is the second half-swing, so -1.5. The
  // start counts as part of the shake, and the end, 1000000 + 200000, does not.
  const Case cases[] = {{999999, 0.0}, {1000000, 1.5}, {1049999, 1.5}, {1050000, -1.5}, {1100000, 1.5},
                        {1199999, -1.5}, {1200000, 0.0}};
  for (const auto& c : cases) {
    double g[3];
    bb::sim::AccelAt(in, c.at, g);
    EXPECT_DOUBLE_EQ(g[1], c.y) << c.at;
    // The axes that are not shaken keep their rest value, 1 g on z.
    EXPECT_DOUBLE_EQ(g[2], 1.0);
  }
}

TEST(RtcModels, TheS35390aSendsItsTimeLeastSignificantBitFirst) {
  TempBoard board;
  struct tm t;
  std::memset(&t, 0, sizeof t);
  // tm counts years from 1900 and months from 0, so this is March 2024.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 15;
  t.tm_min = 30;
  ASSERT_EQ(bb::sim::SetRtcTime(board.board(), static_cast<int64_t>(timegm(&t))), 0);
  auto bytes = Read2(2, 0x32, 7);
  // Read2 returns nothing on failure, and the iterators below need at least six bytes. The
  // seventh, the seconds, is not compared because the clock keeps running.
  ASSERT_EQ(bytes.size(), 7u);
  // 24 03 03 01(Sunday + 1) 55(15 with the PM flag) 30 00, bit-reversed.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
            (std::vector<uint8_t>{0x24, 0xC0, 0xC0, 0x80, 0xAA, 0x0C}));
  // In 12-hour mode: 3 with the PM flag.
  ASSERT_EQ(board->SetI2cRegisters(2, 0x30, 0, {0x00}), 0);
  // 3 pm is 0x03 plus the flag 0x40, so 0x43, which reversed is 0xC2.
  EXPECT_EQ(Read2(2, 0x32, 7)[4], 0xC2);

  // A reset through status 1 clears the flags and the time.
  ASSERT_EQ(bb::sim::LoseRtcPower(board.board()), 0);
  EXPECT_EQ(Read2(2, 0x30, 1), std::vector<uint8_t>{0x01});
  // The written 0x41 is read back as 0x40: the low bit triggers the reset and does not stay set,
  // while the other is kept.
  ASSERT_EQ(WriteRegs(2, 0x30, {0x41}), 1);
  EXPECT_EQ(Read2(2, 0x30, 1), std::vector<uint8_t>{0x40});
  // The clock runs on after the reset, hence the margin of two seconds.
  EXPECT_NEAR(bb::sim::RtcTime(board.board()), bb::sim::kRtcPowerOnTime, 2);
}

TEST(Boardsim, ShakesFitsChipsAndSetsTheClock) {
  TempBoard board(bb::sim::BoardOptions{}, false);
  const std::string bs = bbtest::Program("boardsim");
  auto run = [&](std::vector<std::string> args) {
    // Every run is a process of its own, so the root must be passed each time for the commands to
    // reach this board.
    args.insert(args.begin(), {bs, "--root", board.root()});
    return bbtest::Run(args, {{"BB_SIM_ROOT", ""}});
  };
  EXPECT_EQ(run({"accel", "fit", "adxl345"}).code(), 0);
  EXPECT_EQ(board->I2cRegisters(3, 0x53, 0, 1), std::vector<uint8_t>{0xE5});
  EXPECT_TRUE(board->I2cRegisters(3, 0x18, 0, 1).empty()) << "one accelerometer at a time";
  EXPECT_EQ(run({"accel", "0.5", "0", "1"}).code(), 0);
  EXPECT_EQ(run({"shake", "y", "2", "100"}).code(), 0);
  // Read back from the root, where the finished commands left it. The shake kept the rest position
  // set before it, and its 100 ms are stored as microseconds.
  bb::sim::AccelInput in = bb::sim::LoadAccelInput(board.root());
  EXPECT_DOUBLE_EQ(in.rest[0], 0.5);
  EXPECT_EQ(in.shakeAxis, 1);
  EXPECT_DOUBLE_EQ(in.shakeG, 2.0);
  EXPECT_EQ(in.shakeDurationUs, 100000);

  EXPECT_EQ(run({"rtc", "set", "2024-01-02", "03:04:05"}).code(), 0);
  auto show = run({"rtc", "show"});
  // The 26 characters end before the seconds, which may have moved on since the clock was set.
  EXPECT_EQ(show.out.substr(0, 26), "s35390a: 2024-01-02 03:04:") << show.out;
  EXPECT_EQ(run({"rtc", "lose"}).code(), 0);
  EXPECT_EQ(board->I2cRegisters(2, 0x30, 0, 1), std::vector<uint8_t>{0x01});
  // The last row of the table below relies on this: "rtc lose" succeeded above and fails with 1
  // once no chip is fitted.
  EXPECT_EQ(run({"rtc", "fit", "none"}).code(), 0);
  EXPECT_EQ(run({"rtc", "show"}).out, "no clock chip\n");

  struct Bad {
    std::vector<std::string> args;
    int code;
  };
  // Bad arguments to shake and accel give 2; an unknown chip or an unreadable date gives 1.
  const Bad bad[] = {{{"shake", "w", "1", "10"}, 2}, {{"shake", "x", "1", "0"}, 2}, {{"accel", "1", "2"}, 2},
                     {{"accel", "fit", "nope"}, 1},   {{"rtc", "set", "yesterday"}, 1}, {{"rtc", "fit", "x"}, 1},
                     {{"rtc", "lose"}, 1}};
  for (const auto& b : bad) EXPECT_EQ(run(b.args).code(), b.code) << b.args[0] << " " << b.args[1];
}

}  // namespace
