// The dongle's interface and the access point: address, MAC, connect,
// control_ap start and stop, the driver modules and the dongle's supply.
#pragma once

constexpr int kWifiPowerGpio = 195;

// The interface's IPv4 address as dotted text into out (32 bytes): 1, or
// -1 when it has none.
int wifi_get_IP(const char* ifname, char* out);
// The first line of /sys/class/net/<interface>/address into buf (cleared,
// at most len - 1 characters): 1, or 0 when the file cannot be opened.
int wifi_get_mac_address(char* buf, int len);
// Checks the configuration, sets the interface's address prefix.1 and
// starts the access point: 1, or 0.
int wifi_connect();
// Runs control_ap start: 1, or 0 (a MAC address that cannot be read or is
// malformed, for a configuration not from the card).
int wifi_start_dhcpd();
// Runs control_ap stop when the access point was started.
void wifi_stop_dhcpd();
// Loads the AP DRIVER modules; the status of the last insmod (0 when none
// ran).
int wifi_insert_driver();
// Switches the dongle's supply (GPIO line 195).
void wifiPower(bool on);
