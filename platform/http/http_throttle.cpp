/*
 * Counts wrong passwords per address and turns the count into a time before which the next try is
 * too early. Wait only reports the time left, and Failed and Succeeded record how a try ended;
 * nothing here sleeps.
 */
#include "http/http_throttle.h"

#include <algorithm>

#include "http/http_time.h"

namespace bb::http {

LoginThrottle::LoginThrottle(const Policy& policy, std::function<Clock::time_point()> now)
    : policy_(policy), now_(std::move(now)) {}

LoginThrottle::Clock::duration LoginThrottle::Wait(const std::string& address) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = entries_.find(address);
  if (it == entries_.end()) return Clock::duration::zero();
  const auto now = now_();
  if (now < it->second.until) return it->second.until - now;
  if (now - it->second.last >= LibrarySeconds(policy_.quiet)) entries_.erase(it);
  return Clock::duration::zero();
}

void LoginThrottle::Failed(const std::string& address) {
  std::lock_guard<std::mutex> lk(mu_);
  const auto now = now_();
  const auto quiet = LibrarySeconds(policy_.quiet);
  // Only a new address pushes another out. With a limit of 0 the empty check keeps min_element
  // from yielding end(), which erase must not get.
  if (entries_.count(address) == 0 && !entries_.empty() && entries_.size() >= policy_.addresses) {
    // Forget the address quiet the longest (or past its quiet period).
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    entries_.erase(oldest);
  }
  Entry& e = entries_[address];
  if (e.failures > 0 && now - e.last >= quiet) e = Entry{};
  ++e.failures;
  e.last = now;
  if (e.failures <= policy_.freeFailures) return;
  // With the default policy failure 6 gives 1 << 0 = 1 second, failure 9 gives 8, and failure 11
  // gives 32, cut to 30. Stopping at 30 doublings keeps any int firstDelay within long long.
  const unsigned doublings = std::min(e.failures - policy_.freeFailures - 1, 30u);
  long long delay = static_cast<long long>(policy_.firstDelay) << doublings;
  delay = std::min<long long>(delay, policy_.maxDelay);
  e.until = now + LibrarySeconds(static_cast<int>(delay));
}

void LoginThrottle::Succeeded(const std::string& address) {
  std::lock_guard<std::mutex> lk(mu_);
  entries_.erase(address);
}

}  // namespace bb::http
