// The temperature monitor: reads the SoC's thermal zone, averages the last
// ten readings and walks the step machine of temp_rules.h, which tells the
// state machine when to switch the display off, when to power off because
// of heat and when the board may come back. Ten readings 20 ms apart make
// the average valid; then one reading a second. Events are posted only
// while the state machine has switched them on.
#pragma once
#include <memory>

#include "drivers/driver_base.h"
#include "drivers/temp_rules.h"

class CMicom;
class CRtc;
class CGsensor;

class CTemp : public CThreadDriver {
 public:
  // The three drivers are not used.
  CTemp(int id, const char* name, CMicom* micom, CRtc* rtc, CGsensor* gsensor);
  ~CTemp() override;

  void Init() override;

  void SetOperationTemp(TEMP_INFO info);
  // Events on or off; raises the reset request of the step machine.
  void SetEventGenerate(int on);
  int GetTemp() { return m_rules.average.load(); }
  int IsTempValid() { return m_rules.valid.load(); }
  int GetHighTempLcdStatus() { return 0; }
  // Never measured on this board.
  int GetV5_CPUTemp() { return 0; }
  int GetV5_ISPTemp() { return 0; }
  // One reading of zone 0 or 1 in °C: thousandths divided by 1000 from 1000
  // on, else 0; 0 when it cannot be read.
  int Get_V5_Internal_Thermal_Read(int zone);
  // Kept and logged only.
  void SetRecordMode(int mode);

 protected:
  void Thread() override;

 private:
  TempRules m_rules;
  std::atomic<int32_t> m_recordMode{0};
  std::atomic<int32_t> m_drive{1};
  std::atomic<int64_t> m_modeTime{0};
};
