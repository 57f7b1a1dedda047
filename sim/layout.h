// The board root's layout: the device paths the drivers use and the
// files that stand for them.
#pragma once
#include <sys/types.h>

#include <string>

#include "sim/sim_board.h"

namespace bb::sim {

constexpr const char* kAccNode = "/sys/devices/platform/soc/gpiokey/acc_raw";
constexpr const char* kDimmingNode = "/sys/devices/platform/led_dimming/mode";
constexpr const char* kWatchdogDir = "/sys/devices/platform/pmic-watchdog";
constexpr const char* kInsertNode = "/sys/devices/platform/soc/sdc0/sunxi_insert";
constexpr const char* kCsdNode = "/sys/block/mmcblk0/device/csd";
constexpr const char* kDiskDevpath = "/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";

// The GPIO lines of the board: over-current (0), rear camera (131), Wi-Fi
// supply (195), GPS supply (196), keys (199, 200, 201), lights (203, 204,
// 205), board supply (363).
constexpr int kGpioLines[] = {0, 131, 195, 196, 199, 200, 201, 203, 204, 205, 363};
constexpr int kGpioInputs[] = {0, 199, 200, 201};

std::string AdcNode(int channel);
std::string ThermalNode(int zone);

// The tools on the board's PATH: stand-ins that act on the simulated state,
// and host tools that are safe on the board's (mapped) paths, which the
// tool program journals and then runs.
extern const char* const kStandInTools[];
extern const char* const kHostTools[];

// Builds a board root in an empty or missing folder.
bool BuildLayout(const std::string& root, const BoardOptions& options, const std::string& tool,
                 std::string* error);
// Copies a host file to a new file of the board (an existing one is
// replaced, never written through). Returns 0 or -1 with errno set.
int CopyHostFile(const std::string& from, const std::string& to, mode_t mode);

// Writes the card's device nodes and sysfs nodes for a present card (or
// removes them), under the board lock.
void WriteCardNodes(const std::string& root, const CardState& card);

}  // namespace bb::sim
