// The phone's remote settings record NETDEVICE_CONFIG: filled from the
// settings store for /getconfiguration, and judged and applied when the
// phone sends it back with /setconfiguration. A field counts as given only
// when it is 0 or more and inside its setting's range (sleepmode: not 255),
// and the time only when it is a whole "YYYY-MM-DD hh:mm:ss" of the clock
// window; what is not given changes nothing.
#pragma once
#include "records/network.h"

// What AppVerifyNetDeviceConfig finds.
enum NetConfigChange {
  NET_CONFIG_NO_CHANGE = 0,
  NET_CONFIG_CHANGE = 1,       // applied and the settings pushed again
  NET_CONFIG_RESTART = 2,      // hdr: applied, then the device restarts
  NET_CONFIG_FORMAT_RATE = 3,  // videoBitrate: applied, then the card is formatted
  NET_CONFIG_FORMAT_SPLIT = 4, // memoryAssign: the same
};

// Every field from the store (ldws and stopngo 0) and the local time; 1.
int AppGetNetDeviceConfig(NETDEVICE_CONFIG* out);
// A NetConfigChange; a changed time zone or summer time also has the GPS
// set the clock again.
int AppVerifyNetDeviceConfig(const NETDEVICE_CONFIG* in);
// Applies the given fields and the time (the clock and its chip, the
// four-hourly adjustment restarted), marks the store changed and saves it
// when the first card is ready; 1.
int AppSetNetDeviceConfig(const NETDEVICE_CONFIG* in);
// The ready notice that ends a waiting phone request (7009 on queue 7000).
int AppWifiPostReady(int status);
