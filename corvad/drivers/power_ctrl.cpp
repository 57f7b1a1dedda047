/*
 * Drives one GPIO output that Init sets high and TurnOff sets low. m_lock covers each use of the
 * handle, and after Exit the switching calls only log.
 */
#include "drivers/power_ctrl.h"

CPowerCtrl::CPowerCtrl(int id, const char* name) : CPlainDriver(id, name, "BB_DEBUG_POWERCTRL", -1) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CPowerCtrl::~CPowerCtrl() {
  DrvDebug(2, "~%s\n", m_name);
  Exit();
}

void CPowerCtrl::Init() {
  std::lock_guard<std::mutex> lock(m_lock);
  // A repeated Init keeps the handle it already has.
  if (m_gpio == nullptr) m_gpio = bbGpioInit(kGpio);
  // Driven high as the line becomes an output: the supply never drops.
  bbGpioSetValue(m_gpio, 1);
  bbGpioDirection(m_gpio, 1);
}

void CPowerCtrl::Exit() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpio != nullptr) bbGpioDeinit(m_gpio);
  // Cleared so that TurnOn and TurnOff skip the released line and a later Init claims it again.
  m_gpio = nullptr;
}

void CPowerCtrl::TurnOn() {
  DrvDebug(0, "---------\n" DRV_RED " Turn On " DRV_END "\n---------\n");
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpio != nullptr) bbGpioSetValue(m_gpio, 1);
}

void CPowerCtrl::TurnOff() {
  DrvDebug(0, "----------\n" DRV_RED " Turn Off " DRV_END "\n----------\n");
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpio != nullptr) bbGpioSetValue(m_gpio, 0);
}

void CPowerCtrl::SensorOff() {}
