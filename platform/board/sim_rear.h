// The rear camera behind the AHD receiver of a simulated board, shared by
// the seam (the hook on the camera's supply) and the harness (boardsim
// rear).
//
// <root>/sim/rear holds, per receiver channel 0 to 3, the code the receiver
// reports while the camera is powered ("07" a camera of 1920, "00" none).
// What the programs read follows it: while the camera supply is on, each
// /sys/devices/platform/n5/status<ch> holds its channel's code; while it is
// off, "00". The supply is /sys/devices/platform/n5/sensor_power_en, or
// GPIO 131's value on a board without that node.
#pragma once
#include <string>

namespace bb::board::sim {

constexpr int kRearReceiverChannels = 4;
constexpr int kRearPowerGpio = 131;
constexpr const char* kRearPowerNode = "/sys/devices/platform/n5/sensor_power_en";

std::string RearStatusNode(int ch);
bool RearPowered(const std::string& root);
// The code of a channel ("00" when none was set).
std::string RearCode(const std::string& root, int ch);
// Sets the code of a channel and brings the status nodes in line. Takes
// the BoardLock.
int SetRearCode(const std::string& root, int ch, const std::string& code);

// The seam's hook on node writes: a write to the camera's supply switches
// the status nodes.
void RearNodeWritten(const std::string& root, const std::string& devicePath);

}  // namespace bb::board::sim
