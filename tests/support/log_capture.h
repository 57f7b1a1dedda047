// Captures the log lines of this process for the length of a test.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/bb_log.h"

namespace bbtest {

class LogCapture {
 public:
  LogCapture() {
    bb::LogSetSink([this](const char* line, size_t len) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(line, len);
    });
  }
  ~LogCapture() { bb::LogSetSink(nullptr); }

  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
  size_t Count(const std::string& part) const {
    std::string t = Text();
    size_t n = 0;
    for (size_t p = t.find(part); p != std::string::npos; p = t.find(part, p + part.size())) ++n;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Polls cond every few milliseconds for up to ms; true once it holds.
template <class Cond>
bool Eventually(Cond cond, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace bbtest
