/*
 * Drives the supply line of the dongle over one GPIO and keeps a flag of the state it was last
 * given. Power() acquires the line on its first call and keeps the handle until Exit();
 * FakePower() changes the flag alone. Both work under m_lock, as does the release in Exit(),
 * because the optional monitor thread calls Power() too.
 */
#include "drivers/wifi.h"

#include <memory>

#include "drivers/device_drv.h"

CWifi::CWifi(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_WIFI") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Power(true);
}

CWifi::~CWifi() {
  Destroying();
  Exit();
}

void CWifi::Init() { Power(true); }

void CWifi::Exit() {
  // Comes before the lock: the monitor thread takes m_lock inside Power(), so waiting for it with
  // the lock held could block both.
  StopThread();
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpio != nullptr) bbGpioDeinit(m_gpio);
  m_gpio = nullptr;
}

void CWifi::Power(bool on) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpio == nullptr) {
    m_gpio = bbGpioInit(kPowerGpio);
    if (m_gpio == nullptr) {
      // Tried again at the next call.
      DrvDebug(0, "<<<<< WIFI POWER bbGpioInit(%d) returns NULL! >>>>>\n", kPowerGpio);
      return;
    }
  }
  if (on) {
    // The flag decides here, not the line: after FakePower(true) the line keeps its level.
    if (m_power.load() == 0) {
      // The level is set before the line becomes an output, so it does not start out low, and once
      // more afterwards.
      bbGpioSetValue(m_gpio, 1);
      bbGpioDirection(m_gpio, 1);
      bbGpioSetValue(m_gpio, 1);
      DrvDebug(0, "<<<<< WIFI POWER ON >>>>>\n");
    } else {
      DrvDebug(0, ">>>>> WIFI POWER is already ON <<<<<\n");
    }
    m_power = 1;
  } else {
    // Written even when the flag is already 0, since FakePower(false) may have cleared it with the
    // line still high.
    bbGpioSetValue(m_gpio, 0);
    bbGpioDirection(m_gpio, 1);
    bbGpioSetValue(m_gpio, 0);
    DrvDebug(0, "<<<<< WIFI POWER OFF >>>>>\n");
    m_power = 0;
  }
}

void CWifi::FakePower(bool on) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (on) {
    if (m_power.load() != 0) {
      DrvDebug(0, ">>>>> [fake] wifi already power on <<<<<\n");
    } else {
      DrvDebug(0, "<<<<< [fake] WIFI POWER ON >>>>>\n");
    }
    m_power = 1;
  } else {
    DrvDebug(0, "<<<<< [fake] WIFI POWER OFF >>>>>\n");
    m_power = 0;
  }
}

void CWifi::StartOverCurrentMonitor(int periodMs) {
  m_period = periodMs;
  StartThread();
}

void CWifi::Thread() {
  bbGpioLine* sense = bbGpioInit(kOverCurrentGpio);
  bbGpioDirection(sense, 0);
  DrvDebug(0, "wifi over current:%d, power:%d\n", bbGpioGetValue(sense), m_power.load());
  DrvDebug(0, "start Thread\n");
  while (m_run.load() != 0) {
    if (Sleep(m_period) == 0) break;
    if (m_enable.load() == 0) continue;
    if (bbGpioGetValue(sense) == 0) {
      DrvDebug(-1, "----------------------------------------\n" DRV_RED "[EVENT] WIFI Over Current" DRV_END
                   "\n----------------------------------------\n");
      Power(false);
    }
  }
  bbGpioDeinit(sense);
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateWifiDriver() {
  auto d = std::make_shared<CWifi>(17, "Wifi Driver");
  d->Enable();  // refused: the dongle's supply has no thread
  wifiDrv.Set(d);
  return d;
}
