// The server's connection table, kept against clients that hold
// connections open without finishing a request:
//   - every request must be received whole (headers and body) within a
//     deadline from the start of the connection, or from the end of the
//     connection's previous request; an upload making progress at a minimum
//     rate gets more time for its body;
//   - one client address holds a bounded number of connections;
//   - when the table is full, a connection whose address has not logged in
//     is closed (the oldest first) to make room, and some room is kept for
//     addresses with a live session;
//   - refusals are logged once per interval, not once per connection.
// A connection is closed by shutting its socket down, which ends the
// connection's own thread in the library.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bb::http {

// Lets a line through once per interval for each key, counting what it
// held back in between.
class LogInterval {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LogInterval(Clock::duration interval) : interval_(interval) {}
  // True when a line of key may be written now; *held is then the number
  // of lines held back since the last one.
  bool Due(const std::string& key, unsigned* held);

 private:
  struct Entry {
    Clock::time_point last;
    unsigned held = 0;
  };
  std::mutex mu_;
  Clock::duration interval_;
  std::map<std::string, Entry> entries_;
};

class ConnectionGuard {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    unsigned total = 64;         // connections taken at once
    unsigned perAddress = 16;    // of them, from one client address
    unsigned sessionRoom = 8;    // of the total, only for addresses with a live session
    int requestSeconds = 5;      // library seconds to receive a request whole
    uint64_t uploadRate = 16384; // bytes a library second that earn an upload more time
  };
  using HasSession = std::function<bool(const std::string& address)>;

  ConnectionGuard(const Limits& limits, HasSession hasSession);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Whether a new connection from address is taken; may close an older
  // connection to make room. A refusal is logged once per interval.
  bool Admit(const std::string& address);
  // A connection has opened on socket fd, from address. Returns its handle
  // for the calls below, valid until Closed.
  void* Opened(int fd, const std::string& address);
  void Closed(void* handle);
  // The calls of a connection's requests take no lock (a request's own
  // path stays free of the other connections').
  // Body bytes of the request being received.
  void Body(void* handle, uint64_t bytes);
  // The request has been received whole: no deadline while it is answered.
  void Received(void* handle);
  // The request has been answered: the next one's deadline starts.
  void Answered(void* handle);
  // Connections held and not being closed.
  unsigned Live();

 private:
  struct Conn {
    int fd = -1;  // our own descriptor of the socket (a duplicate)
    std::string address;
    Clock::time_point opened;
    std::atomic<int64_t> since{0};  // start of the request being received (clock ticks)
    std::atomic<uint64_t> body{0};
    std::atomic<bool> receiving{true};
    bool closing = false;  // under mu_
  };
  Clock::time_point Deadline(const Conn& c) const;
  // Wakes the watch when a deadline comes before its next look.
  void Watch(const Conn& c);
  void Close(Conn& c, const char* why);
  void Refused(const std::string& address, const char* why);
  void Run();

  Limits limits_;
  HasSession hasSession_;
  LogInterval refusals_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Conn*, std::unique_ptr<Conn>> conns_;
  // Connections admitted and not opened yet (several threads accept), by
  // address, with the time they were admitted.
  std::multimap<std::string, Clock::time_point> admitted_;
  std::atomic<int64_t> wake_{INT64_MAX};  // when the watch looks next (clock ticks)
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace bb::http
