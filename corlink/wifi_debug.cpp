/*
 * Keeps the one log module that WifiDebug writes through, created at first use.
 */
#include "wifi_debug.h"

namespace {
bb::LogModule& Module() {
  static bb::LogModule mod("WIFI", "[WIFI] ");
  return mod;
}
}  // namespace

const bb::LogModule& WifiLog() { return Module(); }

void WifiDebugInit() { Module().SetLevel(bb::LogLevelFromEnv("WIFI")); }
