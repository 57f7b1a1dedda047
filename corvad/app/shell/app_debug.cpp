/*
 * Formats log and console text in a fixed stack buffer and hands it to one log module in a single
 * write. AppDebug filters by a process-wide level and stays silent until AppDebugInit has run,
 * while AppPrint and AppPrintRed heed neither. Level and switch are atomics, so one thread may
 * change the level while others log.
 */
#include "app/shell/app_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/bb_log.h"

namespace {

constexpr size_t kDebugLimit = 1024;

std::atomic<int> g_level{0};
std::atomic<bool> g_enabled{false};

// No prefix of its own: every text here is formatted whole first.
bb::LogModule& Out() {
  static bb::LogModule mod("APP", "");
  return mod;
}

// Formats into buf (size kDebugLimit) after prefix; returns the length.
size_t Format(char* buf, const char* prefix, const char* fmt, va_list ap) {
  size_t plen = std::strlen(prefix);
  std::memcpy(buf, prefix, plen);
  int n = std::vsnprintf(buf + plen, kDebugLimit - plen, fmt, ap);
  // vsnprintf returns the length the whole text would need: a 2,000-byte message gives 2000, and
  // the result is capped at 1023.
  if (n < 0) n = 0;
  size_t len = plen + static_cast<size_t>(n);
  return len >= kDebugLimit ? kDebugLimit - 1 : len;
}

void PrintLine(const char* before, const char* after, const char* fmt, va_list ap) {
  // A cut text ends at 1023; the 4-byte colour reset, the line end and the terminator then bring
  // it to 1029 of 1040 bytes.
  char buf[kDebugLimit + 16];
  size_t len = Format(buf, before, fmt, ap);
  bool newline = len > 0 && buf[len - 1] == '\n';
  if (newline) --len;
  size_t alen = std::strlen(after);
  std::memcpy(buf + len, after, alen);
  len += alen;
  buf[len++] = '\n';
  buf[len] = '\0';
  Out().Write("%s", buf);
}

}  // namespace

void AppDebugInit() {
  const char* v = std::getenv("BB_DEBUG_APP");
  g_level = v != nullptr ? std::atoi(v) : 0;
  g_enabled = true;
}

int AppDebugLevel() { return g_level; }
void AppDebugSetLevel(int level) { g_level = level; }

void AppDebug(int level, const char* fmt, ...) {
  if (!g_enabled || level > g_level) return;
  char buf[kDebugLimit];
  va_list ap;
  va_start(ap, fmt);
  Format(buf, "[APP] ", fmt, ap);
  va_end(ap);
  Out().Write("%s", buf);
}

void AppPrint(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  PrintLine("", "", fmt, ap);
  va_end(ap);
}

void AppPrintRed(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  PrintLine("\033[1m\033[31m", "\033[0m", fmt, ap);
  va_end(ap);
}
