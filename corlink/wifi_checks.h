// What corlink hands to the board's tools, checked before use. Values come
// from network_ap.cfg, which may sit on the card, and from the phone, so
// each one must be what its tool expects and nothing more; the tools run
// with argument lists, never through a shell.
#pragma once
#include <string>
#include <vector>

#include "netcfg/netcfg.h"

// The folder of the installed programs, the only place driver modules are
// loaded from.
constexpr const char* kInstallFolder = "/mnt/blackbox/bin";

// An interface name: 1 to 15 of [A-Za-z0-9_.-].
bool ValidInterfaceName(const std::string& name);
// The network prefix of the APIP value: the text before its last '.',
// which must be three decimal octets (0-255, at most three digits each).
bool NetworkPrefix(const char* apip, std::string* prefix);
// A MAC address as the interface's address file gives it:
// xx:xx:xx:xx:xx:xx in hexadecimal digits, then at most a line end.
bool ValidMacText(const std::string& mac);

// The access point as the configuration gives it, every field checked.
struct AP_SETTINGS {
  std::string interfaceName;
  std::string prefix;  // the access point's network; the device is prefix.1
  std::string name;    // the SSID slot without its quotes
  std::string key;     // the WPAPSK slot without its quotes
};
// The name and the key must each be one value in quotes (a quote inside
// would have split it into other words) and fit for an access point
// (ValidSsid, ValidKey).
// False when a field is not acceptable; *bad then names it (never its
// value).
bool ApSettingsFrom(const bb::netcfg::NET_AP_CONFIG& cfg, AP_SETTINGS* out, const char** bad);

// "control_ap start <prefix> <name> <key>"; with a MAC address (a
// configuration not from the card) the name gets "_" and the last three
// octets of it. False when the MAC text is malformed or the name grows
// past 32 characters.
bool ApStartArgv(const AP_SETTINGS& ap, const std::string& mac, std::vector<std::string>* argv);
// "ifconfig <interface> <prefix>.1 netmask 255.255.255.0 up"
std::vector<std::string> InterfaceUpArgv(const AP_SETTINGS& ap);

// The insmod runs for the AP DRIVER items: each item must name a regular
// file directly in the install folder (a bare name or the folder's path);
// the others, and empty items, go to *skipped with the reason.
struct DRIVER_ITEM {
  std::string item;
  std::vector<std::string> argv;  // empty when skipped
  const char* skipped;            // why, when skipped
};
std::vector<DRIVER_ITEM> DriverItems(const char* apDriverSlot);

// The words of argv joined by blanks, for the log.
std::string Joined(const std::vector<std::string>& argv);
