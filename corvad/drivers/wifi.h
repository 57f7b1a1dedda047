// The supply of the USB Wi-Fi dongle. The power flag follows the Wi-Fi
// state; the Wi-Fi manager brings the dongle up itself, so the Wi-Fi logic
// may set the flag without touching the line ("fake" power).
#pragma once
#include <atomic>
#include <mutex>

#include "drivers/driver_base.h"
#include "gpio/bb_gpio.h"

class CWifi : public CThreadDriver {
 public:
  static constexpr int kPowerGpio = 195;
  static constexpr int kOverCurrentGpio = 0;

  // Powers the dongle.
  CWifi(int id, const char* name);
  ~CWifi() override;

  void Init() override;
  // Releases the supply line (and stops the over-current monitor when it
  // runs).
  void Exit() override;

  void Power(bool on);
  unsigned char IsPower() { return m_power.load(); }
  void FakePower(bool on);

 protected:
  // The over-current monitor: while enabled, a low over-current line
  // switches the dongle off. Nothing starts it on this board.
  void Thread() override;
  void StartOverCurrentMonitor(int periodMs);

 private:
  std::mutex m_lock;  // the line and the flag, switched from several threads
  bbGpioLine* m_gpio = nullptr;
  std::atomic<uint8_t> m_power{0};
};
