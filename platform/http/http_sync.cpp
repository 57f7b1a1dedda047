// The process's single synchronous wait. The slot mutex is held by the
// thread that armed the wait until its wait ends, so a second request that
// arms queues behind the first instead of taking over its wait; the key
// keeps an unrelated answer (a record-started notice while a settings
// request waits) from ending the wait.
//
// A request waits for the slot no longer than its wait limit, so behind a
// silent peer queued requests fail within their own limit instead of one
// limit after another. A wait that timed out leaves its answer owed: the
// peer may still send it, and since several requests share one answer id,
// that late answer would end the next wait of the same key with the wrong
// result. Each key therefore counts its owed answers, and a post of that
// key pays one off (and is dropped) before it may end a wait.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "http/http.h"
#include "http/http_time.h"

namespace {

struct SyncWait {
  std::timed_mutex slot;  // held from arming to the end of the wait

  std::mutex mu;    // guards the fields below
  std::condition_variable cv;
  bool armed = false;
  std::thread::id owner;
  uint32_t key = 0;
  bool posted = false;
  int value = 0;
  std::map<uint32_t, unsigned> owed;  // late answers still to come, by key
};

SyncWait& Wait() {
  static SyncWait w;
  return w;
}

void Disarm(SyncWait& w) {
  {
    std::lock_guard<std::mutex> lk(w.mu);
    w.armed = false;
    w.posted = false;
    w.owner = std::thread::id();
  }
  w.slot.unlock();
}

bool OwnedByMe(SyncWait& w) {
  std::lock_guard<std::mutex> lk(w.mu);
  return w.armed && w.owner == std::this_thread::get_id();
}

}  // namespace

int KSR_HttpSyncReadyKey(uint32_t key, int limit) {
  SyncWait& w = Wait();
  if (!OwnedByMe(w)) {
    auto deadline = std::chrono::steady_clock::now() + bb::http::LibrarySeconds(limit);
    if (!w.slot.try_lock_until(deadline)) return -1;
  }
  std::lock_guard<std::mutex> lk(w.mu);
  w.armed = true;
  w.owner = std::this_thread::get_id();
  w.key = key;
  w.posted = false;
  w.value = 0;
  return 0;
}

int KSR_HttpSyncReady(int limit) { return KSR_HttpSyncReadyKey(0, limit); }

int KSR_HttpSyncWait(int limit, int* result) {
  SyncWait& w = Wait();
  if (!OwnedByMe(w)) return -1;
  bool posted;
  int value;
  {
    std::unique_lock<std::mutex> lk(w.mu);
    auto deadline = std::chrono::steady_clock::now() + bb::http::LibrarySeconds(limit);
    w.cv.wait_until(lk, deadline, [&] { return w.posted; });
    posted = w.posted;
    value = w.value;
    if (!posted) ++w.owed[w.key];
  }
  Disarm(w);
  if (!posted) return 1;
  if (result != nullptr) *result = value;
  return 0;
}

void KSR_HttpSyncCancel(void) {
  SyncWait& w = Wait();
  if (OwnedByMe(w)) Disarm(w);
}

int KSR_HttpSyncPostKey(uint32_t key, int value) {
  SyncWait& w = Wait();
  std::lock_guard<std::mutex> lk(w.mu);
  auto owed = w.owed.find(key);
  if (owed != w.owed.end()) {
    if (--owed->second == 0) w.owed.erase(owed);
    return 0;  // the late answer of a wait that timed out
  }
  if (!w.armed || w.posted || (w.key != 0 && w.key != key)) return 0;
  w.posted = true;
  w.value = value;
  w.cv.notify_all();
  return 1;
}

int KSR_HttpSyncPost(int value) { return KSR_HttpSyncPostKey(0, value); }
