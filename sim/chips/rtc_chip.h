// The battery-backed clocks the board can be fitted with, on I2C bus 2.
// Each keeps its time as an offset from the machine's own clock, so it
// ticks with it: a read computes the time registers, a write of them
// rebases the offset. The offset lives in <root>/sim/i2c/i2c-<bus>/<aa>.clock
// beside the register files (aa: the address of the time registers), so
// every program of the board and its harness see one chip. A clock without
// that file runs at the machine's time.
//
// The chips' time is a calendar date and time without a zone; here it is
// kept as seconds since 1970-01-01 00:00:00 of that calendar.
//
// - S-35390A ("s35390a"): three addresses, no register byte. 0x30 status 1
//   (0x01 power-on flag and 0x02 low-battery flag, both read-only; 0x40
//   24-hour mode), 0x31 status 2, 0x32 seven time bytes (year, month, day,
//   weekday, hour, minute, second; BCD, least significant bit first; the
//   hour carries a PM flag in 0x40 and counts 0-11 in 12-hour mode).
//   Writing status 1 with 0x01 set resets the chip: both flags clear and
//   the time goes to 2000-01-01 00:00:00.
// - DS1337 ("ds1337"): registers 0x00-0x06 second, minute, hour, weekday,
//   date, month, year; 0x0F status with the oscillator-stop flag in 0x80.
// - EM3027 ("em3027"): 0x08-0x0E second, minute, hour, date, weekday,
//   month, year; 0x03 status (0x20 power-on, 0x10 self-recovery reset);
//   0x20 temperature (+60); 0x30-0x33 EEPROM settings; RAM from 0x38.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bb::sim {

constexpr int kRtcBus = 2;
constexpr int kS35390aStatus1 = 0x30;
constexpr int kS35390aStatus2 = 0x31;
constexpr int kS35390aTime = 0x32;
constexpr int kDs1337Address = 0x68;
constexpr int kEm3027Address = 0x56;

// 2000-01-01 00:00:00, where a chip starts after losing its supply.
constexpr int64_t kRtcPowerOnTime = 946684800;

// The machine's real-time clock in microseconds since the epoch.
int64_t HostRealtimeUs();

struct RtcChipSpec {
  const char* model;
  std::vector<int> addresses;  // every address the chip answers on
  int timeAddress;             // the one with the time registers
  // Losing the supply: register flagRegister at flagAddress becomes
  // (value & lostKeep) | lostSet.
  int flagAddress;
  uint8_t flagRegister;
  uint8_t lostKeep;
  uint8_t lostSet;
  int firstWeekday;            // the weekday register's value for Sunday (1: weekday + 1)
};
const RtcChipSpec* FindRtcChip(const std::string& model);
const std::vector<RtcChipSpec>& RtcChips();
// The registers a fresh chip of that model holds at one of its addresses
// (24-hour mode, flags clear, the EM3027's EEPROM settings).
std::vector<uint8_t> RtcDefaultRegisters(const std::string& model, int address);

// The time of the chip whose time registers sit at bus/address, in seconds
// of its calendar.
int64_t ChipClockNow(const std::string& root, int bus, int address);
// Sets it; the weekday register counts on from the calendar's weekday of
// that date. Returns 0 or -1 (errno set).
int SetChipClock(const std::string& root, int bus, int address, int64_t seconds,
                 int firstWeekday);

}  // namespace bb::sim
