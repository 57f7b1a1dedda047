// The frame of a reverse-gear input driver: it keeps a gear state that
// nothing sets and has no thread. This edition never creates it.
#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/driver_base.h"

class CGear : public CThreadDriver {
 public:
  CGear(int id, const char* name);
  ~CGear() override;

  // The poll period and the run flag; no thread is started.
  void Init() override;
  // Drops the run and enable flags; there is no thread to join.
  void Exit() override;

  int GetHWGearStatus() { return 0; }
  int GetHWD1Status() { return 0; }
  int GetGearStatus() { return m_gearStatus; }
  int GetGearStatusRaw() { return m_gearStatusRaw; }
  void SetGearStatusRaw(int v) { m_gearStatusRaw = v; }

 protected:
  void Thread() override {}

 private:
  std::atomic<int32_t> m_gearStatus{0};
  std::atomic<int32_t> m_gearStatusRaw{0};
};
