// In-process half of the messaging library: one bounded queue per message
// type, so a type that nobody receives fills only its own queue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "shm_queue.h"

using bb::ipc::IpcLog;

namespace {

struct TypeQueue {
  std::deque<SYSTEM_MESSAGE> pending;
  std::condition_variable ready;
  uint64_t dropped = 0;
  std::chrono::steady_clock::time_point lastDropLog{};
};

struct State {
  std::mutex mu;
  std::string name = "?";
  // Entries are never removed: a receiver may be waiting on one.
  std::map<int32_t, std::unique_ptr<TypeQueue>> types;
};

// Never destroyed: threads may still be receiving while the process exits.
State& S() {
  static State* s = new State;
  return *s;
}

// The caller holds s.mu. The first send, receive or clear that names a type creates its queue
// here. The reference outlives later insertions, because the map holds pointers and its entries
// stay.
TypeQueue& QueueOf(State& s, int32_t type) {
  std::unique_ptr<TypeQueue>& q = s.types[type];
  if (!q) q = std::make_unique<TypeQueue>();
  return *q;
}

// The caller holds mu. The record is copied out, and the duty to free its payload goes with it.
int Take(TypeQueue& q, SYSTEM_MESSAGE* msg) {
  if (q.pending.empty()) return 0;
  *msg = q.pending.front();
  q.pending.pop_front();
  return 1;
}

int ClearQueue(TypeQueue& q) {
  int n = 0;
  for (SYSTEM_MESSAGE& m : q.pending) {
    bbMemFree(m.payload);
    ++n;
  }
  q.pending.clear();
  return n;
}

}  // namespace

int SystemMessageInit(int key, const char* name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.name = (name != nullptr && *name != '\0') ? name : "?";
  BB_LOG(IpcLog(), 1, "%s: in-process queue open (key %d)\n", s.name.c_str(), key);
  return 1;
}

int SystemMessageSend(SYSTEM_MESSAGE msg) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  TypeQueue& q = QueueOf(s, msg.type);
  if (q.pending.size() >= SYSTEM_MESSAGE_CAPACITY) {
    ++q.dropped;
    uint64_t total = q.dropped;
    auto now = std::chrono::steady_clock::now();
    // At most one line a second for each type. Drops in between still count, so the next line's
    // total includes them.
    bool log = now - q.lastDropLog >= std::chrono::seconds(1);
    if (log) q.lastDropLog = now;
    // The payload is freed and the line written outside the lock, so slow output does not hold up
    // other threads; total was copied for this.
    lock.unlock();
    bbMemFree(msg.payload);
    if (log) {
      BB_LOG(IpcLog(), 0, "%s: in-process queue of type %d full: message %d dropped (%llu dropped so far)\n",
             s.name.c_str(), msg.type, msg.id, static_cast<unsigned long long>(total));
    }
    return 0;
  }
  q.pending.push_back(msg);
  lock.unlock();
  q.ready.notify_one();
  return 1;
}

int SystemMessageReceive(SYSTEM_MESSAGE* msg, int type) {
  if (msg == nullptr) return -1;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return Take(QueueOf(s, type), msg);
}

int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* msg, int type) {
  if (msg == nullptr) return -1;
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  TypeQueue& q = QueueOf(s, type);
  // Waiting releases mu so that senders can get in. The predicate is tested first, so a record
  // already pending is taken at once, and a spurious wake-up goes back to waiting. After 200 ms
  // without a record, Take returns 0.
  q.ready.wait_for(lock, std::chrono::milliseconds(IPC_RECEIVE_WAIT_MS), [&] { return !q.pending.empty(); });
  return Take(q, msg);
}

int SystemMessageClear(int type) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  int n = 0;
  if (type == 0) {
    for (auto& entry : s.types) n += ClearQueue(*entry.second);
  } else {
    n = ClearQueue(QueueOf(s, type));
  }
  return n;
}

// Empties the queues but keeps their entries, so a receiver still waiting keeps a valid queue and
// a later send is queued as before.
int SystemMessageRemove() {
  SystemMessageClear(0);
  return 1;
}
