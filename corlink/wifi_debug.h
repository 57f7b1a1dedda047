// corlink's log: "[WIFI] " lines at the level of BB_DEBUG_WIFI (-1 errors
// and 0 events always show; 3 echoes the configuration).
#pragma once
#include "log/bb_log.h"

const bb::LogModule& WifiLog();
// Reads the level from the environment again (tests change it).
void WifiDebugInit();

#define WifiDebug(level, ...) BB_LOG(WifiLog(), level, __VA_ARGS__)
