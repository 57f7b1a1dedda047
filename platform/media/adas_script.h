// The scripted driver-assistance engine's scenario, a text file on the
// simulated board (sim/adas) that `boardsim adas ...` writes, one entry a
// line:
//   at SECONDS KIND [VALUE]   due SECONDS of media time after the engine's start
//   now KIND [VALUE]          due at once (taken when the line is added)
// KIND: ldws left|right, fcws N, fvsa, tlds red|green, rcws, raw left|right,
// stopngo stop|go|wait, speed N (the speed the engine's request header
// carries, -1 none), ms N (the processing time the results report).
#pragma once
#include <cstdint>
#include <string>

namespace bb::media {

struct AdasScriptEntry {
  enum Kind { kLdws, kFcws, kFvsa, kTlds, kRcws, kRaw, kStopngo, kSpeed, kMs };
  bool now = false;
  int64_t atUs = 0;
  Kind kind = kLdws;
  int32_t value = 0;
};

// The board file of the scenario.
constexpr const char* kAdasScriptPath = "/sim/adas";

// Parses one line (without its line end). False for anything else.
bool ParseAdasScriptLine(const std::string& line, AdasScriptEntry* out);

}  // namespace bb::media
