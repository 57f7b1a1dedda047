// The app's sessions: one per client address, each alive until its
// deadline. When the last live session expires (or is ended) the time-out
// callback runs on the table's own thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace bb::http {

class SessionTable {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SessionTable(std::function<void()> onTimeout);
  ~SessionTable();  // ends without calling the callback
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  // Keeps the session of address for seconds (opening it); 0 ends it.
  void Keep(const std::string& address, int seconds);
  // Keeps every live session for seconds; 0 ends them all.
  void KeepAll(int seconds);
  bool Alive(const std::string& address);
  size_t Count();

  // Longest keep in library seconds; longer requests are cut to it.
  static constexpr int kMaxSeconds = 3600;

 private:
  void Run();
  Clock::time_point DeadlineIn(int seconds) const;

  std::function<void()> onTimeout_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Clock::time_point> sessions_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace bb::http
