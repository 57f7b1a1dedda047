/*
 * Turns a printf-style call into one finished line and delivers it to the installed sink, or else
 * to stdout. The writing methods of LogModule add their prefix and end in LogLine, which measures,
 * formats and then picks the destination. The sink is shared by the whole process under a mutex,
 * which an atomic flag lets LogLine skip when no sink is set.
 */
#include "log/bb_log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace bb {

namespace {
std::mutex g_sinkMutex;
LogSink g_sink;
// Set while a sink is installed: lines to stdout then take no lock, so
// threads that log (a server's request lines) do not queue behind one
// another's write.
std::atomic<bool> g_hasSink{false};

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    // An interrupted write is retried. On another error the rest of the line is dropped without a
    // report.
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}
}  // namespace

int LogLevelFromEnv(const char* module) {
  char name[96];
  std::snprintf(name, sizeof name, "BB_DEBUG_%s", module);
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return 0;
  return std::atoi(v);
}

LogModule::LogModule(const char* envSuffix, const char* prefix)
    : prefix_(prefix), level_(LogLevelFromEnv(envSuffix)) {}

void LogModule::WriteV(const char* fmt, va_list ap) const { LogLine(prefix_, fmt, ap); }

void LogModule::Write(const char* fmt, ...) const {
  va_list ap;
  va_start(ap, fmt);
  LogLine(prefix_, fmt, ap);
  va_end(ap);
}

void LogModule::Print(int level, const char* fmt, ...) const {
  if (!On(level)) return;
  va_list ap;
  va_start(ap, fmt);
  LogLine(prefix_, fmt, ap);
  va_end(ap);
}

void LogLine(const char* prefix, const char* fmt, va_list ap) {
  char stackBuf[1024];
  char* buf = stackBuf;
  size_t plen = prefix ? std::strlen(prefix) : 0;
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and ap stays fresh for the real
  // formatting below.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  size_t total = plen + static_cast<size_t>(n);
  char* heap = nullptr;
  // The extra byte is the terminator: 1023 characters including the prefix still fit the stack
  // buffer, 1024 go to the heap.
  if (total + 1 > sizeof stackBuf) {
    heap = static_cast<char*>(std::malloc(total + 1));
    if (heap == nullptr) return;
    buf = heap;
  }
  if (plen) std::memcpy(buf, prefix, plen);
  std::vsnprintf(buf + plen, total + 1 - plen, fmt, ap);
  bool sunk = false;
  if (g_hasSink.load()) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // Tested again under the lock, as the sink may have been removed since the flag was read. The
    // sink runs with the mutex held, so it must not log through this module or call LogSetSink.
    if (g_sink) {
      g_sink(buf, total);
      sunk = true;
    }
  }
  // One write(2) a line: the kernel keeps whole lines apart.
  if (!sunk) WriteAll(STDOUT_FILENO, buf, total);
  std::free(heap);
}

void LogSetSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = std::move(sink);
  g_hasSink.store(static_cast<bool>(g_sink));
}

}  // namespace bb
