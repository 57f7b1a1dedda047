// The process's single synchronous wait. The slot mutex is held by the
// thread that armed the wait until its wait ends, so a second request that
// arms queues behind the first instead of taking over its wait; the key
// keeps an unrelated answer (a record-started notice while a settings
// request waits) from ending the wait.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/http.h"
#include "http/http_time.h"

namespace {

struct SyncWait {
  std::mutex slot;  // held from arming to the end of the wait

  std::mutex mu;    // guards the fields below
  std::condition_variable cv;
  bool armed = false;
  std::thread::id owner;
  uint32_t key = 0;
  bool posted = false;
  int value = 0;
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

void KSR_HttpSyncReadyKey(uint32_t key) {
  SyncWait& w = Wait();
  if (!OwnedByMe(w)) w.slot.lock();
  std::lock_guard<std::mutex> lk(w.mu);
  w.armed = true;
  w.owner = std::this_thread::get_id();
  w.key = key;
  w.posted = false;
  w.value = 0;
}

void KSR_HttpSyncReady(void) { KSR_HttpSyncReadyKey(0); }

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
  if (!w.armed || w.posted || (w.key != 0 && w.key != key)) return 0;
  w.posted = true;
  w.value = value;
  w.cv.notify_all();
  return 1;
}

int KSR_HttpSyncPost(int value) { return KSR_HttpSyncPostKey(0, value); }
