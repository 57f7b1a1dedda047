// The synchronous waits between request handlers and the thread that
// receives the peer's answers. An answer carries no request number, only
// its id (the key), so two requests waiting for the same id cannot tell
// their answers apart: each key has a queue, and only the request at its
// head is armed. Requests waiting for different keys are armed at the same
// time. A request waits at the end of its key's queue no longer than its
// own limit, so behind a silent peer queued requests fail within their own
// limit instead of one limit after another; a request that waits for no
// answer never enters a queue.
//
// A wait that timed out leaves its answer owed: the peer may still send it,
// and that late answer would end the next wait of the same key with the
// wrong result. Each key therefore counts its owed answers, and a post of
// that key pays one off (and is dropped) before it may end a wait.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "http/http.h"
#include "http/http_time.h"

namespace {

struct Waiter {
  bool queued = false;
  uint32_t key = 0;
  bool posted = false;
  int value = 0;
  std::condition_variable cv;  // woken when armed or posted: no herd of waiters
};

struct SyncState {
  std::mutex mu;
  std::map<uint32_t, std::deque<Waiter*>> queues;  // by key; the head is armed
  std::map<uint32_t, unsigned> owed;              // late answers still to come, by key
};

SyncState& State() {
  static SyncState* s = new SyncState;  // outlives every thread at exit
  return *s;
}

// The wait of the calling thread (a handler waits for one answer at a time).
thread_local Waiter t_waiter;

bool Armed(SyncState& s, const Waiter& w) {
  if (!w.queued) return false;
  auto q = s.queues.find(w.key);
  return q != s.queues.end() && !q->second.empty() && q->second.front() == &w;
}

// Takes the calling thread's wait out of its queue; the next request of the
// key is armed.
void Leave(SyncState& s, Waiter& w) {
  if (!w.queued) return;
  auto q = s.queues.find(w.key);
  if (q != s.queues.end()) {
    for (auto it = q->second.begin(); it != q->second.end(); ++it) {
      if (*it == &w) {
        q->second.erase(it);
        break;
      }
    }
    if (q->second.empty()) {
      s.queues.erase(q);
    } else {
      q->second.front()->cv.notify_one();
    }
  }
  w.queued = false;
  w.posted = false;
}

// The armed wait a post of key ends: the head of the key's queue, or a wait
// armed without a key (it takes any post).
Waiter* Target(SyncState& s, uint32_t key) {
  for (uint32_t k : {key, uint32_t{0}}) {
    auto q = s.queues.find(k);
    if (q != s.queues.end() && !q->second.empty()) return q->second.front();
    if (key == 0) break;
  }
  return nullptr;
}

}  // namespace

int KSR_HttpSyncReadyKey(uint32_t key, int limit) {
  SyncState& s = State();
  Waiter& w = t_waiter;
  std::unique_lock<std::mutex> lk(s.mu);
  Leave(s, w);  // a thread arming again gives up its earlier wait
  w.key = key;
  w.posted = false;
  w.value = 0;
  w.queued = true;
  s.queues[key].push_back(&w);
  auto deadline = std::chrono::steady_clock::now() + bb::http::LibrarySeconds(limit);
  if (!w.cv.wait_until(lk, deadline, [&] { return Armed(s, w); })) {
    Leave(s, w);
    return -1;
  }
  return 0;
}

int KSR_HttpSyncReady(int limit) { return KSR_HttpSyncReadyKey(0, limit); }

int KSR_HttpSyncWait(int limit, int* result) {
  SyncState& s = State();
  Waiter& w = t_waiter;
  std::unique_lock<std::mutex> lk(s.mu);
  if (!Armed(s, w)) {
    Leave(s, w);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + bb::http::LibrarySeconds(limit);
  w.cv.wait_until(lk, deadline, [&] { return w.posted; });
  const bool posted = w.posted;
  const int value = w.value;
  if (!posted) ++s.owed[w.key];
  Leave(s, w);
  if (!posted) return 1;
  if (result != nullptr) *result = value;
  return 0;
}

void KSR_HttpSyncCancel(void) {
  SyncState& s = State();
  std::lock_guard<std::mutex> lk(s.mu);
  Leave(s, t_waiter);
}

int KSR_HttpSyncPostKey(uint32_t key, int value) {
  SyncState& s = State();
  std::lock_guard<std::mutex> lk(s.mu);
  auto owed = s.owed.find(key);
  if (owed != s.owed.end()) {
    if (--owed->second == 0) s.owed.erase(owed);
    return 0;  // the late answer of a wait that timed out
  }
  Waiter* w = Target(s, key);
  if (w == nullptr || w->posted) return 0;
  w->posted = true;
  w->value = value;
  w->cv.notify_one();
  return 1;
}

int KSR_HttpSyncPost(int value) { return KSR_HttpSyncPostKey(0, value); }
