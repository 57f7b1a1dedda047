// The real-time clock driver against the board's clock chips: detection,
// the start-up check (year window, power-loss flag, 12-hour mode), setting
// the board's clock and the chip, the daily drift step, bad and failing
// reads, and the DS1337 and EM3027 routines.
#include "drivers/rtc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "chips/rtc_chip.h"
#include "drivers/i2c.h"
#include "sim/chip_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer.h"

// The test's way to the channel the DS1337 and EM3027 routines use.
struct CRtcTesting {
  // Puts a channel to the given address on bus 2 in place of whatever m_i2c held. The swap is made
  // under m_chipLock, so code that takes the same lock cannot use the channel while it is being
  // replaced.
  static void OpenChannel(CRtc& rtc, unsigned int address) {
    std::lock_guard<std::recursive_mutex> lock(rtc.m_chipLock);
    rtc.m_i2c = std::make_unique<CI2C>("/dev/i2c-2", address);
  }
};

namespace {

using bb::sim::TempBoard;

// Takes the month as written in a date: At(2024, 5, 6) fills tm_year 124 and tm_mon 4. timegm
// reads the fields as UTC, so the result does not depend on TZ.
int64_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<int64_t>(timegm(&t));
}

// The inverse of At. gmtime_r derives the weekday too, so the driver is handed a fully filled
// struct.
struct tm Tm(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm out;
  gmtime_r(&t, &out);
  return out;
}

// Tests that need a certain chip state set it up before Make(), because detection and the start-up
// check are already over when the constructor returns. The driver is a local of each test and so
// goes away before the board and the log capture do.
class Rtc : public ::testing::Test {
 protected:
  // Several tests turn the driver's struct tm back into seconds with timegm, which fits only if
  // local time is UTC.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  std::unique_ptr<CRtc> Make() { return std::make_unique<CRtc>(10, "RTC Driver"); }
  int64_t BoardClock() { return static_cast<int64_t>(Clock_GetSystemTime()); }
  int64_t Chip() { return bb::sim::RtcTime(board_.board()); }
  // The journal lines that write the time registers at 0x32 on bus 2. Writes to the status address
  // 0x30, such as a mode switch, are left out, so an empty result means only that the time was not
  // written.
  std::vector<std::string> TimeWrites() {
    std::vector<std::string> out;
    for (const auto& l : board_->Journal("i2c")) {
      // rfind with position 0 matches only at the start of the line.
      if (l.rfind("2 0x32 w", 0) == 0) out.push_back(l);
    }
    return out;
  }

  TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(Rtc, StartSetsTheBoardClockFromAGoodChipWithoutWritingIt) {
  ASSERT_EQ(bb::sim::SetRtcTime(board_.board(), At(2024, 5, 6, 12, 34, 56)), 0);
  auto rtc = Make();
  EXPECT_EQ(rtc->ExtRTCIsExist(), 4);
  EXPECT_EQ(rtc->CheckRTCReset(), 0);
  // Both clocks keep running during the test, so times are compared with a few seconds of slack.
  EXPECT_NEAR(BoardClock(), At(2024, 5, 6, 12, 34, 56), 2);
  EXPECT_TRUE(log_.Has("[RTC Driver] RTC Driver, ID:10, Dbg:0\n"));
  EXPECT_TRUE(log_.Has("S35390A is detected(Auto).\n"));
  EXPECT_TRUE(log_.Has("S35390A status1:40, status2:0, year:2024\n"));
  EXPECT_TRUE(TimeWrites().empty());
  // The host's clock is another thing: the board's is offset from it.
  EXPECT_GT(std::llabs(board_->ClockOffsetUs()), 365LL * 86400 * 1000000);

  struct tm t;
  EXPECT_EQ(rtc->GetRTCTime(&t), 1);
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 4);
  EXPECT_EQ(t.tm_mday, 6);
  EXPECT_EQ(t.tm_hour, 12);
  EXPECT_EQ(t.tm_wday, 1) << "a Monday";
}

TEST_F(Rtc, WithoutAChipTheBoardClockRunsAlone) {
  ASSERT_EQ(bb::sim::FitRtc(board_.board(), "none", 0), 0);
  auto rtc = Make();
  EXPECT_EQ(rtc->ExtRTCIsExist(), 0);
  EXPECT_TRUE(log_.Has("[Error] S35390A is not mounted. use internal rtc.\n"));
  EXPECT_EQ(board_->ClockOffsetUs(), 0) << "the clock was not set";
  struct tm t;
  // A known fill pattern: a tm_year still reading 0x5A5A5A5A shows that the failed read left the
  // caller's field alone.
  std::memset(&t, 0x5A, sizeof t);
  EXPECT_EQ(rtc->GetRTCTime(&t), 0);
  EXPECT_EQ(t.tm_year, 0x5A5A5A5A) << "untouched";
  EXPECT_TRUE(log_.Has("GetRTCTime - ERR >> EXTERNAL RTC READ FAILED!!!\n"));
  // Unlike GetRTCTime, GetTime succeeds with no chip, giving the board clock's time.
  EXPECT_EQ(rtc->GetTime(&t), 1);
  EXPECT_NEAR(static_cast<int64_t>(timegm(&t)), BoardClock(), 2);

  // Setting the time with the chip asked for moves only the board clock.
  struct tm set = Tm(At(2025, 2, 3, 4, 5, 6));
  EXPECT_EQ(rtc->SetSystemRtcTime(&set, 1), 1);
  EXPECT_NEAR(BoardClock(), At(2025, 2, 3, 4, 5, 6), 2);
  // The journal is checked whole, so this covers the start as well as the set.
  EXPECT_TRUE(board_->Journal("i2c").empty());
}

TEST_F(Rtc, TheStartCheckResetsAChipThatLostItsTime) {
  struct Case {
    uint8_t status1;
    int64_t chipTime;
    bool reset;
  };
  // The year window is open at the top but starts at 2020: the last minute of 2019 is refused, the
  // first seconds of 2020 are kept. Status 0x40 is 24-hour mode alone; 0x41 adds the power-on flag
  // in bit 0, which forces a reset even though 2025 is a good year.
  const Case cases[] = {
      {0x40, At(2019, 12, 31, 23, 59, 0), true},  {0x40, At(2020, 1, 1, 0, 0, 5), false},
      {0x40, At(2030, 12, 31, 23, 0, 0), false}, {0x40, At(2031, 1, 1, 0, 0, 0), false},
      {0x40, At(2099, 12, 31, 23, 0, 0), false},  // the last year two BCD digits hold
      {0x41, At(2025, 6, 1, 8, 0, 0), true},  // the power-on flag, whatever the year
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chipTime);
    ASSERT_EQ(bb::sim::FitRtc(board_.board(), "s35390a", c.chipTime), 0);
    // Status and time answer at different addresses, 0x30 and 0x32, so the status can be set
    // without touching the chip's time.
    ASSERT_EQ(board_->SetI2cRegisters(2, 0x30, 0, {c.status1}), 0);
    log_.Clear();
    auto rtc = Make();
    EXPECT_EQ(rtc->CheckRTCReset(), c.reset ? 1 : 0);
    EXPECT_EQ(rtc->ExtRTCIsExist(), 4);
    // A reset moves both clocks to the start of 2020; otherwise the chip's own time stands and the
    // board clock follows it.
    int64_t expected = c.reset ? At(2020, 1, 1) : c.chipTime;
    EXPECT_NEAR(Chip(), expected, 2);
    EXPECT_NEAR(BoardClock(), expected, 2);
    EXPECT_EQ(log_.Has(" S35390A Reset. Init 2020/01/01 - 00:00:00\n"), c.reset);
    // The reset report stays set until it is cleared here; reading it does not clear it.
    rtc->ClearRTCReset();
    EXPECT_EQ(rtc->CheckRTCReset(), 0);
  }
}

TEST_F(Rtc, AfterLosingItsSupplyTheChipIsResetAndSwitchedTo24Hours) {
  ASSERT_EQ(bb::sim::LoseRtcPower(board_.board()), 0);
  ASSERT_EQ(board_->I2cRegisters(2, 0x30, 0, 1), std::vector<uint8_t>{0x01});
  auto rtc = Make();
  // The mode bit is added while the power-on flag is still set, 0x01 | 0x40 = 0x41. The flag goes
  // only with the reset, which leaves 0x40.
  EXPECT_TRUE(log_.Has("S35390A 24 hour mode set:41\n"));
  EXPECT_EQ(rtc->CheckRTCReset(), 1);
  EXPECT_EQ(board_->I2cRegisters(2, 0x30, 0, 1), std::vector<uint8_t>{0x40}) << "flag cleared, 24-hour mode";
  EXPECT_NEAR(Chip(), At(2020, 1, 1), 2);
  EXPECT_NEAR(BoardClock(), At(2020, 1, 1), 2);

  // The next start finds the chip good.
  log_.Clear();
  // The new driver is built before the assignment destroys the old one, so both exist for a
  // moment.
  rtc = Make();
  EXPECT_EQ(rtc->CheckRTCReset(), 0);
  EXPECT_FALSE(log_.Has("Reset. Init"));
}

TEST_F(Rtc, A12HourChipIsSwitchedTo24HoursBeforeItsTimeIsTaken) {
  ASSERT_EQ(bb::sim::SetRtcTime(board_.board(), At(2024, 3, 3, 15, 30, 0)), 0);
  // Clears the 24-hour bit without setting the power-on flag, so the switch of mode is tested
  // apart from a reset.
  ASSERT_EQ(board_->SetI2cRegisters(2, 0x30, 0, {0x00}), 0);
  auto rtc = Make();
  EXPECT_TRUE(log_.Has("S35390A 24 hour mode set:40\n"));
  EXPECT_EQ(rtc->CheckRTCReset(), 0);
  EXPECT_NEAR(BoardClock(), At(2024, 3, 3, 15, 30, 0), 2) << "15:30, not 03:30";
}

TEST_F(Rtc, SettingTheTimeMovesTheBoardClockAndTheChipOnlyWhenAsked) {
  ASSERT_EQ(bb::sim::SetRtcTime(board_.board(), At(2024, 1, 1)), 0);
  auto rtc = Make();
  struct tm t = Tm(At(2026, 7, 8, 9, 10, 11));
  EXPECT_EQ(rtc->SetSystemRtcTime(&t, 0), 1);
  EXPECT_NEAR(BoardClock(), At(2026, 7, 8, 9, 10, 11), 2);
  EXPECT_NEAR(Chip(), At(2024, 1, 1), 5) << "the chip keeps its time";
  EXPECT_TRUE(TimeWrites().empty());

  // In BCD the year is 0x27, 0010 0111, which reversed is 1110 0100 or e4. Likewise month 0x12
  // becomes 48 and second 0x30 becomes 0c, while day 0x24 and hour 0x18 read the same both ways.
  t = Tm(At(2027, 12, 24, 18, 0, 30));
  EXPECT_EQ(rtc->SetTime(&t, 1), 1);
  EXPECT_NEAR(BoardClock(), At(2027, 12, 24, 18, 0, 30), 2);
  EXPECT_NEAR(Chip(), At(2027, 12, 24, 18, 0, 30), 2);
  // Year 27, month 12, day 24, weekday 6 (a Friday, + 1), 18:00:30, each
  // byte least significant bit first.
  EXPECT_EQ(TimeWrites(), std::vector<std::string>{"2 0x32 w e4 48 24 60 18 00 0c"});
  // After the dash the log shows weekday, hour and minute as sent; the seconds byte is not
  // printed.
  EXPECT_TRUE(log_.Has("S35390A Write(0) Time:e4/48/24 - 60:18:0\n"));
}

TEST_F(Rtc, EverySixthAdjustmentAddsOneSecondToTheClockAndTheChip) {
  ASSERT_EQ(bb::sim::SetRtcTime(board_.board(), At(2024, 8, 1, 6, 0, 0)), 0);
  auto rtc = Make();
  int64_t offset = board_->ClockOffsetUs();
  // A reset of the count on the way: three calls, a clear, then six.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rtc->SystemTimeUpdate(), 1);
  // Had the clear kept the count at three, the third call of the next loop would be the sixth and
  // add its second too early.
  rtc->ClearRTCReset();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rtc->SystemTimeUpdate(), 1);
  EXPECT_EQ(board_->ClockOffsetUs(), offset);
  EXPECT_FALSE(log_.Has("Add 1Day Adjust."));
  EXPECT_TRUE(TimeWrites().empty());

  EXPECT_EQ(rtc->SystemTimeUpdate(), 1);
  EXPECT_TRUE(log_.Has("Add 1Day Adjust."));
  // The offset from the host's clock does not grow as time passes, so the added second can be
  // checked to within 50 ms.
  EXPECT_NEAR(static_cast<double>(board_->ClockOffsetUs() - offset), 1e6, 5e4) << "exactly one second";
  EXPECT_EQ(TimeWrites().size(), 1u);
  EXPECT_NEAR(Chip(), BoardClock(), 1);
  // The number in brackets is the count: 5 calls since the clear when the sixth begins, 0 once the
  // second has been added.
  EXPECT_TRUE(log_.Has("Now System Time(5) - "));
  EXPECT_TRUE(log_.Has("Update System Time(0) - "));
  // The count starts again.
  for (int i = 0; i < 5; ++i) rtc->SystemTimeUpdate();
  // Five calls are one short of the next step. The log is not cleared in this test, so the one
  // match is the earlier step.
  EXPECT_EQ(log_.Count("Add 1Day Adjust."), 1u);
}

TEST_F(Rtc, GarbageTimeBytesResetTheChip) {
  // Time registers that hold 0xFF everywhere (read as the year 2165).
  ASSERT_EQ(board_->RemoveI2cChip(2, 0x32), 0);
  // Only the time address is replaced. The status at 0x30 still reads a good 0x40, so the year
  // alone must cause the reset.
  ASSERT_EQ(board_->AddI2cChip(2, 0x32, "regfile", std::vector<uint8_t>(7, 0xFF)), 0);
  auto rtc = Make();
  // Reversing the bits of 0xFF changes nothing, and as BCD it gives 15 * 10 + 15 = 165, hence 2000
  // + 165.
  EXPECT_TRUE(log_.Has("S35390A status1:40, status2:0, year:2165\n"));
  EXPECT_EQ(rtc->CheckRTCReset(), 1);
  EXPECT_EQ(rtc->ExtRTCIsExist(), 4);
  // 2020-01-01 00:00:00, a Wednesday: written by the check and by the reset.
  EXPECT_EQ(TimeWrites(), std::vector<std::string>(2, "2 0x32 w 04 80 80 20 00 00 00"));
}

TEST_F(Rtc, AChipWhoseTimeCannotBeReadLeavesTheBoardClockAlone) {
  // The status address still answers; a failed read of the time is enough for the driver to count
  // the chip as absent.
  ASSERT_EQ(board_->RemoveI2cChip(2, 0x32), 0);
  auto rtc = Make();
  EXPECT_TRUE(log_.Has("[Error] S35390A read fail.\n"));
  EXPECT_EQ(rtc->ExtRTCIsExist(), 0);
  EXPECT_EQ(board_->ClockOffsetUs(), 0);
  struct tm t;
  EXPECT_EQ(rtc->GetRTCTime(&t), 0);
  EXPECT_EQ(rtc->GetTime(&t), 1);
  EXPECT_TRUE(log_.Has("Update System Time(0) - "));
}

TEST_F(Rtc, BcdAndBitOrderConversions) {
  struct Case {
    unsigned char bin, bcd;
  };
  // Tens go to the high four bits and units to the low four: 59 is 5 * 16 + 9 = 0x59. 99 is the
  // largest value two digits hold.
  for (const auto& c : {Case{0, 0x00}, Case{9, 0x09}, Case{10, 0x10}, Case{31, 0x31}, Case{59, 0x59}, Case{99, 0x99}}) {
    EXPECT_EQ(CRtc::bin2bcd(c.bin), c.bcd) << int(c.bin);
    EXPECT_EQ(CRtc::bcd2bin(c.bcd), c.bin) << int(c.bin);
  }
  struct Swap {
    unsigned char in, out;
  };
  // 0x12 is 0001 0010 and reversed 0100 1000, or 0x48. 0xA5 reads the same both ways.
  for (const auto& s : {Swap{0x01, 0x80}, Swap{0x12, 0x48}, Swap{0xF0, 0x0F}, Swap{0xA5, 0xA5}, Swap{0x00, 0x00}}) {
    EXPECT_EQ(CRtc::bitswap(s.in), s.out) << int(s.in);
    // Swapping twice gives the input back, so one routine serves for both writing and reading the
    // chip.
    EXPECT_EQ(CRtc::bitswap(CRtc::bitswap(s.in)), s.in);
  }
}

TEST_F(Rtc, Ds1337RoutinesOnAnOpenChannel) {
  ASSERT_EQ(bb::sim::FitRtc(board_.board(), "ds1337", At(2019, 5, 5)), 0);
  auto rtc = Make();  // detection finds no S-35390A
  ASSERT_EQ(rtc->ExtRTCIsExist(), 0);
  struct tm t;
  // Without a channel the read reports -1 while the mount check reports 0, so callers cannot test
  // both results alike.
  EXPECT_EQ(rtc->DS1337Read(&t), -1) << "no channel yet";
  EXPECT_EQ(rtc->DS1337IsMount(), 0);

  CRtcTesting::OpenChannel(*rtc, bb::sim::kDs1337Address);
  EXPECT_EQ(rtc->DS1337IsMount(), 1);
  rtc->DS1337Init();  // year 19: reset
  // The code names the kind of chip: 2 here, 4 for the S-35390A. It is set by DS1337Init, not by
  // opening the channel.
  EXPECT_EQ(rtc->ExtRTCIsExist(), 2);
  EXPECT_EQ(rtc->CheckRTCReset(), 1);
  EXPECT_TRUE(log_.Has("DS1337 status:0, year:19\n"));
  EXPECT_TRUE(log_.Has(" DS1337 Reset. Init 2020/01/01 - 00:00:00\n"));
  EXPECT_EQ(board_->I2cRegisters(2, 0x68, 0x0E, 2), (std::vector<uint8_t>{0x04, 0x00}));
  ASSERT_EQ(rtc->GetRTCTime(&t), 1);
  EXPECT_NEAR(static_cast<int64_t>(timegm(&t)), At(2020, 1, 1), 2);

  // Ten seconds before the end of a leap day, so a wrong leap year or a shifted date would show.
  t = Tm(At(2028, 2, 29, 23, 59, 50));
  rtc->SetSystemRtcTime(&t, 1);
  EXPECT_NEAR(Chip(), At(2028, 2, 29, 23, 59, 50), 2);

  // The oscillator-stop flag makes the next check reset the chip.
  ASSERT_EQ(bb::sim::LoseRtcPower(board_.board()), 0);
  // Returns 0 although it resets the chip; the reset shows in the cleared flag and the new time.
  EXPECT_EQ(rtc->DS1337Check(), 0);
  EXPECT_EQ(board_->I2cRegisters(2, 0x68, 0x0F, 1), std::vector<uint8_t>{0x00});
  EXPECT_NEAR(Chip(), At(2020, 1, 1), 2);
}

TEST_F(Rtc, Em3027RoutinesOnAnOpenChannel) {
  ASSERT_EQ(bb::sim::FitRtc(board_.board(), "em3027", At(2023, 4, 5, 6, 7, 8)), 0);
  // EM3027Init must put this register back to 0, which the log shows as a write to address 31 with
  // its verification.
  ASSERT_EQ(board_->SetI2cRegisters(2, 0x56, 0x31, {0x05}), 0);  // a wrong crystal offset
  auto rtc = Make();
  EXPECT_EQ(rtc->EM3027IsMount(), 0);
  EXPECT_EQ(rtc->EM3027Temperature(), 0);
  EXPECT_EQ(rtc->EM3027RamRead(0), 0u);

  CRtcTesting::OpenChannel(*rtc, bb::sim::kEm3027Address);
  EXPECT_EQ(rtc->EM3027IsMount(), 1);
  EXPECT_EQ(rtc->EM3027Init(), 1);
  EXPECT_EQ(rtc->EM3027IsReady(), 1);
  // The year 2023 is in the window, so correcting the crystal offset does not count as a reset and
  // the chip's time is kept.
  EXPECT_EQ(rtc->CheckRTCReset(), 0);
  EXPECT_TRUE(log_.Has("EM3027 Write addr:31, data:0, verify:0, EERefOn:99\n"));
  EXPECT_TRUE(log_.Has("EM3027 status:0, thermo:2, year:23, XtalOffset:0, Qcoef:d, TurnOver:15\n"));
  EXPECT_EQ(board_->I2cRegisters(2, 0x56, 0x00, 1), std::vector<uint8_t>{0x99});
  struct tm t;
  ASSERT_EQ(rtc->GetRTCTime(&t), 1);
  EXPECT_NEAR(static_cast<int64_t>(timegm(&t)), At(2023, 4, 5, 6, 7, 8), 2);
  EXPECT_EQ(rtc->EM3027Temperature(), 25);
  // The word is stored low byte first, from register 0x3A for argument 2.
  rtc->EM3027RamWrite(2, 0x12345678u);
  EXPECT_EQ(board_->I2cRegisters(2, 0x56, 0x3A, 4), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(rtc->EM3027RamRead(2), 0x12345678u);

  // Its power-on flag resets it.
  ASSERT_EQ(bb::sim::LoseRtcPower(board_.board()), 0);
  // As with DS1337Check, 0 does not mean that nothing was reset; the chip's time tells.
  EXPECT_EQ(rtc->EM3027Check(), 0);
  EXPECT_NEAR(Chip(), At(2020, 1, 1), 2);
}

}  // namespace
