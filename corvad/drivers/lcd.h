// The display driver. This edition has no display: every operation is
// empty and the display counts as on.
#pragma once
#include "drivers/driver_base.h"

class CLcd : public CPlainDriver {
 public:
  CLcd(int id, const char* name);
  ~CLcd() override;

  void Init() override {}
  void Exit() override {}
  void Reset() {}
  void TurnOn() {}
  void TurnOff() {}
  int IsTurnOff() const { return 0; }
  void SetBrightness(int) {}
  int GetBrightness() const { return m_brightness; }

 private:
  int m_brightness = 0;
  int m_fd = -1;  // the display device; never opened in this edition
};
