/*
 * Keeps a deadline per address and lets one background thread sleep until the earliest of them,
 * erase what has expired and report when the table becomes empty. Keep and KeepAll move deadlines
 * under mu_ and then notify cv_, so Run looks at the map again instead of sleeping towards an
 * outdated time.
 */
#include "http/http_session.h"

#include <algorithm>

#include "http/http_time.h"

namespace bb::http {

SessionTable::SessionTable(std::function<void()> onTimeout)
    : onTimeout_(std::move(onTimeout)), thread_([this] { Run(); }) {}

SessionTable::~SessionTable() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

SessionTable::Clock::time_point SessionTable::DeadlineIn(int seconds) const {
  seconds = std::clamp(seconds, 0, kMaxSeconds);
  return Clock::now() + LibrarySeconds(seconds);
}

void SessionTable::Keep(const std::string& address, int seconds) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // With 0 seconds the deadline is the present moment: Alive turns false at once, while Count
    // includes the entry until Run erases it.
    sessions_[address] = DeadlineIn(seconds);
  }
  cv_.notify_all();
}

void SessionTable::KeepAll(int seconds) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto deadline = DeadlineIn(seconds);
    for (auto& s : sessions_) s.second = deadline;
  }
  cv_.notify_all();
}

bool SessionTable::Alive(const std::string& address) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = sessions_.find(address);
  return it != sessions_.end() && it->second > Clock::now();
}

size_t SessionTable::Count() {
  std::lock_guard<std::mutex> lk(mu_);
  return sessions_.size();
}

void SessionTable::Run() {
  std::unique_lock<std::mutex> lk(mu_);
  while (!stop_) {
    if (sessions_.empty()) {
      cv_.wait(lk);
      continue;
    }
    auto earliest = Clock::time_point::max();
    for (const auto& s : sessions_) earliest = std::min(earliest, s.second);
    if (Clock::now() < earliest) {
      cv_.wait_until(lk, earliest);
      continue;
    }
    auto now = Clock::now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      it = it->second <= now ? sessions_.erase(it) : std::next(it);
    }
    // At least one entry was due to get here, so an empty map means the last session has just
    // gone; the callback runs once per emptying.
    if (sessions_.empty() && onTimeout_) {
      // The callback may take a while (it talks to the daemon) and may
      // open a session again; it runs without the lock.
      lk.unlock();
      onTimeout_();
      lk.lock();
    }
  }
}

}  // namespace bb::http
