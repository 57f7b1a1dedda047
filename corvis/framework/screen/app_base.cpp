#include "screen/app_base.h"

#include <cstdarg>
#include <cstdio>

#include "shell/gui_log.h"

CApplicationBase::CApplicationBase() = default;
CApplicationBase::~CApplicationBase() = default;

// The line is built on the calling thread's stack: the calibration screen
// logs from its own thread while the receive thread runs the others.
void CApplicationBase::DebugLineV(const char* format, va_list ap) {
  char prefix[140] = "";
  if (m_name != nullptr) std::snprintf(prefix, sizeof prefix, "[%s] ", m_name);
  GuiLogLineV(prefix, format, ap);
}

void CApplicationBase::AppDebug(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  DebugLineV(format, ap);
  va_end(ap);
}

void CApplicationBase::AppDebug(int level, const char* format, ...) {
  if (level > m_debugLevel) return;
  va_list ap;
  va_start(ap, format);
  DebugLineV(format, ap);
  va_end(ap);
}
