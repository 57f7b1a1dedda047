// The recorder's hardware keys. The thread samples every configured key
// each 100 ms and posts the reports of the keys' rule (key_rules.h) to the
// state machine: APP_MSG_ID_UI_KEY_UP or _KEY_DOWN with the key code and
// the kind of press. Four kinds are read: push buttons on a GPIO line or
// in a voltage window of the ADC, slide switches, and three-position
// switches with a select output. This board has three GPIO push buttons
// (codes 2, 8 and 16 on lines 200, 199 and 201, pressed at level 0).
#pragma once
#include "drivers/driver_base.h"
#include "drivers/key_rules.h"
#include "gpio/bb_gpio.h"

class CMicom;

class CKey : public CThreadDriver, private KeyReadings {
 public:
  static constexpr const char* kAdcNode = "/sys/devices/platform/gpadc_iio/gp3data";

  // count entries of table (more than KEY_MAX are cut; none start no
  // thread). micom: the power microcontroller, which this board does not
  // have, so it is not kept and its keys read released.
  CKey(int id, const char* name, CMicom* micom, int count, const INPUT_KEY* table);
  ~CKey() override;

  void Init() override;
  // Refused without a thread or without keys.
  void Enable() override;

  // A key's level (a GPIO or microcontroller key); the released level when
  // it has no line.
  int GetHWKeyStatus(int index);
  // A three-position switch: 0, 1, or -1 in its third position.
  int Get3StepHWKeyStatus(int index);
  int GetParkHWKeyStatus() { return 1; }
  // The first slot of a key code, or -1.
  int GetIndexByKeyValue(int value);
  // The first line of an ADC node as a number; 0 when it cannot be read.
  int GetV5ADCValue(const char* path);
  int KeyCount() const { return m_count; }

  // The thread's start and one period of it. The thread calls them; a test
  // stepping the threads by hand calls them itself.
  void Begin();
  void Step();

 protected:
  void Thread() override;

 private:
  int Button(int slot) override { return GetHWKeyStatus(slot); }
  int ThreeStep(int slot) override { return Get3StepHWKeyStatus(slot); }
  int Released(int index) const { return m_keys[index].keyActive == 0 ? 1 : 0; }
  void Report(const KeyReport& r);

  int m_count;
  bool m_adc = false;
  INPUT_KEY m_keys[KEY_MAX] = {};
  bbGpioLine* m_input[KEY_MAX] = {};
  bbGpioLine* m_select[KEY_MAX] = {};
  KeyRules m_rules;
};
