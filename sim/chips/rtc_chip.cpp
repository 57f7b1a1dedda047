// Clock chip models: the time registers are computed from the chip's
// offset to the machine's clock at every read and rebase it at every write.
#include "chips/rtc_chip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "chips/i2c_chip.h"

namespace bb::sim {

namespace {

enum Field { kSec, kMin, kHour, kWday, kDay, kMon, kYear };

// One chip's seven time registers.
struct ClockLayout {
  uint8_t first;     // first time register in the bank
  Field order[7];    // the field each of the seven registers holds
  bool lsbFirst;     // bytes travel least significant bit first
  bool pmFlag;       // the hour carries a PM flag in 0x40
  // The register value for Sunday; with 1, Thursday reads 5.
  int firstWeekday;
};

const ClockLayout kS35390aClock = {0x00, {kYear, kMon, kDay, kWday, kHour, kMin, kSec}, true, true, 1};
const ClockLayout kDs1337Clock = {0x00, {kSec, kMin, kHour, kWday, kDay, kMon, kYear}, false, false, 1};
// The day comes before the weekday here, the reverse of the DS1337.
const ClockLayout kEm3027Clock = {0x08, {kSec, kMin, kHour, kDay, kWday, kMon, kYear}, false, false, 1};

const std::vector<RtcChipSpec> kSpecs = {
    {"s35390a", {kS35390aTime, kS35390aStatus1, kS35390aStatus2}, kS35390aTime, kS35390aStatus1, 0x00, 0x00, 0x01,
     1},
    {"ds1337", {kDs1337Address}, kDs1337Address, kDs1337Address, 0x0F, 0xFF, 0x80, 1},
    {"em3027", {kEm3027Address}, kEm3027Address, kEm3027Address, 0x03, 0xFF, 0x20, 1},
};

// Tens go in the high nibble, so 59 becomes 0x59; hundreds are dropped.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Mirrors the bits, 0x40 to 0x02. It is its own inverse, so reading and writing share it.
uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) r = static_cast<uint8_t>(r | (0x80u >> i));
  }
  return r;
}

// Rounds down, also before 1970: second -1 belongs to day -1, where plain division would give day
// 0.
int64_t DayOf(int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; }

std::string ClockFile(const std::string& root, int bus, int address) {
  char name[64];
  std::snprintf(name, sizeof name, "/sim/i2c/i2c-%d/%02x.clock", bus, address);
  return root + name;
}

// The register file of another address of the same chip (the board's
// naming: <aa>.reg beside this file).
std::string RegFile(const std::string& root, int bus, int address) {
  char name[64];
  std::snprintf(name, sizeof name, "/sim/i2c/i2c-%d/%02x.reg", bus, address);
  return root + name;
}

// Keeping an offset lets the clock run with nothing to tick it: set to 1600 s when the host is at
// 1000 s, it stores 600000000. The weekday has its own anchor because a driver may write one that
// does not match the date.
struct ClockState {
  int64_t offsetUs = 0;     // chip seconds * 1e6 - host realtime
  int weekday = -1;         // weekday register at weekdayDay; -1: calendar
  int64_t weekdayDay = 0;
};

// With no readable file the chip runs at the host's time with the calendar's weekday.
ClockState LoadState(const std::string& root, int bus, int address) {
  ClockState s;
  int fd = ::open(ClockFile(root, bus, address).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return s;
  buf[n] = '\0';
  long long off = 0, day = 0;
  int wd = -1;
  // The offset alone is enough; the other fields then keep -1 and 0, which selects the calendar
  // weekday.
  if (std::sscanf(buf, "offset_us=%lld weekday=%d day=%lld", &off, &wd, &day) >= 1) {
    s.offsetUs = off;
    s.weekday = wd;
    s.weekdayDay = day;
  }
  return s;
}

int SaveState(const std::string& root, int bus, int address, const ClockState& s) {
  char text[128];
  int n = std::snprintf(text, sizeof text, "offset_us=%lld weekday=%d day=%lld\n", static_cast<long long>(s.offsetUs),
                        s.weekday, static_cast<long long>(s.weekdayDay));
  std::string path = ClockFile(root, bus, address);
  // Written aside and renamed, so a reader finds either the old state or the new one.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = ::write(fd, text, static_cast<size_t>(n)) == n;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

int64_t NowSeconds(const ClockState& s) {
  int64_t us = HostRealtimeUs() + s.offsetUs;
  // Rounds down for negative times as well: -1500000 us is second -2, not -1.
  return us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
}

// Without a stored weekday it follows the date. Otherwise it counts days from the anchor: 3 stored
// at day 100 with firstWeekday 1 gives (2 + 6) % 7 + 1 = 2 at day 106.
int WeekdayAt(const ClockState& s, int64_t seconds, int firstWeekday) {
  int64_t day = DayOf(seconds);
  if (s.weekday < 0) return static_cast<int>(((day + 4) % 7 + 7) % 7) + firstWeekday;  // 1970-01-01 was a Thursday
  int64_t w = (s.weekday - firstWeekday + (day - s.weekdayDay)) % 7;
  // The remainder is negative when the clock stands well before its anchor day.
  if (w < 0) w += 7;
  return static_cast<int>(w) + firstWeekday;
}

// The given second starts at the moment of this call, since the host's microseconds are taken off
// in full.
void SetFrom(ClockState* s, int64_t seconds, int weekday) {
  s->offsetUs = seconds * 1000000 - HostRealtimeUs();
  s->weekday = weekday;
  s->weekdayDay = DayOf(seconds);
}

class ClockChip : public I2cChip {
 public:
  explicit ClockChip(const ClockLayout& layout, bool registerByte) : layout_(layout) { registerByte_ = registerByte; }

  // The time registers are brought up to date first, so a write of some of
  // them keeps the others' current values.
  bool Transfer(uint8_t* bank, struct i2c_msg* msgs, int count, const ChipContext& ctx) override {
    if (HoldsTime(ctx)) BeforeRead(bank, layout_.first, 7, ctx);
    return I2cChip::Transfer(bank, msgs, count, ctx);
  }

 protected:
  // Whether this address holds the time registers.
  virtual bool HoldsTime(const ChipContext& ctx) { return true; }
  // Whether the chip counts hours 0-23 now (only the S-35390A has a
  // 12-hour mode).
  virtual bool Hours24(const ChipContext& ctx) { return true; }

  // Any overlap with the time registers refreshes all seven from one reading of the clock, so the
  // fields of one refresh agree with each other.
  void BeforeRead(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) override {
    if (!HoldsTime(ctx) || !(reg < layout_.first + 7 && layout_.first < reg + count)) return;
    ClockState s = LoadState(ctx.root, ctx.bus, ctx.address);
    int64_t now = NowSeconds(s);
    time_t t = static_cast<time_t>(now);
    struct tm tm;
    gmtime_r(&t, &tm);
    bool h24 = Hours24(ctx);
    for (int i = 0; i < 7; ++i) {
      uint8_t v = 0;
      switch (layout_.order[i]) {
        case kSec: v = Bcd(tm.tm_sec); break;
        case kMin: v = Bcd(tm.tm_min); break;
        case kHour:
          // In 12-hour mode noon and midnight are both hour 0 and only the PM flag tells them
          // apart. 13:00 gives 0x41, or 0x82 once reversed; in 24-hour mode it gives 0x53, as the
          // flag is set there too.
          v = Bcd(h24 ? tm.tm_hour : tm.tm_hour % 12);
          if (layout_.pmFlag && tm.tm_hour >= 12) v |= 0x40;
          break;
        case kWday: v = static_cast<uint8_t>(WeekdayAt(s, now, layout_.firstWeekday) & 7); break;
        case kDay: v = Bcd(tm.tm_mday); break;
        case kMon: v = Bcd(tm.tm_mon + 1); break;
        case kYear: v = Bcd(tm.tm_year % 100); break;
      }
      bank[layout_.first + i] = layout_.lsbFirst ? Reverse(v) : v;
    }
  }

  // Decodes all seven registers even if one was written; Transfer has just refreshed the others,
  // so a write of the minutes alone keeps the date and hour. The result becomes a new offset in
  // the clock file, and later reads are computed from that, not from these bytes.
  void AfterWrite(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) override {
    if (!HoldsTime(ctx) || !(reg < layout_.first + 7 && layout_.first < reg + count)) return;
    bool h24 = Hours24(ctx);
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    int weekday = 0;
    int year = 0;
    for (int i = 0; i < 7; ++i) {
      uint8_t v = bank[layout_.first + i];
      if (layout_.lsbFirst) v = Reverse(v);
      switch (layout_.order[i]) {
        case kSec: tm.tm_sec = FromBcd(v & 0x7F); break;
        case kMin: tm.tm_min = FromBcd(v & 0x7F); break;
        case kHour:
          tm.tm_hour = FromBcd(v & 0x3F);
          // The mask above took off the PM flag. It adds 12 only in 12-hour mode: 0x41 is 13
          // there, while 0x53 in 24-hour mode is already 13.
          if (!h24 && layout_.pmFlag && (v & 0x40)) tm.tm_hour += 12;
          break;
        case kWday: weekday = v & 7; break;
        case kDay: tm.tm_mday = FromBcd(v & 0x3F); break;
        case kMon: tm.tm_mon = FromBcd(v & 0x1F) - 1; break;
        case kYear: year = FromBcd(v); break;
      }
    }
    // Two digits always mean 2000 to 2099, so 99 is stored as 2099.
    tm.tm_year = 100 + year;
    // timegm normalizes fields out of range: 30 February 2023 becomes 2 March.
    int64_t seconds = static_cast<int64_t>(timegm(&tm));
    ClockState s;
    SetFrom(&s, seconds, weekday);
    SaveState(ctx.root, ctx.bus, ctx.address, s);
  }

 private:
  const ClockLayout& layout_;
};

// S-35390A: each address is one register of the chip; the model tells them
// apart by the address.
class S35390aChip : public ClockChip {
 public:
  // No register byte: the address selects the register, and each message starts at bank[0].
  S35390aChip() : ClockChip(kS35390aClock, false) {}

  bool Transfer(uint8_t* bank, struct i2c_msg* msgs, int count, const ChipContext& ctx) override {
    if (ctx.address == kS35390aTime) return ClockChip::Transfer(bank, msgs, count, ctx);
    if (ctx.address == kS35390aStatus1) {
      uint8_t before = bank[0];
      if (!I2cChip::Transfer(bank, msgs, count, ctx)) return false;
      // An unchanged byte needs no further work. This also keeps a plain read from being taken for
      // a reset while bit 0 is set after a power loss.
      if (bank[0] == before) return true;
      uint8_t written = bank[0];
      if (written & 0x01) {
        // Reset: flags clear, the time back to the power-on date.
        bank[0] = static_cast<uint8_t>(written & ~0x03);
        // The clock belongs to the time address, not to the status address this transfer went to.
        SetChipClock(ctx.root, ctx.bus, kS35390aTime, kRtcPowerOnTime, kS35390aClock.firstWeekday);
      } else {
        // The low two bits are flags that an ordinary write cannot change: writing 0x40 over 0x01
        // gives 0x41, which selects 24-hour mode and leaves the flag up.
        bank[0] = static_cast<uint8_t>((before & 0x03) | (written & ~0x03));
      }
      return true;
    }
    return I2cChip::Transfer(bank, msgs, count, ctx);
  }

 protected:
  bool HoldsTime(const ChipContext& ctx) override { return ctx.address == kS35390aTime; }
  // The mode bit lives in the bank of another address, so it is read from that register file and
  // not from the bank in hand. A file that is missing or empty counts as 24-hour mode.
  bool Hours24(const ChipContext& ctx) override {
    int fd = ::open(RegFile(ctx.root, ctx.bus, kS35390aStatus1).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    uint8_t status = 0x40;
    ssize_t n = ::pread(fd, &status, 1, 0);
    ::close(fd);
    return n != 1 || (status & 0x40) != 0;
  }
};

class Ds1337Chip : public ClockChip {
 public:
  Ds1337Chip() : ClockChip(kDs1337Clock, true) {}
};

class Em3027Chip : public ClockChip {
 public:
  Em3027Chip() : ClockChip(kEm3027Clock, true) {
    writable_.reset(0x20);  // temperature
  }
};

}  // namespace

// Wall time, not the monotonic clock: as chips store only an offset to it, a step of the host's
// clock moves them by the same amount.
int64_t HostRealtimeUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

const std::vector<RtcChipSpec>& RtcChips() { return kSpecs; }

// The pointer stays valid for the life of the program once the table is built, as the table is
// constant.
const RtcChipSpec* FindRtcChip(const std::string& model) {
  for (const auto& s : kSpecs) {
    if (model == s.model) return &s;
  }
  return nullptr;
}

// Time registers are left at 0 because ClockChip fills them in at each transfer. The 0x40 for the
// S-35390A is the bit Hours24 tests.
std::vector<uint8_t> RtcDefaultRegisters(const std::string& model, int address) {
  std::vector<uint8_t> regs(256, 0);
  if (model == "s35390a" && address == kS35390aStatus1) regs[0] = 0x40;
  if (model == "ds1337") regs[0x0E] = 0x18;
  if (model == "em3027") {
    // Set here because Em3027Chip drops bus writes to this register.
    regs[0x20] = 25 + 60;
    regs[0x30] = 0x02;
    regs[0x31] = 0x00;
    regs[0x32] = 0x0D;
    regs[0x33] = 0x15;
  }
  return regs;
}

int64_t ChipClockNow(const std::string& root, int bus, int address) {
  return NowSeconds(LoadState(root, bus, address));
}

// Replaces any weekday a driver wrote with the calendar's. 2000-01-01 is day 10957, and (10957 +
// 4) % 7 = 6, so with firstWeekday 1 the register reads 7, a Saturday.
int SetChipClock(const std::string& root, int bus, int address, int64_t seconds, int firstWeekday) {
  ClockState s;
  int64_t day = DayOf(seconds);
  SetFrom(&s, seconds, static_cast<int>(((day + 4) % 7 + 7) % 7) + firstWeekday);
  return SaveState(root, bus, address, s);
}

std::unique_ptr<I2cChip> MakeS35390aChip() { return std::make_unique<S35390aChip>(); }
std::unique_ptr<I2cChip> MakeDs1337Chip() { return std::make_unique<Ds1337Chip>(); }
std::unique_ptr<I2cChip> MakeEm3027Chip() { return std::make_unique<Em3027Chip>(); }

}  // namespace bb::sim
