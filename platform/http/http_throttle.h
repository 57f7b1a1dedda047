// Slows down password guessing per client address: a few wrong passwords
// are answered at once, then each further one doubles the time before the
// address may try again (up to a cap), until a right password or a quiet
// period. A client that tries again too early is answered at once with a
// refusal, so a delay holds no server thread. Times are library seconds.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace bb::http {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Policy {
    unsigned freeFailures = 5;  // wrong passwords answered without a delay
    int firstDelay = 1;         // after the next one, doubling with each further one
    int maxDelay = 30;
    int quiet = 300;            // without a wrong password this long, the count starts again
    size_t addresses = 256;     // addresses remembered at most
  };

  explicit LoginThrottle(const Policy& policy, std::function<Clock::time_point()> now = Clock::now);

  // How long address must still wait before its next try (zero: it may try
  // now).
  Clock::duration Wait(const std::string& address);
  void Failed(const std::string& address);
  void Succeeded(const std::string& address);

 private:
  struct Entry {
    unsigned failures = 0;
    Clock::time_point last;   // of the latest wrong password
    Clock::time_point until;  // no try before this
  };
  Policy policy_;
  std::function<Clock::time_point()> now_;
  std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

}  // namespace bb::http
