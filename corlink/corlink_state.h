// corlink's process state: one thread owns all of it.
#pragma once
#include "gpio/bb_gpio.h"
#include "netcfg/netcfg.h"

// Link states of the monitor. 2 is handled like 3, anything above 3 like 5.
enum WIFI_LINK_STATE : int {
  WIFI_LINK_NONE = 0,       // no dongle seen: look for it
  WIFI_LINK_DONGLE = 1,     // dongle present: connect next
  WIFI_LINK_AP_STARTED = 3, // access point started: wait for the address
  WIFI_LINK_UP = 5,         // address up and name checked: watch
};

struct CORLINK_STATE {
  int linkState;
  bool apStarted;       // control_ap start has run, and no stop since
  int checkResult;      // last name check: 1 passed, 0 failed
  bool exitRequested;   // 9004 came: the program ends after this monitor
  bbGpioLine* power;    // the dongle's supply line, once first switched
  char lastName[132];   // the last network name the check read, in quotes
  bb::netcfg::NET_AP_CONFIG cfg;
};

CORLINK_STATE& Corlink();
// Back to the state at start: nothing seen, nothing held, defaults.
void CorlinkReset();

// Sleeps ms milliseconds; a signal cuts the sleep short, so the monitor
// sees its run flag at once.
void WifiSleepMs(int ms);
