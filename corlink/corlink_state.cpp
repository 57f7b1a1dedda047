/*
 * Holds the one process-wide state and resets it, giving the supply line back before the record
 * that points to it is wiped.
 */
#include "corlink_state.h"

#include <cstring>
#include <ctime>

CORLINK_STATE& Corlink() {
  static CORLINK_STATE state;
  return state;
}

void CorlinkReset() {
  CORLINK_STATE& s = Corlink();
  if (s.power != nullptr) bbGpioDeinit(s.power);
  std::memset(&s, 0, sizeof s);
  bb::netcfg::SetDefaults(&s.cfg);
}

void WifiSleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}
