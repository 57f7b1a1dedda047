/*
 * Couples the system clock with an external clock chip over I2C. ExtRTCInit probes the S-35390A,
 * lets its check put back the start date when the chip's time is implausible, then reads the chip
 * and sets the system clock. The Init routines set m_chipKind, which picks the chip routine for
 * later reads and writes. The S-35390A gets a fresh channel for each transfer, while the DS1337
 * and EM3027 share m_i2c and the BCD routines. m_chipLock is recursive because routines that hold
 * it for a whole sequence call transfers that take it again.
 */
#include "drivers/rtc.h"
#include "drivers/clock_window.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/i2c.h"
#include "timer/timer.h"

namespace {

constexpr const char* kBus = "/dev/i2c-2";

// The S-35390A answers on one address per register.
constexpr unsigned int kS35390aStatus1 = 0x30;
constexpr unsigned int kS35390aStatus2 = 0x31;
constexpr unsigned int kS35390aTime = 0x32;
// Both status masks apply to the byte as transferred; only the seven time bytes pass through
// bitswap.
constexpr unsigned char kStatus24Hour = 0x40;
constexpr unsigned char kStatusPowerOn = 0x01;

// The chips keep a plausible time when their year lies in this window.
constexpr int kFirstYear = kClockYearFirst;
constexpr int kLastYear = kClockYearLast;

const char kBanner[] = "#############################################################";

// 2020-01-01 00:00:00, a Wednesday: where a chip that lost its time starts.
struct tm StartDate() {
  struct tm t;
  // Zero already means January and midnight, so only the fields that differ are set below.
  std::memset(&t, 0, sizeof t);
  t.tm_year = kFirstYear - 1900;
  t.tm_mday = 1;
  t.tm_wday = 3;
  t.tm_isdst = -1;
  return t;
}

bool InWindow(int tmYear) { return tmYear >= kFirstYear - 1900 && tmYear <= kLastYear - 1900; }

// The month byte of every chip: low nibble, plus ten when bit 4 is set.
int Month(unsigned char b) { return (b & 0x0F) + ((b & 0x10) ? 10 : 0); }

}  // namespace

// Detection runs in the constructor, so building the object can already set the system clock; Init
// repeats the same steps.
CRtc::CRtc(int id, const char* name) : CPlainDriver(id, name, "BB_DEBUG_RTC", 0) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  ExtRTCInit();
}

CRtc::~CRtc() {
  DrvDebug(2, "~%s\n", m_name != nullptr ? m_name : "");
  // Taken so that the channel is not closed in the middle of another thread's transfer.
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  m_i2c.reset();
  m_chipKind = 0;
}

void CRtc::Init() { ExtRTCInit(); }

void CRtc::ClearRTCReset() {
  m_reset = 0;
  m_adjustCount = 0;
}

// --- conversions ------------------------------------------------------------------

unsigned char CRtc::bin2bcd(unsigned char v) { return static_cast<unsigned char>(((v / 10) << 4) | (v % 10)); }

// Nibbles above 9 are not refused: 0x20 gives 20, but 0xFF gives 165.
unsigned char CRtc::bcd2bin(unsigned char v) { return static_cast<unsigned char>((v >> 4) * 10 + (v & 0x0F)); }

// Mirrors the bit order, so 0x20 becomes 0x04. Applied twice it gives the byte back, which is why
// reading and writing share it.
unsigned char CRtc::bitswap(unsigned char v) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i) {
    if (v & (1u << i)) r = static_cast<unsigned char>(r | (0x80u >> i));
  }
  return r;
}

// --- detection and start-up ---------------------------------------------------------

void CRtc::ExtRTCInit() {
  if (S35390AIsMount() == 0) {
    DrvDebug(-1, "[Error] S35390A is not mounted. use internal rtc.\n");
    m_chipKind = 0;
    return;
  }
  DrvDebug(0, "S35390A is detected(Auto).\n");
  // Has to precede the read: it selects 24-hour mode and replaces an implausible time, so the read
  // below does not pass a stale date to the system clock.
  S35390AInit();
  struct tm t = StartDate();
  if (S35390ARead(&t) != 0) {
    DrvDebug(-1, "[Error] S35390A read fail.\n");
    // Undoes the kind S35390AInit has just set, so later calls fall back to the system clock.
    m_chipKind = 0;
    return;
  }
  // The time has just come from the chip, so 0 keeps it from being written back.
  SetSystemRtcTime(&t, 0);
}

// Returns the result of the write, 0 on success, and raises m_reset whatever that result is. An
// Init routine therefore returns 1 when the chip kept its time and 0 after a successful reset.
int CRtc::ResetToStartDate(const char* name, int (CRtc::*write)(struct tm*)) {
  struct tm start = StartDate();
  DrvDebug(-1, "%s\n", kBanner);
  DrvDebug(-1, " %s Reset. Init %04d/%02d/%02d - %02d:%02d:%02d\n", name, start.tm_year + 1900, start.tm_mon + 1,
           start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec);
  DrvDebug(-1, "%s\n", kBanner);
  int rc = (this->*write)(&start);
  m_reset = 1;
  return rc;
}

// --- reading and setting the clock ------------------------------------------------------

int CRtc::GetRTCTime(struct tm* out) {
  int rc;
  const char* name;
  switch (m_chipKind) {
    case 2:
      rc = DS1337Read(out);
      name = "DS1337";
      break;
    case 3:
      rc = EM3027Read(out);
      name = "EM3027";
      break;
    case 4:
      rc = S35390ARead(out);
      name = "S35390A";
      break;
    default:
      DrvDebug(-1, "GetRTCTime - ERR >> EXTERNAL RTC READ FAILED!!!\n");
      return 0;
  }
  // The read routines fill the record only on success, so a failed read leaves it untouched too.
  if (rc != 0) {
    DrvDebug(-1, "GetRTCTime - %s RTC read fail\n", name);
    return 0;
  }
  DrvDebug(1, "\033[1m\033[31mGetRTCTime - %04d/%02d/%02d - %02d:%02d:%02d\n\033[0m", out->tm_year + 1900,
           out->tm_mon + 1, out->tm_mday, out->tm_hour, out->tm_min, out->tm_sec);
  return 1;
}

int CRtc::GetTime(struct tm* out) {
  if (GetRTCTime(out) != 0) return 1;
  Clock_GetSystemTimeTM(out);
  DrvDebug(0, "Update System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", m_adjustCount, out->tm_year + 1900,
           out->tm_mon + 1, out->tm_mday, out->tm_hour, out->tm_min, out->tm_sec);
  return 1;
}

void CRtc::SetClock(struct tm* time, int writeRtc, int64_t fractionUs) {
  // The chips hold no daylight-saving flag: the zone's rules decide it.
  struct tm t = *time;
  t.tm_isdst = -1;
  // mktime also normalises t, for example second 60 into the next minute, and works out the
  // weekday. The log and the chip write below use this corrected copy; the caller's record stays
  // as it was.
  int64_t seconds = static_cast<int64_t>(mktime(&t));
  bb::board::SetWallClockUs(seconds * 1000000 + fractionUs);
  DrvDebug(0, "\033[1m\033[31mSetSystemRtcTime(%d, %d) - %04d/%02d/%02d - %02d:%02d:%02d\n\033[0m", m_chipKind,
           writeRtc, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  struct tm readBack;
  GetTime(&readBack);
  // Start-up stops here, as it passes 0; only a positive writeRtc reaches the chip.
  if (writeRtc <= 0) return;
  switch (m_chipKind) {
    case 2: DS1337Write(&t); break;
    case 3: EM3027Write(&t); break;
    case 4: S35390AWrite(&t); break;
    default: break;
  }
}

int CRtc::SetSystemRtcTime(struct tm* time, int writeRtc) {
  // A null record changes nothing, yet still returns 1.
  if (time == nullptr) return 1;
  SetClock(time, writeRtc, 0);
  return 1;
}

int CRtc::SystemTimeUpdate() {
  int64_t nowUs = bb::board::WallClockUs();
  time_t now = static_cast<time_t>(nowUs / 1000000);
  struct tm t;
  localtime_r(&now, &t);
  DrvDebug(-1, "Now System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", m_adjustCount, t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // Calls one to five only count; the sixth brings the counter to 6, moves the clock and starts
  // again from 0.
  if (++m_adjustCount > 5) {
    time_t next = now + 1;
    DrvDebug(-1, "Add 1Day Adjust. %ld -> %ld\n", static_cast<long>(now), static_cast<long>(next));
    m_adjustCount = 0;
    // At 100.4 s, next is 101 and the fraction passed on is 400000 us, so the clock is set to
    // 101.4 s. The chip takes whole seconds and gets 101.
    struct tm n;
    localtime_r(&next, &n);
    // The part of the second is kept, so the clock moves by exactly one.
    SetClock(&n, m_chipKind != 0 ? 1 : 0, nowUs - static_cast<int64_t>(now) * 1000000);
    struct tm after;
    Clock_GetSystemTimeTM(&after);
    DrvDebug(-1, "Update System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", m_adjustCount,
             after.tm_year + 1900, after.tm_mon + 1, after.tm_mday, after.tm_hour, after.tm_min, after.tm_sec);
  }
  return 1;
}

// --- S-35390A ------------------------------------------------------------------------------

int CRtc::S35390ATransfer(unsigned int address, unsigned char* data, unsigned int length, bool write) {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  // The channel lives for this one transfer. The address selects the register, so no register
  // number is sent, and the lock, declared first, is released only after the channel is gone.
  CI2C channel(kBus, address);
  return write ? channel.Write2(data, length) : channel.Read2(data, length);
}

// The chip counts as present when the status register can be read; the value itself does not
// matter.
int CRtc::S35390AIsMount() {
  unsigned char status = 0;
  return S35390ATransfer(kS35390aStatus1, &status, 1, false) == 0 ? 1 : 0;
}

// Returns 1 when the chip kept its time, 0 after writing the start date. The lock spans the status
// accesses, so no other transfer gets between reading a register and writing it back.
int CRtc::S35390ACheck() {
  unsigned char status1 = 0;
  unsigned char status2 = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_chipLock);
    S35390ATransfer(kS35390aStatus1, &status1, 1, false);
    if ((status1 & kStatus24Hour) == 0) {
      // The other bits go back as they were read. S35390ARead decodes hours as 0 to 23 and ignores
      // the PM flag, so it depends on this mode.
      unsigned char v = static_cast<unsigned char>(status1 | kStatus24Hour);
      S35390ATransfer(kS35390aStatus1, &v, 1, true);
      DrvDebug(0, "S35390A 24 hour mode set:%x\n", v);
    }
    S35390ATransfer(kS35390aStatus2, &status2, 1, false);
    unsigned char zero = 0;
    S35390ATransfer(kS35390aStatus2, &zero, 1, true);
  }
  struct tm t;
  // If the read fails, tm_year stays 0, which means 1900 and lies outside the window, so the start
  // date is written.
  std::memset(&t, 0, sizeof t);
  S35390ARead(&t);
  DrvDebug(0, "S35390A status1:%x, status2:%x, year:%d\n", status1, status2, t.tm_year + 1900);
  // Judged on status1 as read before the mode was set. Both conditions are needed: a plausible
  // year does not count while the power-on flag is set.
  if ((status1 & kStatusPowerOn) == 0 && InWindow(t.tm_year)) return 1;
  struct tm start = StartDate();
  S35390AWrite(&start);
  return 0;
}

int CRtc::S35390AInit() {
  int rc = S35390ACheck();
  // The check has already written the start date; this call writes it again, logs the banner and
  // raises the reset flag.
  if (rc == 0) rc = ResetToStartDate("S35390A", &CRtc::S35390AWrite);
  m_chipKind = 4;
  return rc;
}

// The bytes arrive as year, month, day, weekday, hour, minute, second, each with its bits
// reversed: 0xA4 becomes 0x25, the year 2025. On failure the record is untouched and the log shows
// zeros.
int CRtc::S35390ARead(struct tm* out) {
  unsigned char b[7] = {0};
  int rc = S35390ATransfer(kS35390aTime, b, 7, false);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (rc == 0) {
    for (unsigned char& v : b) v = bitswap(v);
    year = bcd2bin(b[0]);
    month = Month(b[1]);
    // The masks drop bits that are not part of the tens digit: 0x31 gives 3 * 10 + 1 = 31.
    day = ((b[2] >> 4) & 0x03) * 10 + (b[2] & 0x0F);
    hour = ((b[4] >> 4) & 0x03) * 10 + (b[4] & 0x0F);  // the PM flag (0x40) is left out
    minute = ((b[5] >> 4) & 0x07) * 10 + (b[5] & 0x0F);
    second = ((b[6] >> 4) & 0x07) * 10 + (b[6] & 0x0F);
    out->tm_year = year + 100;
    out->tm_mon = month - 1;
    out->tm_mday = day;
    out->tm_wday = (b[3] & 0x07) - 1;
    out->tm_hour = hour;
    out->tm_min = minute;
    out->tm_sec = second;
    out->tm_isdst = -1;
  }
  DrvDebug(1, "S35390A Read(%d) Time:%04d/%02d/%02d - %02d:%02d:%02d\n", rc, year + 2000, month, day, hour, minute,
           second);
  return rc;
}

// The inverse of S35390ARead. The year must lie in 2000 to 2099, since tm_year - 100 has to fit
// two BCD digits: 125 becomes 25, then 0x25.
int CRtc::S35390AWrite(struct tm* time) {
  unsigned char b[7] = {
      bin2bcd(static_cast<unsigned char>(time->tm_year - 100)), bin2bcd(static_cast<unsigned char>(time->tm_mon + 1)),
      bin2bcd(static_cast<unsigned char>(time->tm_mday)),       bin2bcd(static_cast<unsigned char>(time->tm_wday + 1)),
      bin2bcd(static_cast<unsigned char>(time->tm_hour)),       bin2bcd(static_cast<unsigned char>(time->tm_min)),
      bin2bcd(static_cast<unsigned char>(time->tm_sec)),
  };
  for (unsigned char& v : b) v = bitswap(v);
  int rc = S35390ATransfer(kS35390aTime, b, 7, true);
  // These are the swapped bytes, so year 25 appears as a4.
  DrvDebug(0, "S35390A Write(%d) Time:%x/%x/%x - %x:%x:%x\n", rc, b[0], b[1], b[2], b[3], b[4], b[5]);
  return rc;
}

// --- the channel of the DS1337 and the EM3027 --------------------------------------------

int CRtc::ChannelRead(unsigned char reg, unsigned char* data, unsigned int length) {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  if (!m_i2c) return -1;
  return m_i2c->Read(reg, data, length);
}

int CRtc::ChannelWrite(unsigned char reg, const unsigned char* data, unsigned int length) {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  if (!m_i2c) return -1;
  // The cast is there because data is const here and the channel's Write is handed a plain
  // pointer.
  return m_i2c->Write(reg, const_cast<unsigned char*>(data), length);
}

// Seconds, minutes and hours come first, month and year last; dateFirst tells whether the date or
// the weekday comes fourth. The record is filled only on success.
int CRtc::ReadBcdTime(const char* name, unsigned char first, bool dateFirst, struct tm* out) {
  unsigned char b[7] = {0};
  int rc = ChannelRead(first, b, 7);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (rc == 0) {
    unsigned char date = dateFirst ? b[3] : b[4];
    unsigned char wday = dateFirst ? b[4] : b[3];
    // The masks strip flag bits above the BCD digits, and Month ignores bits 5 to 7, so a month
    // byte of 0x92 still gives 12.
    second = bcd2bin(b[0] & 0x7F);
    minute = bcd2bin(b[1] & 0x7F);
    hour = bcd2bin(b[2] & 0x3F);
    day = bcd2bin(date & 0x3F);
    month = Month(b[5]);
    year = bcd2bin(b[6]);
    out->tm_sec = second;
    out->tm_min = minute;
    out->tm_hour = hour;
    out->tm_mday = day;
    out->tm_wday = (wday & 0x07) - 1;
    out->tm_mon = month - 1;
    out->tm_year = year + 100;
    out->tm_isdst = -1;
  }
  DrvDebug(1, "%s Read(%d) Time:%04d/%02d/%02d - %02d:%02d:%02d\n", name, rc, year + 2000, month, day, hour, minute,
           second);
  return rc;
}

// Mirrors ReadBcdTime and has the same limit to the years 2000 to 2099.
int CRtc::WriteBcdTime(const char* name, unsigned char first, bool dateFirst, struct tm* time) {
  unsigned char date = bin2bcd(static_cast<unsigned char>(time->tm_mday));
  unsigned char wday = bin2bcd(static_cast<unsigned char>(time->tm_wday + 1));
  unsigned char b[7] = {
      bin2bcd(static_cast<unsigned char>(time->tm_sec)),
      bin2bcd(static_cast<unsigned char>(time->tm_min)),
      bin2bcd(static_cast<unsigned char>(time->tm_hour)),
      dateFirst ? date : wday,
      dateFirst ? wday : date,
      bin2bcd(static_cast<unsigned char>(time->tm_mon + 1)),
      bin2bcd(static_cast<unsigned char>(time->tm_year - 100)),
  };
  int rc = ChannelWrite(first, b, 7);
  DrvDebug(0, "%s Write(%d) Time:%x/%x/%x - %x:%x:%x\n", name, rc, b[6], b[5], date, b[2], b[1], b[0]);
  return rc;
}

// --- DS1337 --------------------------------------------------------------------------------

int CRtc::DS1337IsMount() { return EM3027IsMount(); }

// Time starts at register 0x00, with the weekday before the date.
int CRtc::DS1337Read(struct tm* out) { return ReadBcdTime("DS1337", 0x00, false, out); }
int CRtc::DS1337Write(struct tm* time) { return WriteBcdTime("DS1337", 0x00, false, time); }

// Returns 1 if the time is kept, 0 after a reset. A failed year read leaves year 0, which is
// outside the window and leads to the reset.
int CRtc::DS1337Check() {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  unsigned char status = 0;
  unsigned char yearByte = 0;
  ChannelRead(0x0F, &status, 1);
  ChannelRead(0x06, &yearByte, 1);
  int year = bcd2bin(yearByte);
  DrvDebug(0, "DS1337 status:%x, year:%d\n", status, year);
  if (year >= kFirstYear - 2000 && year <= kLastYear - 2000 && (status & 0x80) == 0) return 1;
  // The start date, the alarms cleared, the control and status registers.
  static const unsigned char kReset[16] = {0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x20, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
  // Fills registers 0x00 to 0x0F in one go. Weekday 4 is Wednesday, and the last byte clears the
  // status bit tested above.
  ChannelWrite(0x00, kReset, sizeof kReset);
  return 0;
}

int CRtc::DS1337Init() {
  int rc = DS1337Check();
  if (rc == 0) rc = ResetToStartDate("DS1337", &CRtc::DS1337Write);
  m_chipKind = 2;
  return rc;
}

// --- EM3027 --------------------------------------------------------------------------------

int CRtc::EM3027IsMount() {
  // Any answer from register 0 on the open channel counts. DS1337IsMount uses the same probe, so
  // it does not tell the two chips apart.
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  if (!m_i2c) return 0;
  unsigned char v = 0;
  return ChannelRead(0x00, &v, 1) == 0 ? 1 : 0;
}

// Time starts at register 0x08, with the date before the weekday.
int CRtc::EM3027Read(struct tm* out) { return ReadBcdTime("EM3027", 0x08, true, out); }
int CRtc::EM3027Write(struct tm* time) { return WriteBcdTime("EM3027", 0x08, true, time); }

// Polls bit 7 of register 0x03 for up to 10 * 50 ms = 500 ms, holding the chip lock meanwhile.
// Returns the number of waits; 10 means every poll found it busy. A failed read counts as not
// busy.
int CRtc::EM3027WaitBusy() {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  int count = 0;
  for (int i = 0; i < 10; ++i) {
    unsigned char status = 0;
    ChannelRead(0x03, &status, 1);
    if ((status & 0x80) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++count;
  }
  return count;
}

// Clears bit 0x08 of the control register around the write and restores the old value afterwards,
// waiting for the chip before and after the write. Returns the byte read back, or 0 if that read
// fails.
int CRtc::EM3027WriteVerify(unsigned char reg, unsigned char value) {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  unsigned char control = 0;
  ChannelRead(0x00, &control, 1);
  unsigned char refreshOff = static_cast<unsigned char>(control & ~0x08);
  ChannelWrite(0x00, &refreshOff, 1);
  EM3027WaitBusy();
  ChannelWrite(reg, &value, 1);
  EM3027WaitBusy();
  ChannelWrite(0x00, &control, 1);
  unsigned char verify = 0;
  ChannelRead(reg, &verify, 1);
  DrvDebug(0, "EM3027 Write addr:%x, data:%x, verify:%x, EERefOn:%x\n", reg, value, verify, control);
  return verify;
}

int CRtc::EM3027Check() {
  std::lock_guard<std::recursive_mutex> lock(m_chipLock);
  unsigned char control = 0x99;
  ChannelWrite(0x00, &control, 1);
  // Status is read before it is cleared, because the decision at the end needs the old flags.
  unsigned char status = 0;
  ChannelRead(0x03, &status, 1);
  unsigned char zero = 0;
  ChannelWrite(0x03, &zero, 1);
  EM3027WaitBusy();
  // The EEPROM settings: thermometer control, crystal offset, crystal
  // coefficient and turnover temperature.
  static const unsigned char kExpected[4] = {0x02, 0x00, 0x0D, 0x15};
  unsigned char ee[4];
  for (int i = 0; i < 4; ++i) {
    ee[i] = 0;
    unsigned char reg = static_cast<unsigned char>(0x30 + i);
    ChannelRead(reg, &ee[i], 1);
    // Only a setting that differs is written, so a normal start leaves the EEPROM alone. ee then
    // holds the value read back, for the log.
    if (ee[i] != kExpected[i]) ee[i] = static_cast<unsigned char>(EM3027WriteVerify(reg, kExpected[i]));
  }
  unsigned char yearByte = 0;
  ChannelRead(0x0E, &yearByte, 1);
  int year = bcd2bin(yearByte);
  DrvDebug(0, "EM3027 status:%x, thermo:%x, year:%d, XtalOffset:%x, Qcoef:%x, TurnOver:%x\n", status, ee[0], year,
           ee[1], ee[2], ee[3]);
  // Keeps the time only if the year is plausible and neither of the two bits in 0x30 was set at
  // the start.
  if (year >= kFirstYear - 2000 && year <= kLastYear - 2000 && (status & 0x30) == 0) return 1;
  static const unsigned char kReset[7] = {0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x20};
  ChannelWrite(0x08, kReset, sizeof kReset);
  return 0;
}

int CRtc::EM3027Init() {
  int rc = EM3027Check();
  if (rc == 0) rc = ResetToStartDate("EM3027", &CRtc::EM3027Write);
  m_chipKind = 3;
  return rc;
}

// The register holds the temperature plus 60, so 85 gives 25. A failed read returns 0, the same as
// a raw 60.
int CRtc::EM3027Temperature() {
  unsigned char v = 0;
  if (ChannelRead(0x20, &v, 1) != 0) return 0;
  return static_cast<int>(v) - 60;
}

// index counts bytes from register 0x38, not words: index 0 and 1 share three bytes, so separate
// words need a step of 4. The low byte comes first; 0 can also mean a failed read.
uint32_t CRtc::EM3027RamRead(int index) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (ChannelRead(static_cast<unsigned char>((index + 0x38) & 0xFF), b, 4) != 0) return 0;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

void CRtc::EM3027RamWrite(int index, uint32_t value) {
  unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  ChannelWrite(static_cast<unsigned char>((index + 0x38) & 0xFF), b, 4);
}

std::shared_ptr<CDriverBase> CreateRtcDriver() {
  // The constructor detects the chip and sets the clock, so this is done before rtcDrv hands the
  // driver out.
  auto d = std::make_shared<CRtc>(10, "RTC Driver");
  d->Enable();
  rtcDrv.Set(d);
  return d;
}
