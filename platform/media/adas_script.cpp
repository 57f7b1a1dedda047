/*
 * Turns one scenario line into a timed entry, or rejects it whole. The parser splits the line into
 * words, reads the due time, then the kind and its value, with k marking where the kind stands.
 * The result is built in a local entry and copied out only on success, so a bad line leaves *out
 * as it was.
 */
#include "media/adas_script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace bb::media {

namespace {

bool Int(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // The whole word must be a number, so "12x" fails, and the range keeps v within int32_t.
  // Negative values pass, which "speed -1" needs.
  if (errno != 0 || *end != '\0' || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool ParseAdasScriptLine(const std::string& line, AdasScriptEntry* out) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  AdasScriptEntry e;
  size_t k = 0;
  if (w.size() >= 2 && w[0] == "now") {
    e.now = true;
    k = 1;
  } else if (w.size() >= 3 && w[0] == "at") {
    char* end = nullptr;
    double s = std::strtod(w[1].c_str(), &end);
    if (*end != '\0' || !std::isfinite(s) || s < 0 || s > 86400) return false;
    e.atUs = static_cast<int64_t>(std::llround(s * 1e6));
    k = 2;
  } else {
    return false;
  }
  const std::string& kind = w[k];
  const std::string arg = k + 1 < w.size() ? w[k + 1] : "";
  // At most one word may follow the kind: "at 1.5 fcws 3" has k = 2 and four words, which just
  // passes.
  if (w.size() > k + 2) return false;
  // The value is first plus the position in names: "green" gives 1 + 1 = 2, "wait" gives 0 + 2 =
  // 2. A missing argument is empty and matches no name.
  auto pick = [&](AdasScriptEntry::Kind kd, std::initializer_list<const char*> names, int first) {
    int v = first;
    for (const char* n : names) {
      if (arg == n) {
        e.kind = kd;
        e.value = v;
        return true;
      }
      v++;
    }
    return false;
  };
  bool ok;
  if (kind == "ldws") ok = pick(AdasScriptEntry::kLdws, {"left", "right"}, 1);
  else if (kind == "raw") ok = pick(AdasScriptEntry::kRaw, {"left", "right"}, 1);
  else if (kind == "tlds") ok = pick(AdasScriptEntry::kTlds, {"red", "green"}, 1);
  else if (kind == "stopngo") ok = pick(AdasScriptEntry::kStopngo, {"stop", "go", "wait"}, 0);
  else if (kind == "fvsa" || kind == "rcws") {
    ok = arg.empty();
    e.kind = kind == "fvsa" ? AdasScriptEntry::kFvsa : AdasScriptEntry::kRcws;
    e.value = 1;
  } else if (kind == "fcws" || kind == "speed" || kind == "ms") {
    e.kind = kind == "fcws" ? AdasScriptEntry::kFcws : kind == "speed" ? AdasScriptEntry::kSpeed : AdasScriptEntry::kMs;
    ok = Int(arg, &e.value);
  } else {
    ok = false;
  }
  if (ok) *out = e;
  return ok;
}

}  // namespace bb::media
