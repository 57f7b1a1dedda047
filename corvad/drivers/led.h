// The recorder's indicator lights. The application sets a status mode and
// the microphone, Wi-Fi and GPS statuses; the thread turns them into the
// patterns of the three GPIO lights every 500 ms (led_rules.h). A fourth
// light, the parking security light, is the kernel's dimming device, set
// to a dimming mode from the security setting (7 off, 5 on, 10 while a
// park event shows).
//
// Slots: 0 the dimming device, 5 GPIO 204 (microphone), 6 GPIO 205
// (recording), 7 GPIO 203 (Wi-Fi); 1 to 4 have no light.
#pragma once
#include <atomic>
#include <string>

#include "drivers/driver_base.h"
#include "drivers/led_rules.h"
#include "gpio/bb_gpio.h"

class CLed : public CThreadDriver {
 public:
  static constexpr int kSlots = 8;
  static constexpr const char* kDimmingNode = "/sys/devices/platform/led_dimming/mode";

  CLed(int id, const char* name);
  ~CLed() override;

  void Init() override;
  // Stops the thread (which switches the lights off) and releases every
  // line.
  void Exit() override;

  // The new mode shows from the next blink step on.
  void SetStatusMode(int mode);
  int GetStatusMode() { return m_mode.load(); }
  void SetGpsStatus(int status);
  void SetWifiStatus(int status);
  void SetMicStatus(int status);
  int GetGpsStatus() { return m_gps.load(); }
  int GetWifiStatus() { return m_wifi.load(); }
  int GetMicStatus() { return m_mic.load(); }
  // Both apply the dimming at once, whatever the security mode.
  void SetSecurityMode(int value);
  int GetSecurityMode() { return m_security.load(); }
  void SetRecordMode(int mode);
  void SetSecurityDimming(int value);
  void LEDOnOff(int index, int on);
  void LEDDimmingMode(int index, int mode);
  void SetParkChnage() {}

  // The thread's start, one period of it and its end. The thread calls
  // them; a test stepping the threads by hand calls them itself.
  void Begin();
  void Step();
  void End();

 protected:
  void Thread() override;

 private:
  struct Slot {
    int kind = 0;  // 1 a sysfs node, 0 a GPIO line
    bbGpioLine* gpio = nullptr;
    bool opened = false;  // the node could be opened for writing
    std::string path;
    int line = -1;
  };
  void Release();

  Slot m_slots[kSlots];
  LedRules m_rules{100};
  std::atomic<int> m_mode{1};
  std::atomic<int> m_security{1};
  std::atomic<int> m_dimming{1};
  std::atomic<int> m_gps{0};
  std::atomic<int> m_wifi{0};
  std::atomic<int> m_mic{0};
  std::atomic<int> m_recordMode{0};
};
