/*
 * Derives the status nodes from two inputs: the stored code of each channel and the state of the
 * camera supply. A change to either, through SetRearCode or RearNodeWritten, ends in Sync, which
 * recomputes the nodes under the lock its caller holds. The stored codes outlast a power-off; only
 * the nodes go to 00.
 */
#include "board/sim_rear.h"

#include <sys/stat.h>

#include <cerrno>

#include "board/sim_state.h"

namespace bb::board::sim {

namespace {

std::string RearFile(const std::string& root) { return SimDir(root) + "/rear"; }

const std::string& PowerGpioValue() {
  static const std::string node = "/sys/class/gpio/gpio" + std::to_string(kRearPowerGpio) + "/value";
  return node;
}

// Under the BoardLock.
int Sync(const std::string& root) {
  bool powered = RearPowered(root);
  for (int ch = 0; ch < kRearReceiverChannels; ++ch) {
    std::string want = (powered ? RearCode(root, ch) : std::string("00")) + "\n";
    std::string have;
    if (ReadFile(root + RearStatusNode(ch), &have) && have == want) continue;
    if (WriteFileAtomic(root + RearStatusNode(ch), want) != 0) return -1;
  }
  return 0;
}

}  // namespace

std::string RearStatusNode(int ch) { return "/sys/devices/platform/n5/status" + std::to_string(ch); }

bool RearPowered(const std::string& root) {
  std::string v;
  struct stat st;
  // Where the node exists it alone decides; the GPIO value is not consulted.
  bool node = ::stat((root + kRearPowerNode).c_str(), &st) == 0;
  return ReadFile(root + (node ? std::string(kRearPowerNode) : PowerGpioValue()), &v) && !v.empty() && v[0] == '1';
}

std::string RearCode(const std::string& root, int ch) {
  auto kv = LoadKeyValues(RearFile(root));
  auto it = kv.find(std::to_string(ch));
  return it == kv.end() || it->second.empty() ? "00" : it->second;
}

int SetRearCode(const std::string& root, int ch, const std::string& code) {
  // These characters would break the key=value line; an empty code is accepted and reads back as
  // 00.
  if (ch < 0 || ch >= kRearReceiverChannels || code.find_first_of(" \t\r\n=") != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  BoardLock lock(root);
  auto kv = LoadKeyValues(RearFile(root));
  kv[std::to_string(ch)] = code;
  if (SaveKeyValues(RearFile(root), kv) != 0) return -1;
  return Sync(root);
}

void RearNodeWritten(const std::string& root, const std::string& devicePath) {
  // Writes to other nodes return here, before the lock is taken.
  if (devicePath != kRearPowerNode && devicePath != PowerGpioValue()) return;
  BoardLock lock(root);
  Sync(root);
}

}  // namespace bb::board::sim
