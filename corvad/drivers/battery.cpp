/*
 * Samples the supply ADC and the ACC input on a driver thread, passes each cycle's readings to
 * m_rules and carries out the action bits that come back. The thread first settles the ACC state,
 * the supply type and the low-voltage limit, then loops at the period m_rules holds. Callers on
 * other threads reach the rules through atomic words, while the text of the last ADC line has its
 * own mutex. Enable and Disable clear reEnabled, and the next enabled cycle then starts the rules
 * afresh.
 */
#include "drivers/battery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/drv_post.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr const char* kSupplyAdc = "/sys/devices/platform/gpadc_iio/gp1data";
constexpr const char* kSecondAdc = "/sys/devices/platform/gpadc_iio/gp2data";
constexpr const char* kAccInput = "/sys/devices/platform/soc/gpiokey/acc_raw";

// The state machine's events.
constexpr int32_t kLowVoltageId = 234;  // APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE
constexpr int32_t kAccInId = 236;       // APP_MSG_ID_UI_BATTERY_ACC_IN
constexpr int32_t kAccOutId = 237;      // APP_MSG_ID_UI_BATTERY_ACC_OUT
constexpr int32_t kDcOutId = 238;       // APP_MSG_ID_UI_BATTERY_DC_OUT

const char kPluses[] = "++++++++++++++++++++++++++++++++++++++++++++++++++";

// The first line of a node (at most 127 characters); false when it cannot
// be read.
bool ReadLine(const char* node, std::string* line) {
  std::string text;
  if (bb::board::ReadNode(node, &text) != 0) return false;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  if (text.size() > 127) text.resize(127);
  *line = text;
  return true;
}

// The number at the start of a line, as atoi reads it; false when the line
// holds none.
bool LeadingNumber(const std::string& line, int* value) {
  const char* s = line.c_str();
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // strtol leaves end at the start when it finds no number, so "abc" is refused, while "812 mV"
  // gives 812.
  if (end == s) return false;
  *value = static_cast<int>(v);
  return true;
}


}  // namespace

CBattery::CBattery(int id, const char* name, CMicom*, CObd*)
    : CThreadDriver(id, name, "BB_DEBUG_BATTERY"), m_rules(this) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

// Called here because the members the thread uses are destroyed before a base class destructor's
// body would run.
CBattery::~CBattery() { Destroying(); }

void CBattery::Init() {
  m_period = 10;
  // The thread paces itself by this word, which the rules raise to 50 once their ring is full, so
  // it is set before StartThread.
  m_rules.period = 10;
  StartThread();
}

void CBattery::Enable() {
  CThreadDriver::Enable();
  if (m_run.load() == 0) return;
  m_rules.accMonitor = 1;
  m_rules.reEnabled = 0;
}

void CBattery::Disable() {
  CThreadDriver::Disable();
  if (m_run.load() != 0) m_rules.reEnabled = 0;
}

// Stops only the ACC rule; the voltage and DC rules go on. Enable, or the rules' own restart after
// one, sets accMonitor again.
void CBattery::ACCDisable() {
  if (m_run.load() != 0) {
    m_rules.accMonitor = 0;
    DrvDebug(0, "thread disable\n");
  } else {
    DrvDebug(-1, "thread disable error - already destroy\n");
  }
}

void CBattery::MonitorEnable() {
  if (m_run.load() == 0) {
    DrvDebug(-1, "thread enable error - already destroy\n");
    return;
  }
  m_rules.monitorWindow = 60000;
  m_rules.monitorReadMs = 0;
  // A repeated call restarts the 500-ms read interval but prints the banner only when the monitor
  // was off.
  if (m_rules.monitor.exchange(1) == 0) {
    DrvDebug(0, "%s\n", kPluses);
    DrvDebug(0, "Battery Monitor Enable(%d)\n", 60000);
    DrvDebug(0, "%s\n", kPluses);
  }
}

void CBattery::MonitorDisable() {
  if (m_run.load() == 0) {
    DrvDebug(-1, "thread disable error - already destroy\n");
    return;
  }
  m_rules.monitorWindow = 0;
  m_rules.monitorReadMs = 0;
  if (m_rules.monitor.exchange(0) != 0) {
    DrvDebug(0, "%s\n", kPluses);
    DrvDebug(0, "Battery Monitor Disable\n");
    DrvDebug(0, "%s\n", kPluses);
  }
}

void CBattery::SetLowVoltageEventGenerate(int on) {
  m_rules.lowVoltageEvent = on;
  DrvDebug(0, "%s\n", kPluses);
  DrvDebug(0, "Low Voltage Event Set:%d, Volt:%2.1f\n", on, m_rules.lowLimit.load());
  DrvDebug(0, "%s\n", kPluses);
}

void CBattery::SetLowVoltageLimit() {
  // The limit is looked up by voltage type, so it has to be set again after the type changes. A
  // limit of 0 or less switches the low-voltage rule off.
  float limit = GetLowBatteryVoltageValue(GetVoltageType());
  m_rules.lowLimit = limit;
  if (limit <= 0.0f) {
    DrvDebug(0, "%s\n", kPluses);
    DrvDebug(0, "Low Voltage Event Disable\n");
    DrvDebug(0, "%s\n", kPluses);
  }
  DrvDebug(0, "Set Low Voltage Limit:%2.1f\n", limit);
}

std::string CBattery::GetV3ADCStr() {
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_adcText;
}

void CBattery::SetV3ADCStr(const char* text) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  std::memset(m_adcText, 0, sizeof m_adcText);
  // At most 127 characters are copied over a zeroed buffer, so the text is terminated even when
  // cut; null just empties it.
  if (text != nullptr) std::strncpy(m_adcText, text, sizeof m_adcText - 1);
}

int CBattery::ReadSupplyAdc() {
  std::string line;
  if (!ReadLine(kSupplyAdc, &line)) return BatteryRules::kUnreadable;
  // The text is kept even when it holds no number; a failed read leaves the previous text in
  // place.
  SetV3ADCStr(line.c_str());
  int count = 0;
  return LeadingNumber(line, &count) ? count : BatteryRules::kUnreadable;
}

int CBattery::GetV5ADCValue() {
  int count = ReadSupplyAdc();
  return count == BatteryRules::kUnreadable ? 0 : count;
}

int CBattery::GetHWACCStatus() {
  std::string line;
  int value = 0;
  // The input is active low, and a node that cannot be read counts as ACC on, so a failed read
  // does not look like parking.
  if (!ReadLine(kAccInput, &line)) return 1;
  if (!LeadingNumber(line, &value)) value = 0;  // as atoi reads it
  return value < 1 ? 1 : 0;
}

int CBattery::VoltageConvert(int mV) { return BatteryVoltageConvert(mV, DeviceDrvRearCamConnected() != 0); }

int CBattery::GetV5DCConvert(int adc) {
  // For example, 1500 counts give 12000 mV, and 11650 mV after the correction without a rear
  // camera.
  int v = VoltageConvert(Adc2Voltage(adc));
  return v < 0 ? 0 : v;
}

int CBattery::GetHWBatteryLevel(int* adc, int* mV) {
  return m_rules.LevelRead(ReadSupplyAdc(), DeviceDrvRearCamConnected() != 0, adc, mV);
}

int CBattery::GetHWDCStatus(int recordMode, int acc) {
  return m_rules.DcSample(ReadSupplyAdc(), recordMode, acc, DeviceDrvRearCamConnected() != 0);
}

int CBattery::GetHWDCStatusInit() {
  m_rules.DcClear();
  // These five samples fill the cleared ring and answer 1 whatever they read; the sixth is the
  // first that is judged. Mode 1 keeps the quick check for driving out of it.
  for (int i = 0; i < 5; ++i) GetHWDCStatus(1, 0);
  return GetHWDCStatus(1, 0);
}

int CBattery::SetHWBatteryType() {
  int sum = 0;
  for (int i = 0; i < 3; ++i) sum += GetV5ADCValue();
  // The threshold applies after the correction: an average of 2400 counts is 18592 mV, or 18092
  // without a rear camera, so 24; 2300 counts give 17851 mV and so 12. An unreadable sample adds
  // 0, and three of them end in 12.
  int type = VoltageConvert(Adc2Voltage(sum / 3)) >= 18000 ? 24 : 12;
  SetVoltageType(type);
  return type;
}

int CBattery::GetV3LRADCSwitchRead() {
  std::string line;
  int count = 0;
  if (!ReadLine(kSecondAdc, &line) || !LeadingNumber(line, &count)) return 0;
  return count;
}

int CBattery::GetV3LRADCSwitchConvert(int v) {
  // An unreadable node arrives here as 0 and so gives -1; 101 to 2000 gives 0.
  if (v < 101) return -1;
  return v > 2000 ? 1 : 0;
}

// One cycle can set several bits, such as kRearCamOff, kPostDcOut and kDisable, so each is tested
// by itself. The camera's power is switched before the event is posted.
void CBattery::Carry(unsigned act) {
  if ((act & BatteryRules::kRearCamOff) != 0) DeviceDrvRearCamPower(false);
  if ((act & BatteryRules::kRearCamOn) != 0) DeviceDrvRearCamPower(true);
  if ((act & BatteryRules::kPostLowVoltage) != 0) DrvPostUi(kLowVoltageId);
  if ((act & BatteryRules::kPostDcOut) != 0) DrvPostUi(kDcOutId);
  if ((act & BatteryRules::kPostAccIn) != 0) DrvPostUi(kAccInId);
  if ((act & BatteryRules::kPostAccOut) != 0) DrvPostUi(kAccOutId);
  if ((act & BatteryRules::kDisable) != 0) Disable();
  if ((act & BatteryRules::kAccDisable) != 0) ACCDisable();
}

void CBattery::Thread() {
  DrvDebug(0, "start Thread\n");
  int acc = GetHWACCStatus();
  m_rules.accDecision = acc > 0 ? 1 : 0;
  DrvDebug(0, "ACC : %d, decision : %d\n", acc, acc);
  m_rules.dcDecision = 1;
  DrvDebug(0, "DC : %d, decision : %d\n", 1, 1);
  SetHWBatteryType();
  SetLowVoltageLimit();
  DrvDebug(0, "System voltage decision - %d, low voltage:%02.1f\n", GetVoltageType(), GetLowLimitVoltage());
  m_rules.Start(acc);
  // Set only after type, limit and rule state are in place, so whoever sees ready can use them.
  m_ready = 1;

  uint64_t last = Clock_GetSystemElapseMSEC();
  while (m_run.load() != 0) {
    // One period of the program's clock since the start of the last cycle.
    int period = m_rules.period;
    uint64_t now = Clock_GetSystemElapseMSEC();
    // Sleeps only what the last cycle left of the period: with 50 ms and 12 already spent, 38. The
    // min keeps an overrun from going negative, and a clock that has moved back gives a full
    // period.
    int wait = now < last ? period : static_cast<int>(period - std::min<uint64_t>(now - last, period));
    bool stopped = false;
    do {
      // At least 1 ms is slept per cycle even after an overrun; a result of 0 ends the thread's
      // loop.
      if (SleepClock(wait > 0 ? wait : 1) == 0) stopped = true;
      now = Clock_GetSystemElapseMSEC();
      wait = now >= last ? period - static_cast<int>(std::min<uint64_t>(now - last, period)) : 0;
    } while (!stopped && wait > 0);
    if (stopped) break;
    // The rules count the program's milliseconds; on the device (no time
    // scale) a cycle is its period.
    int ms = DrvClockScale() > 1 ? static_cast<int>(now >= last ? now - last : 0) : period;
    last = now;

    bool enabled = m_enable.load() != 0;
    BatteryRules::Readings in;
    // While disabled the nodes are not read, but Cycle still runs with default readings, because
    // its supercap timer must go on and it has to note the disabled state.
    if (enabled) {
      in.adc = ReadSupplyAdc();
      in.acc = GetHWACCStatus();
      in.rearCamConnected = DeviceDrvRearCamConnected() != 0;
      in.rearCamExists = DeviceDrvRearCamExists();
      in.rearCamPowered = DeviceDrvRearCamPowered();
    }
    Carry(m_rules.Cycle(in, ms, enabled));
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateBatteryDriver() {
  // The constructor starts the thread, so it may already be sampling before Enable is called.
  auto d = std::make_shared<CBattery>(1, "Battery Driver", nullptr, nullptr);
  d->Enable();
  batteryDrv.Set(d);
  // No later driver starts before the supply is classified.
  DeviceDrvBatteryWaitInit();
  return d;
}
