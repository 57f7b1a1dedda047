// The driver of the board's battery-backed clock chip. At start it finds
// the chip, checks that it still keeps a plausible time (setting it back to
// 2020-01-01 00:00:00 and raising the reset flag when it does not) and sets
// the system clock from it; afterwards it reads the chip for the status
// record and after resume, writes it whenever the application sets the
// time, and adds a second a day for the chip's drift. It has no thread.
//
// The system clock is the board's wall clock: setting it never touches the
// host's. Times are broken-down local times (tm_year from 1900, tm_mon
// 0-11, tm_wday 0-6); the chips hold the two-digit BCD year of the 2000s,
// month + 1 and weekday + 1.
//
// Chip kinds: 0 none (the system clock runs alone), 2 DS1337, 3 EM3027,
// 4 S-35390A. Detection finds only the S-35390A; the DS1337 and EM3027
// routines work on a channel opened for them beforehand and fail without
// one.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "drivers/driver_base.h"

class CI2C;

class CRtc : public CPlainDriver {
 public:
  CRtc(int id, const char* name);
  ~CRtc() override;

  // Detection and the start-up clock set again.
  void Init() override;
  void Exit() override {}

  void ExtRTCInit();
  int ExtRTCIsExist() { return m_chipKind; }
  int CheckRTCReset() { return m_reset; }
  // The reset flag down and the daily adjustment counted from here.
  void ClearRTCReset();

  // The chip's time: 1, or 0 when it cannot be read (the record untouched
  // without a chip).
  int GetRTCTime(struct tm* out);
  // The chip's time, or the system's local time when it cannot be read.
  // Always 1.
  int GetTime(struct tm* out);
  // Sets the system clock from the record and, with writeRtc > 0, the chip.
  // Always 1.
  int SetSystemRtcTime(struct tm* time, int writeRtc);
  int SetTime(struct tm* time, int writeRtc) { return SetSystemRtcTime(time, writeRtc); }
  // Called every four hours; every sixth call moves the clock and the chip
  // one second on. Always 1.
  int SystemTimeUpdate();

  static unsigned char bin2bcd(unsigned char v);
  static unsigned char bcd2bin(unsigned char v);
  static unsigned char bitswap(unsigned char v);

  // S-35390A. Read and Write return 0 or -1.
  int S35390AIsMount();
  int S35390ACheck();
  int S35390AInit();
  int S35390ARead(struct tm* out);
  int S35390AWrite(struct tm* time);

  // DS1337, on the open channel.
  int DS1337IsMount();
  int DS1337Check();
  int DS1337Init();
  int DS1337Read(struct tm* out);
  int DS1337Write(struct tm* time);

  // EM3027, on the open channel.
  int EM3027IsMount();
  int EM3027IsReady() { return m_chipKind == 3; }
  int EM3027Check();
  int EM3027Init();
  int EM3027Read(struct tm* out);
  int EM3027Write(struct tm* time);
  int EM3027WaitBusy();
  int EM3027WriteVerify(unsigned char reg, unsigned char value);
  int EM3027Temperature();
  uint32_t EM3027RamRead(int index);
  void EM3027RamWrite(int index, uint32_t value);

 private:
  friend struct CRtcTesting;

  // The system clock to the record's time plus fractionUs, the log line,
  // the read-back and the chip write.
  void SetClock(struct tm* time, int writeRtc, int64_t fractionUs);
  // One transfer on a fresh S-35390A channel at address (under the lock).
  int S35390ATransfer(unsigned int address, unsigned char* data, unsigned int length, bool write);
  // Register transfers on the open channel (under the lock); -1 without one.
  int ChannelRead(unsigned char reg, unsigned char* data, unsigned int length);
  int ChannelWrite(unsigned char reg, const unsigned char* data, unsigned int length);
  // Shared by the DS1337 and EM3027: decode and encode seven time bytes.
  int ReadBcdTime(const char* name, unsigned char first, bool dateFirst, struct tm* out);
  int WriteBcdTime(const char* name, unsigned char first, bool dateFirst, struct tm* time);
  // The reset banner and the start date, for the three Init routines.
  int ResetToStartDate(const char* name, int (CRtc::*write)(struct tm*));

  int32_t m_reset = 0;
  int32_t m_chipKind = 0;
  int32_t m_adjustCount = 0;
  std::recursive_mutex m_chipLock;  // every I2C transfer of the driver
  std::unique_ptr<CI2C> m_i2c;      // the DS1337's and EM3027's channel
};
