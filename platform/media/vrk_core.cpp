/*
 * Counts the framework's users under a mutex and swaps libav's process-wide log callback on the
 * first vrk_init and the last vrk_deinit.
 */
#include "media/vrk_core.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "util/ksr_trace.h"

namespace {

std::mutex g_mu;
int g_users = 0;

void LibavLine(void*, int level, const char* fmt, va_list ap) {
  // libav's numbers grow as messages matter less, so this drops debug output.
  if (level > AV_LOG_VERBOSE) return;
  int trace = level <= AV_LOG_ERROR ? 1 : level <= AV_LOG_WARNING ? 2 : 4;
  if (!KSR_TraceOn("libav", trace)) return;
  char line[512];
  std::vsnprintf(line, sizeof line, fmt, ap);
  KSR_Trace("libav", trace, "%s", line);
}

}  // namespace

int vrk_init(const char* cachePath) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_users++ == 0) {
    av_log_set_callback(LibavLine);
    KSR_TRACE("vrk", 1, "framework start (plug-in cache %s)\n", cachePath != nullptr ? cachePath : "none");
  }
  return 0;
}

int vrk_deinit() {
  std::lock_guard<std::mutex> lock(g_mu);
  // The test for a positive count keeps an extra vrk_deinit from driving it below zero.
  if (g_users > 0 && --g_users == 0) {
    av_log_set_callback(av_log_default_callback);
    KSR_TRACE("vrk", 1, "framework end\n");
  }
  return 0;
}
