// A recording fake of the media player for the wrapper's tests: every call
// is kept as a line, and the media information and results come from the
// test.
#pragma once
#include <string>
#include <vector>

#include "media/vrkplayer.h"

namespace cormira_test {

struct FakePlayer {
  std::vector<std::string> calls;
  VRKPLAYER_MEDIA_PARAM media = {};                 // the last SetMedia
  std::vector<VRKPLAYER_MEDIA_INFO> info;           // GetMediaInfo of index i
  std::vector<uint8_t> frameRequest;                // the last ExtractFrame
  int result = 0;                                   // of every control call
  int64_t duration = 0, position = 0;
  bool createFails = false;

  void Clear() { calls.clear(); }
  // The calls whose line starts with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const;
};

FakePlayer& Fake();

}  // namespace cormira_test
