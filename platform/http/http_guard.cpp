#include "http/http_guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "http/http_time.h"
#include "log/bb_log.h"

namespace bb::http {

namespace {

bb::LogModule g_log("HTTPD", "[httpd] ");

// One line per address and reason in this long.
constexpr std::chrono::seconds kLogInterval{10};

}  // namespace

bool LogInterval::Due(const std::string& key, unsigned* held) {
  std::lock_guard<std::mutex> lk(mu_);
  auto now = Clock::now();
  // Keys quiet for an interval are forgotten, so the table stays small.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = now - it->second.last >= interval_ && it->second.held == 0 ? entries_.erase(it) : std::next(it);
  }
  auto it = entries_.find(key);
  if (it != entries_.end() && now - it->second.last < interval_) {
    ++it->second.held;
    return false;
  }
  *held = it != entries_.end() ? it->second.held : 0;
  entries_[key] = Entry{now, 0};
  return true;
}

ConnectionGuard::ConnectionGuard(const Limits& limits, HasSession hasSession)
    : limits_(limits), hasSession_(std::move(hasSession)), refusals_(kLogInterval), thread_([this] { Run(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
    for (auto& [key, c] : conns_) {
      if (c->fd >= 0) ::close(c->fd);
      c->fd = -1;
    }
  }
  cv_.notify_all();
  thread_.join();
}

void ConnectionGuard::Refused(const std::string& address, const char* why) {
  unsigned held = 0;
  if (!refusals_.Due(address + why, &held)) return;
  if (held > 0) {
    BB_LOG(g_log, 0, "connection from %s %s (and %u more since the last line)\n", address.c_str(), why, held);
  } else {
    BB_LOG(g_log, 0, "connection from %s %s\n", address.c_str(), why);
  }
}

void ConnectionGuard::Close(Conn& c, const char* why) {
  if (c.closing) return;
  c.closing = true;
  // The library's thread of the connection sees the end of its socket and
  // closes the connection.
  if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  Refused(c.address, why);
}

bool ConnectionGuard::Admit(const std::string& address) {
  std::lock_guard<std::mutex> lk(mu_);
  std::map<std::string, bool> session;  // asked once per address
  auto logged = [&](const std::string& a) {
    auto it = session.find(a);
    if (it == session.end()) it = session.emplace(a, hasSession_ && hasSession_(a)).first;
    return it->second;
  };
  unsigned live = 0, mine = 0, strangers = 0;
  // Admitted connections count until they open (or, should the library
  // drop one first, for a second).
  const auto now = Clock::now();
  for (auto it = admitted_.begin(); it != admitted_.end();) {
    if (now - it->second > std::chrono::seconds(1)) {
      it = admitted_.erase(it);
      continue;
    }
    ++live;
    if (it->first == address) ++mine;
    if (!logged(it->first)) ++strangers;
    ++it;
  }
  Conn* oldestStranger = nullptr;
  for (auto& [key, c] : conns_) {
    if (c->closing) continue;
    ++live;
    if (c->address == address) ++mine;
    if (logged(c->address)) continue;
    ++strangers;
    // A stranger's connection may make room while it is still receiving
    // (a request being answered is let finish).
    if (c->receiving && (oldestStranger == nullptr || c->opened < oldestStranger->opened)) oldestStranger = c.get();
  }
  if (mine >= limits_.perAddress) {
    Refused(address, "refused: too many connections from this address");
    return false;
  }
  const bool member = logged(address);
  const unsigned strangerRoom = limits_.total > limits_.sessionRoom ? limits_.total - limits_.sessionRoom : 0;
  if (live >= limits_.total || (!member && strangers >= strangerRoom)) {
    if (oldestStranger == nullptr) {
      Refused(address, "refused: the server is full");
      return false;
    }
    Close(*oldestStranger, "closed to make room (not logged in)");
  }
  admitted_.emplace(address, now);
  return true;
}

void* ConnectionGuard::Opened(int fd, const std::string& address) {
  auto c = std::make_unique<Conn>();
  // Our own descriptor of the socket: it stays ours until the connection is
  // told closed, so a shutdown never reaches a reused descriptor number.
  c->fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  c->address = address;
  c->opened = Clock::now();
  c->since = c->opened.time_since_epoch().count();
  Conn* handle = c.get();
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto admitted = admitted_.find(address);
    if (admitted != admitted_.end()) admitted_.erase(admitted);
    conns_.emplace(handle, std::move(c));
  }
  Watch(*handle);
  return handle;
}

void ConnectionGuard::Closed(void* handle) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = conns_.find(static_cast<Conn*>(handle));
  if (it == conns_.end()) return;
  if (it->second->fd >= 0) ::close(it->second->fd);
  conns_.erase(it);
}

void ConnectionGuard::Watch(const Conn& c) {
  // Most deadlines come after the watch's next look: no wake-up per request.
  if (Deadline(c).time_since_epoch().count() < wake_.load()) {
    std::lock_guard<std::mutex> lk(mu_);
    cv_.notify_all();
  }
}

void ConnectionGuard::Body(void* handle, uint64_t bytes) {
  if (handle != nullptr) static_cast<Conn*>(handle)->body += bytes;
}

void ConnectionGuard::Received(void* handle) {
  if (handle != nullptr) static_cast<Conn*>(handle)->receiving = false;
}

void ConnectionGuard::Answered(void* handle) {
  if (handle == nullptr) return;
  Conn& c = *static_cast<Conn*>(handle);
  c.body = 0;
  c.since = Clock::now().time_since_epoch().count();
  c.receiving = true;
  Watch(c);
}

unsigned ConnectionGuard::Live() {
  std::lock_guard<std::mutex> lk(mu_);
  unsigned n = 0;
  for (const auto& [key, c] : conns_) n += c->closing ? 0 : 1;
  return n;
}

ConnectionGuard::Clock::time_point ConnectionGuard::Deadline(const Conn& c) const {
  // An upload's body earns time at the minimum rate.
  const uint64_t rate = limits_.uploadRate > 0 ? limits_.uploadRate : 1;
  const auto earned =
      std::chrono::milliseconds(static_cast<int64_t>(c.body.load() * static_cast<uint64_t>(SecondMs()) / rate));
  const Clock::time_point since{Clock::duration(c.since.load())};
  return since + LibrarySeconds(limits_.requestSeconds) + earned;
}

void ConnectionGuard::Run() {
  std::unique_lock<std::mutex> lk(mu_);
  while (!stop_) {
    auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (auto& [key, c] : conns_) {
      if (!c->receiving || c->closing) continue;
      auto due = Deadline(*c);
      if (due <= now) {
        Close(*c, "closed: request not received in time");
      } else if (due < next) {
        next = due;
      }
    }
    wake_ = next.time_since_epoch().count();
    if (next == Clock::time_point::max()) {
      cv_.wait(lk);
    } else {
      cv_.wait_until(lk, next);
    }
  }
}

}  // namespace bb::http
