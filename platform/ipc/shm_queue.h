// One inter-process queue: a ring of IPC_MESSAGE slots in a shared file
// mapping, guarded by a process-shared robust mutex, with a futex word that
// sleeping receivers wait on.
//
// The file is created under a temporary name, fully initialised and then
// linked into place, so a process never maps a half-built queue and two
// processes starting at once end up on the same file. An existing file is
// never reset. A process that dies holding the lock (a sender mid-send, a
// receiver mid-copy) leaves the ring consistent: every index moves in one
// store after its slot is written or read, and the next locker repairs the
// mutex state.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/ipc.h"
#include "log/bb_log.h"

namespace bb::ipc {

// Messages a queue holds. The busiest queue is the recorder's: 20 sensor
// samples a second plus commands, and it keeps receiving while the recorder
// restarts. 256 slots ride out more than ten seconds of that, or a burst of
// the phone's requests, for about 208 KB per queue.
constexpr uint32_t kQueueCapacity = IPC_QUEUE_CAPACITY;

// A sender waits at most this long for the queue lock (held for one 812-byte
// copy by a live process) before it drops its message: a stopped or wedged
// peer must never stall a sender.
constexpr int kSendLockMs = 50;

// The library's log module ("[IPC] ", level from BB_DEBUG_IPC).
const bb::LogModule& IpcLog();

struct QueueHeader;

class ShmQueue {
 public:
  enum PushResult { kQueued = 1, kFull = 0, kBusy = -1 };

  // Maps queue number `queue` from dir/q<queue>, creating the file (owner
  // only) when it is missing. Returns null with a reason in *err.
  static std::unique_ptr<ShmQueue> Open(const std::string& dir, uint32_t queue, std::string* err);
  ~ShmQueue();
  ShmQueue(const ShmQueue&) = delete;
  ShmQueue& operator=(const ShmQueue&) = delete;

  // Never blocks beyond kSendLockMs. A message that does not fit is counted
  // as dropped.
  PushResult Push(const IPC_MESSAGE& msg);
  // Takes the oldest message, waiting up to timeoutMs for one (0: do not
  // wait). 1 taken, 0 none, -1 the queue's lock is unusable.
  int Pop(IPC_MESSAGE* msg, int timeoutMs);
  // Drops every pending message; returns how many.
  int Clear();
  uint32_t Pending();
  uint64_t Dropped() const;
  uint32_t Number() const { return number_; }

  // The queue lock as Push, Pop and Clear take it. Returns false when it is
  // not had within timeoutMs or cannot be recovered.
  bool Lock(int timeoutMs);
  void Unlock();

 private:
  ShmQueue(QueueHeader* h, size_t size, uint32_t number) : h_(h), size_(size), number_(number) {}
  IPC_MESSAGE* Slot(uint64_t index) const;

  QueueHeader* h_;
  size_t size_;
  uint32_t number_;
  bool broken_ = false;
};

}  // namespace bb::ipc
