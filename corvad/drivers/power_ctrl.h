// The board-power line: held high while corvad runs; dropping it cuts the
// board's supply at the end of a power-off.
#pragma once
#include <mutex>

#include "drivers/driver_base.h"
#include "gpio/bb_gpio.h"

class CPowerCtrl : public CPlainDriver {
 public:
  static constexpr int kGpio = 363;

  // Claims the line and drives it high.
  CPowerCtrl(int id, const char* name);
  ~CPowerCtrl() override;

  void Init() override;
  void Exit() override;
  void TurnOn();
  void TurnOff();
  void SensorOff();

 private:
  std::mutex m_lock;  // the handle, used by the main and the state machine threads
  bbGpioLine* m_gpio = nullptr;
};
