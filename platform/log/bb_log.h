// Log core: one module per subsystem, a bracketed prefix and a level read
// once from BB_DEBUG_<module> (0 when unset). A line at level L prints when
// L is not above the module's level, so level -1 always prints. Each line is
// formatted first and written with one write(2), so lines from many threads
// never interleave. When the level is off, BB_LOG does not even evaluate its
// arguments.
#pragma once
#include <cstdarg>
#include <functional>
#include <string>

namespace bb {

// Reads BB_DEBUG_<module>: an integer, 0 when unset or not a number.
int LogLevelFromEnv(const char* module);

class LogModule {
 public:
  // envSuffix: "APP" reads BB_DEBUG_APP; prefix: "[APP] ".
  LogModule(const char* envSuffix, const char* prefix);
  bool On(int level) const { return level <= level_; }
  int Level() const { return level_; }
  void SetLevel(int level) { level_ = level; }
  const char* Prefix() const { return prefix_; }
  void Write(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void WriteV(const char* fmt, va_list ap) const;
  // Prints when level is on; prefer BB_LOG, which skips argument evaluation.
  void Print(int level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

 private:
  const char* prefix_;
  int level_;
};

// Formats prefix + message into one buffer and hands it to the sink in one
// piece (stdout by default).
void LogLine(const char* prefix, const char* fmt, va_list ap);

// Tests capture output by installing a sink; nullptr restores stdout.
using LogSink = std::function<void(const char* line, size_t len)>;
void LogSetSink(LogSink sink);

}  // namespace bb

#define BB_LOG(mod, level, ...)                       \
  do {                                                \
    if ((mod).On(level)) (mod).Write(__VA_ARGS__);    \
  } while (0)
