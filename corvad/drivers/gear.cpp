/*
 * Keeps a driver that runs only by its flag: the constructor's Init raises m_run, and the
 * destructor calls Exit while it is up.
 */
#include "drivers/gear.h"

CGear::CGear(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_GEAR") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CGear::~CGear() {
  DrvDebug(2, "~%s\n", m_name != nullptr ? m_name : "");
  if (m_run.load() != 0) Exit();
}

void CGear::Init() {
  m_period = 200;
  m_gearStatus = 0;
  m_run = 1;
}

void CGear::Exit() {
  StopRunning();
  m_enable = 0;
  DrvDebug(2, "thread - destroy\n");
}
