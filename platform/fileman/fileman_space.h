// The space of a card as the board reports it (never the host disk's).
#pragma once
#include <cstdint>
#include <string>

namespace bb::fileman {

struct CardSpace {
  uint64_t total = 0;
  uint64_t free = 0;
};

// Space of the card mounted at mountPath (board path). Returns false when
// the board has no such card.
bool QueryCardSpace(const std::string& mountPath, CardSpace* out);

}  // namespace bb::fileman
