#include "shell/gui_log.h"

#include <cstdarg>

#include "log/bb_log.h"

namespace {

bb::LogModule& DebugLog() {
  static bb::LogModule log("GUI", "[GUI] ");
  return log;
}

}  // namespace

void GuiDebugInit() { DebugLog().SetLevel(bb::LogLevelFromEnv("GUI")); }

void GuiDebug(int level, const char* format, ...) {
  if (!DebugLog().On(level)) return;
  va_list ap;
  va_start(ap, format);
  DebugLog().WriteV(format, ap);
  va_end(ap);
}

void GuiPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  bb::LogLine(nullptr, format, ap);
  va_end(ap);
}
