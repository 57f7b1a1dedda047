/*
 * Creates the display driver with id 12, enables it and registers it in lcdDrv; no display device
 * is opened here.
 */
#include "drivers/lcd.h"

#include <unistd.h>

#include "drivers/device_drv.h"

CLcd::CLcd(int id, const char* name) : CPlainDriver(id, name, "BB_DEBUG_LCD", -1) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
}

CLcd::~CLcd() {
  if (m_fd >= 0) ::close(m_fd);
}

std::shared_ptr<CDriverBase> CreateLcdDriver() {
  auto d = std::make_shared<CLcd>(12, "Lcd Driver");
  d->Enable();
  lcdDrv.Set(d);
  return d;
}
