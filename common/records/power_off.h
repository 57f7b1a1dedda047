// The stop request that corvad's state machine hands back to its main
// thread: what to do (end, power off, reboot, sleep) and why.
#pragma once
#include <cstddef>
#include <cstdint>

struct POWER_OFF {
  int32_t command;  // 0 end now; 4-6 power off; 7 reboot; 8-10 sleep or power off
  int32_t subtype;  // the reason
};
static_assert(sizeof(POWER_OFF) == 8, "POWER_OFF is a fixed record");
static_assert(offsetof(POWER_OFF, subtype) == 4);
