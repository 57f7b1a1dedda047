// Inter-process half of the messaging library: the numbered queues of the
// board, each a ShmQueue under RuntimeDir()/ipc.
#include "ipc/ipc.h"

#include <time.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "board/board.h"
#include "shm_queue.h"

using bb::ipc::IpcLog;
using bb::ipc::ShmQueue;

namespace {

// The queues of the system. A message for any other number is refused:
// it could only come from a mistake, and would otherwise leave a queue
// file that nothing reads.
constexpr uint32_t kQueues[] = {IPC_QUEUE_CORVAD, IPC_QUEUE_CORVIS, IPC_QUEUE_CORMIRA, IPC_QUEUE_CORREX,
                                IPC_QUEUE_WIFI,   IPC_QUEUE_HTTP,   IPC_QUEUE_STREAMER, IPC_QUEUE_CORLINK};

bool KnownQueue(uint32_t q) {
  for (uint32_t k : kQueues)
    if (k == q) return true;
  return false;
}

int64_t MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

struct State {
  std::mutex mu;
  std::string name = "?";
  // Shared so that a thread still inside a call keeps its mapping alive
  // across IPCMessageRemove.
  std::map<uint32_t, std::shared_ptr<ShmQueue>> open;
  std::set<uint32_t> received;
  std::map<uint32_t, int64_t> lastDropLogMs;
};

// Never destroyed: threads may still be receiving while the process exits.
State& S() {
  static State* s = new State;
  return *s;
}

std::shared_ptr<ShmQueue> GetQueueLocked(State& s, uint32_t queue) {
  auto it = s.open.find(queue);
  if (it != s.open.end()) return it->second;
  if (!KnownQueue(queue)) {
    BB_LOG(IpcLog(), -1, "%s: no queue %u\n", s.name.c_str(), queue);
    return nullptr;
  }
  std::string err;
  std::shared_ptr<ShmQueue> q = ShmQueue::Open(bb::board::RuntimeDir() + "/ipc", queue, &err);
  if (!q) {
    BB_LOG(IpcLog(), -1, "%s: queue %u: %s\n", s.name.c_str(), queue, err.c_str());
    return nullptr;
  }
  s.open[queue] = q;
  return q;
}

std::shared_ptr<ShmQueue> GetQueue(uint32_t queue, bool receiving) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::shared_ptr<ShmQueue> q = GetQueueLocked(s, queue);
  if (q && receiving) s.received.insert(queue);
  return q;
}

// A queue without a reader drops a message per send (the Wi-Fi queue
// always, the recorder's while it is down), so a drop is logged at most once
// a second per queue, with the running total.
void LogDrop(uint32_t queue, uint32_t id, ShmQueue::PushResult why, uint64_t total) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    int64_t now = MonoMs();
    auto it = s.lastDropLogMs.find(queue);
    if (it != s.lastDropLogMs.end() && now - it->second < 1000) return;
    s.lastDropLogMs[queue] = now;
  }
  BB_LOG(IpcLog(), 0, "queue %u %s: message %u dropped (%llu dropped so far)\n", queue,
         why == ShmQueue::kFull ? "full" : "busy", id, static_cast<unsigned long long>(total));
}

}  // namespace

int IPCMessageInit(int flag, const char* name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.name = (name != nullptr && *name != '\0') ? name : "?";
  int ok = 1;
  for (uint32_t q : kQueues) {
    if (!GetQueueLocked(s, q)) ok = -1;
  }
  BB_LOG(IpcLog(), 1, "%s: queues %s (%s)\n", s.name.c_str(), ok == 1 ? "open" : "incomplete",
         flag == 1 ? "owner" : "attached");
  return ok;
}

int IPCMessageSend(IPC_MESSAGE msg) {
  std::shared_ptr<ShmQueue> q = GetQueue(msg.queue, false);
  if (!q) return -1;
  ShmQueue::PushResult r = q->Push(msg);
  if (r == ShmQueue::kQueued) return 1;
  LogDrop(msg.queue, msg.id, r, q->Dropped());
  return 0;
}

int IPCMessageReceive(IPC_MESSAGE* msg, int queue) {
  if (msg == nullptr) return -1;
  std::shared_ptr<ShmQueue> q = GetQueue(static_cast<uint32_t>(queue), true);
  if (!q) return -1;
  return q->Pop(msg, 0);
}

int IPCMessageReceiveBlocked(IPC_MESSAGE* msg, int queue) {
  if (msg == nullptr) return -1;
  std::shared_ptr<ShmQueue> q = GetQueue(static_cast<uint32_t>(queue), true);
  if (!q) return -1;
  return q->Pop(msg, IPC_RECEIVE_WAIT_MS);
}

int IPCMessageClear(int queue) {
  std::set<uint32_t> targets;
  if (queue == 0) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    targets = s.received;
  } else {
    targets.insert(static_cast<uint32_t>(queue));
  }
  int dropped = 0;
  for (uint32_t t : targets) {
    std::shared_ptr<ShmQueue> q = GetQueue(t, false);
    if (q) dropped += q->Clear();
  }
  if (dropped > 0) BB_LOG(IpcLog(), 1, "cleared %d pending message(s)\n", dropped);
  return dropped;
}

int IPCMessageRemove() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.open.clear();
  s.received.clear();
  return 1;
}

uint64_t IPCMessageDropped(int queue) {
  std::shared_ptr<ShmQueue> q = GetQueue(static_cast<uint32_t>(queue), false);
  return q ? q->Dropped() : 0;
}
