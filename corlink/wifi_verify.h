// The name check: the network name the interface broadcasts against the
// configured one.
#pragma once
#include <string>

// The broadcast name, wrapped in quotes, against the quoted SSID slot of
// length len: its first len - 1 characters must match. The slot's closing
// quote is not compared, so a name that begins with the configured one
// passes; that is what lets the name with the MAC suffix pass.
bool NameMatches(const std::string& quotedName, const char* ssid, int len);

// Up to 10 runs of "iwgetid -r", pausing 100 ms only after a run without
// output: 1 when a name matched, else 0. Keeps the last name read.
int wifi_verify_ap(const char* ssid, int len);
