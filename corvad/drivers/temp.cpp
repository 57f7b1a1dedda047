/*
 * Runs a thread that reads thermal zone 0, feeds the reading and the elapsed time to the step
 * machine, and turns the bits it answers into UI messages. The setters only store shared words,
 * which the thread picks up in a later cycle, so the steps and their timers change on the thread
 * alone. The constructor sets the limits before Init starts that thread.
 */
#include "drivers/temp.h"

#include <cstdlib>
#include <string>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/drv_post.h"
#include "gpio/bb_gpio.h"
#include "timer/timer.h"

namespace {

// The state machine's events.
constexpr int32_t kTempClearId = 224;     // APP_MSG_ID_UI_TEMP_CLEAR
constexpr int32_t kTempLcdOffId = 225;    // APP_MSG_ID_UI_TEMP_LCD_OFF
constexpr int32_t kTempPowerOffId = 230;  // APP_MSG_ID_UI_TEMP_POWER_OFF
constexpr int32_t kTempPowerOnId = 231;   // APP_MSG_ID_UI_TEMP_POWER_ON

const char kPluses[] = "++++++++++++++++++++++++++++++++++++++++++++++++++";


}  // namespace

CTemp::CTemp(int id, const char* name, CMicom*, CRtc*, CGsensor*)
    : CThreadDriver(id, name, "BB_DEBUG_TEMP"), m_rules(this) {
  const TEMP_INFO& d = kTempInfoDefaults;
  DrvDebug(0,
           "%s, ID:%d, Dbg:%d, powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, "
           "tempWait:%d, lcdWait:%d, clkWait:%d\n",
           m_name, m_id, m_debugLevel, d.powerOn, d.powerOff, d.lcdOn, d.lcdOff, d.clockDown, d.clockUp, d.tempWait,
           d.lcdWait, d.clkWait);
  m_rules.SetLimits(d);
  Init();
}

// Called here while m_rules still exists, because the thread works on it.
CTemp::~CTemp() { Destroying(); }

// The thread sleeps by m_rules.period, which Cycle raises to 1000 once the ring of readings is
// full; starting again brings back the short wait.
void CTemp::Init() {
  m_period = 20;
  m_rules.period = 20;
  StartThread();
}

void CTemp::SetOperationTemp(TEMP_INFO info) {
  m_rules.SetLimits(info);
  DrvDebug(0, "++ Temperature Set %s\n", kPluses);
  DrvDebug(0,
           "powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, lcdWait:%d "
           "clkWait:%d\n",
           info.powerOn, info.powerOff, info.lcdOn, info.lcdOff, info.clockDown, info.clockUp, info.tempWait,
           info.lcdWait, info.clkWait);
  DrvDebug(0, "%s\n", kPluses);
}

// The event switch is stored before the reset request, so the cycle that carries out the reset
// already works with the new setting.
void CTemp::SetEventGenerate(int on) {
  m_rules.events = on;
  m_rules.resetRequest = 1;
  DrvDebug(0, "%s\n", kPluses);
  DrvDebug(0, "High Temperature Event Set:%d\n", on);
  DrvDebug(0, "%s\n", kPluses);
}

// A zone other than 1 reads zone 0. A node text of 47250 gives 47 and 999 gives 0; a failed read
// also gives 0, which enters the average like a real reading.
int CTemp::Get_V5_Internal_Thermal_Read(int zone) {
  std::string text;
  std::string node = "/sys/devices/virtual/thermal/thermal_zone" + std::to_string(zone == 1 ? 1 : 0) + "/temp";
  if (bb::board::ReadNode(node, &text) != 0) return 0;
  int milli = std::atoi(text.c_str());
  return milli >= 1000 ? milli / 1000 : 0;
}

void CTemp::SetRecordMode(int mode) {
  m_recordMode = mode;
  m_drive = mode == 0 ? 1 : 0;
  int64_t now = static_cast<int64_t>(Clock_GetSystemElapseSEC());
  m_modeTime = now;
  DrvDebug(0, "Temp Record Mode Set - record:%s. time:%d\n", mode == 0 ? "DRIVE" : "PARK", static_cast<int>(now));
}

void CTemp::Thread() {
  bbAdc* adc = bbAdcInit(2);  // held for the thread's life
  DrvDebug(0, "start Thread\n");
  uint64_t last = Clock_GetSystemElapseMSEC();
  while (m_run.load() != 0) {
    // Copied once, so the time counted below matches the wait just made even if the shared period
    // changes meanwhile.
    int period = m_rules.period;
    // A sleep that returns 0 ends the thread without another reading.
    if (SleepClock(period) == 0) break;
    uint64_t now = Clock_GetSystemElapseMSEC();
    // The steps count the program's milliseconds; on the device (no time
    // scale) a cycle is its period.
    int ms = DrvClockScale() > 1 ? static_cast<int>(now >= last ? now - last : 0) : period;
    // Moved on in each cycle, so the next difference covers one cycle; a clock that went backwards
    // counted as 0 ms.
    last = now;
    unsigned act = m_rules.Cycle(Get_V5_Internal_Thermal_Read(0), ms, m_enable.load() != 0);
    // One cycle can answer display off and power off together; the display message is then posted
    // first.
    if ((act & TempRules::kPostLcdOff) != 0) DrvPostUi(kTempLcdOffId);
    if ((act & TempRules::kPostPowerOff) != 0) DrvPostUi(kTempPowerOffId);
    if ((act & TempRules::kPostPowerOn) != 0) DrvPostUi(kTempPowerOnId);
    if ((act & TempRules::kPostClear) != 0) DrvPostUi(kTempClearId);
  }
  if (adc != nullptr) bbAdcDeinit(adc);
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateTempDriver() {
  auto d = std::make_shared<CTemp>(8, "Temp Driver", nullptr, nullptr, nullptr);
  // Enabled before it is published, since a disabled driver averages but takes no steps.
  d->Enable();
  tempDrv.Set(d);
  return d;
}
