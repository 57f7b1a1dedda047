// The supply monitor: the vehicle supply through the SoC's ADC, the ACC
// (ignition) line and the presence of the DC supply. It classifies the
// board as a 12-V or 24-V installation, averages and filters the voltage,
// and posts low voltage while parked, DC cut, ACC on and ACC off to the
// state machine; the rules themselves are battery_rules.h.
//
// Its thread starts with 10-ms cycles and a read every 100 ms until 20
// samples are stored (the filling phase, again after every Enable), then
// runs 50-ms cycles with a read every 500 ms. After a low-voltage or DC
// event it disables itself, after an ACC event it stops watching ACC; the
// state machine re-arms it with Enable.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/battery_rules.h"
#include "drivers/driver_base.h"

class CMicom;
class CObd;

class CBattery : public CThreadDriver {
 public:
  // The two drivers are never created in this edition and not kept.
  CBattery(int id, const char* name, CMicom* micom, CObd* obd);
  ~CBattery() override;

  void Init() override;
  // Enable also watches ACC again; both start a new filling phase at the
  // next enabled cycle.
  void Enable() override;
  void Disable() override;
  void ACCDisable();
  void MonitorEnable();
  void MonitorDisable();
  void MonitorEnableUpdate() {}

  int GetReady() { return m_ready.load(); }
  void SetReady(int ready) { m_ready = ready; }
  void SetLowVoltageEventGenerate(int on);
  // The limit from the settings for the voltage type.
  void SetLowVoltageLimit();

  float GetVoltage() { return m_rules.voltage.load(); }
  float GetLowLimitVoltage() { return m_rules.lowLimit.load(); }
  void SetVoltageType(int type) { m_rules.voltageType = type; }
  int GetVoltageType() { return m_rules.voltageType.load(); }
  void SetACC(int acc) { m_rules.accDecision = acc > 0 ? 1 : 0; }
  int GetACC() { return m_rules.accDecision.load(); }
  void SetAccStatusRaw(int raw) { m_rules.accRaw = raw; }
  int GetAccStatusRaw() { return m_rules.accRaw.load(); }
  void SetDC(int dc) { m_rules.dcDecision = dc > 0 ? 1 : 0; }
  int GetDC() { return m_rules.dcDecision.load(); }
  void SetDcStatusRaw(int raw) { m_rules.dcRaw = raw; }
  int GetDcStatusRaw() { return m_rules.dcRaw.load(); }
  void SetRecordMode(int mode) { m_rules.recordMode = mode; }
  int GetParkHWKeyStatus() { return 1; }

  // The text of the last supply ADC read.
  std::string GetV3ADCStr();
  void SetV3ADCStr(const char* text);
  // One read of gp1data: the count, 0 when it cannot be read.
  int GetV5ADCValue();
  int GetV5DCRead() { return GetV5ADCValue(); }
  // The ACC input now: 1 on (acc_raw below 1, or unreadable), 0 off.
  int GetHWACCStatus();

  int Adc2Voltage(int adc) { return BatteryAdc2Voltage(adc); }
  int VoltageConvert(int mV);
  int GetV5DCConvert(int adc);
  int GetADC2Voltage(int adc) { return GetV5DCConvert(adc); }
  int GetVoltageFind(int v) { return v; }
  // One level read: the corrected mV, or 0.
  int GetHWBatteryLevel(int* adc, int* mV);
  // One DC sample and its decision: 1 present, 0 out.
  int GetHWDCStatus(int recordMode, int acc);
  // The DC ring afresh, five samples, and the decision of a sixth.
  int GetHWDCStatusInit();
  // 12 or 24 from three reads; stored and returned.
  int SetHWBatteryType();
  int GetV3LRADCSwitchRead();
  int GetV3LRADCSwitchConvert(int v);

 protected:
  void Thread() override;

 private:
  // gp1data's count, or BatteryRules::kUnreadable; keeps the text.
  int ReadSupplyAdc();
  void Carry(unsigned actions);

  BatteryRules m_rules;
  std::atomic<int32_t> m_ready{0};
  std::mutex m_textMutex;
  char m_adcText[128] = {};
};
