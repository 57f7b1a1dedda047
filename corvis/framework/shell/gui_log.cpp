/*
 * Formats each line into a stack buffer and passes it on as one finished string. GuiDebug filters
 * by level and adds the module's prefix, GuiPrint does neither, and both end in GuiLogLineV.
 */
#include "shell/gui_log.h"

#include <cstdio>
#include <cstring>

#include "log/bb_log.h"

namespace {

constexpr size_t kLineSize = 1024;

bb::LogModule& DebugLog() {
  static bb::LogModule log("GUI", "[GUI] ");
  return log;
}

void Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Emit(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  bb::LogLine(nullptr, format, ap);
  va_end(ap);
}

}  // namespace

void GuiDebugInit() { DebugLog().SetLevel(bb::LogLevelFromEnv("GUI")); }

int GuiDebugLevel() { return DebugLog().Level(); }

void GuiLogLineV(const char* prefix, const char* format, va_list ap) {
  char line[kLineSize];
  size_t n = 0;
  if (prefix != nullptr) {
    n = std::strlen(prefix);
    // Keeps one byte for the terminator: a prefix of 1023 characters or more fills the line, and
    // vsnprintf then writes only the '\0'.
    if (n >= sizeof line) n = sizeof line - 1;
    std::memcpy(line, prefix, n);
  }
  std::vsnprintf(line + n, sizeof line - n, format, ap);
  // The finished text may contain percent signs, so it must be an argument and not the format.
  Emit("%s", line);
}

void GuiDebug(int level, const char* format, ...) {
  if (!DebugLog().On(level)) return;
  va_list ap;
  va_start(ap, format);
  GuiLogLineV(DebugLog().Prefix(), format, ap);
  va_end(ap);
}

void GuiPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  GuiLogLineV(nullptr, format, ap);
  va_end(ap);
}
