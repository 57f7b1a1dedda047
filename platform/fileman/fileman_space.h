// The space of a card as the board reports it for the card's file system.
#pragma once
#include <cstdint>
#include <string>

namespace bb::fileman {

struct CardSpace {
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t unit = 1;  // allocation unit (cluster): a file takes whole units
};

// Space of the card mounted at mountPath (board path). Returns false when
// no card file system is mounted there.
bool QueryCardSpace(const std::string& mountPath, CardSpace* out);

}  // namespace bb::fileman
