// The Wi-Fi dongle on the USB bus, found in the kernel's USB device list.
#pragma once
#include <string>

constexpr const char* kUsbDeviceList = "/sys/kernel/debug/usb/devices";
constexpr int kDongle8179 = 8179;     // "ProdID=8179", kept as the decimal number
constexpr int kDongle902d = 0x902d;   // "ProdID=902d", 36909

// The dongle's product number from the list's text, 0 when it holds none.
// "ProdID=902d" ends the scan; "ProdID=8179" is noted and the scan goes on;
// a line naming a "Product" with "WLAN" in it (in any case) ends it. Lines
// are read as 255 characters at most, the rest as a line of its own.
int DongleFromUsbList(const std::string& text);

// Scans the device list: the product number, or 0 when no dongle is listed
// or the list cannot be read. verbose logs the result.
int wifi_dongle_detect(int verbose);
