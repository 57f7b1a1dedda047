// The temperature monitor's step machine as a plain step: one cycle over
// that cycle's reading (°C) and the milliseconds since the previous cycle,
// so a test runs it without waiting and a simulated board's time scale
// shortens its minutes. The driver's thread (temp.h) reads the thermal zone
// and carries out what Cycle answers.
#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/driver_base.h"

// The thresholds (°C) and waits (ms); a threshold of 0 or less switches its
// rule off. The callers append a tenth word, which is not used.
struct TEMP_INFO {
  int32_t powerOn;    // after a heat power-off, below it for tempWait: power on
  int32_t powerOff;   // above it for tempWait: power off
  int32_t lcdOn;      // below it for lcdWait: back to normal
  int32_t lcdOff;     // above it for lcdWait: display off
  int32_t clockDown;  // kept and logged only
  int32_t clockUp;
  int32_t tempWait;
  int32_t lcdWait;
  int32_t clkWait;
  int32_t reserved;
};

constexpr TEMP_INFO kTempInfoDefaults = {60, 95, 65, 70, 80, 75, 60000, 60000, 60000, 0};

class TempRules {
 public:
  // The steps.
  static constexpr int kNormal = 0;
  static constexpr int kLcdOff = 1;
  static constexpr int kHotEventsOff = 3;  // above power-off while events were off, or after a reset
  static constexpr int kPowerOff = 4;

  // What the driver posts after a cycle (bits).
  enum : unsigned {
    kPostClear = 1u << 0,
    kPostLcdOff = 1u << 1,
    kPostPowerOff = 1u << 2,
    kPostPowerOn = 1u << 3,
  };

  explicit TempRules(CDriverBase* log = nullptr) : log_(log) {}

  // One cycle: reading in °C (negative counts as 0), ms since the last
  // cycle, and the driver's enable flag. The average keeps being updated
  // while disabled; the steps run only while enabled.
  unsigned Cycle(int reading, int ms, bool enabled);

  // Shared words.
  std::atomic<int32_t> period{20};
  std::atomic<int32_t> average{0};
  std::atomic<int32_t> valid{0};
  std::atomic<int32_t> events{0};
  std::atomic<int32_t> resetRequest{0};
  std::atomic<int32_t> limits[9] = {{60}, {95}, {65}, {70}, {80}, {75}, {60000}, {60000}, {60000}};

  void SetLimits(const TEMP_INFO& info);
  TEMP_INFO Limits() const;
  int Step() const { return step_; }

 private:
  void Event(int t, int from, const char* to);
  void ClearTimes() { powerMs_ = lcdOffMs_ = normalMs_ = 0; }
  unsigned Steps(int t, int ms);

  DriverLog log_;
  int ring_[10] = {};
  int index_ = 0;
  int stored_ = 0;
  int step_ = kNormal;
  int powerMs_ = 0;
  int lcdOffMs_ = 0;
  int normalMs_ = 0;
};
