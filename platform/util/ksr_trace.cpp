/*
 * Keeps one table of trace levels behind a mutex and checks each line against it before handing
 * the line to the log core. A level text is applied on top of the levels already set;
 * KSR_TraceInit and KSR_TraceEnd empty the table. The lock covers the lookup only, so a line is
 * formatted and written without holding it.
 */
#include "util/ksr_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "log/bb_log.h"

namespace {

struct Levels {
  int all = 0;
  std::vector<std::pair<std::string, int>> named;  // later entries win
};

std::mutex g_mu;
Levels g_levels;

bool ParseLevel(const std::string& text, int* out) {
  // At most four characters reach strtol, so its result cannot overflow and errno needs no check.
  if (text.empty() || text.size() > 4) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -1 || v > 99) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ValidModule(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  }
  return true;
}

int LevelLocked(const char* module) {
  // Searched from the back because a repeated module is appended, not replaced: after
  // "player:1,player:3" the answer is 3.
  for (auto it = g_levels.named.rbegin(); it != g_levels.named.rend(); ++it) {
    if (it->first == module) return it->second;
  }
  return g_levels.all;
}

}  // namespace

int KSR_TraceInit(int) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_levels = Levels{};
  return 0;
}

int KSR_TraceSetLevels(const char* spec) {
  if (spec == nullptr) return 0;
  int rc = 0;
  std::string s(spec);
  size_t pos = 0;
  std::lock_guard<std::mutex> lock(g_mu);
  // After the last item pos is s.size() + 1, which ends the loop. An empty text gives one empty
  // item, which is skipped.
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    if (comma == std::string::npos) comma = s.size();
    std::string item = s.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    size_t colon = item.find(':');
    int level = 0;
    std::string name = item.substr(0, colon);
    if (colon == std::string::npos || !ParseLevel(item.substr(colon + 1), &level) ||
        (name != "*" && !ValidModule(name))) {
      rc = -1;
      continue;
    }
    if (name == "*") {
      g_levels.all = level;
      // Drops the names set before the "*", so "player:3,*:1" leaves player at 1 while
      // "*:1,player:3" leaves it at 3.
      g_levels.named.clear();
    } else if (g_levels.named.size() < 64) {
      g_levels.named.emplace_back(name, level);
    }
  }
  return rc;
}

int KSR_TraceSetFromEnv(const char* fallback) {
  const char* v = std::getenv("KSR_TRACE");
  return KSR_TraceSetLevels(v != nullptr && *v != '\0' ? v : fallback);
}

int KSR_TraceLevel(const char* module) {
  std::lock_guard<std::mutex> lock(g_mu);
  return LevelLocked(module != nullptr ? module : "");
}

bool KSR_TraceOn(const char* module, int level) { return level <= KSR_TraceLevel(module); }

void KSR_Trace(const char* module, int level, const char* fmt, ...) {
  if (!KSR_TraceOn(module, level)) return;
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "[%s] ", module != nullptr ? module : "");
  va_list ap;
  va_start(ap, fmt);
  bb::LogLine(prefix, fmt, ap);
  va_end(ap);
}

void KSR_TraceEnd() { KSR_TraceInit(0); }
