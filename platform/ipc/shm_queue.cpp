#include "shm_queue.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace bb::ipc {

const bb::LogModule& IpcLog() {
  static const bb::LogModule mod("IPC", "[IPC] ");
  return mod;
}

namespace {
constexpr uint32_t kMagic = 0x51494242;  // "BBIQ"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 4096;
constexpr size_t kFileSize = kHeaderSize + size_t{kQueueCapacity} * sizeof(IPC_MESSAGE);
}  // namespace

struct QueueHeader {
  std::atomic<uint32_t> magic;  // written last, once the rest is set up
  uint32_t version;
  uint32_t queue;
  uint32_t capacity;
  uint32_t slotSize;
  uint32_t reserved;
  // Under the lock. Both count up; the slot of index i is i % capacity.
  uint64_t head;  // next message to take
  uint64_t tail;  // next slot to fill
  std::atomic<uint64_t> dropped;
  std::atomic<uint32_t> seq;      // futex word, bumped by every push
  std::atomic<uint32_t> waiters;  // receivers about to sleep on seq
  pthread_mutex_t lock;
};
static_assert(sizeof(QueueHeader) <= kHeaderSize);
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "counters are shared between processes");

namespace {

int64_t MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

uint32_t* FutexWord(std::atomic<uint32_t>* a) { return reinterpret_cast<uint32_t*>(a); }

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, int64_t timeoutMs) {
  timespec rel;
  rel.tv_sec = timeoutMs / 1000;
  rel.tv_nsec = (timeoutMs % 1000) * 1000000;
  syscall(SYS_futex, FutexWord(word), FUTEX_WAIT, expected, &rel, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

std::string Errno(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Sets up a fresh queue in a mapping of a new file.
bool InitHeader(QueueHeader* h, uint32_t queue) {
  h->version = kVersion;
  h->queue = queue;
  h->capacity = kQueueCapacity;
  h->slotSize = sizeof(IPC_MESSAGE);
  h->head = 0;
  h->tail = 0;
  h->dropped.store(0);
  h->seq.store(0);
  h->waiters.store(0);
  pthread_mutexattr_t a;
  if (pthread_mutexattr_init(&a) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutex_init(&h->lock, &a) == 0;
  pthread_mutexattr_destroy(&a);
  if (ok) h->magic.store(kMagic, std::memory_order_release);
  return ok;
}

void* MapFd(int fd) {
  void* p = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Builds the queue under a private name and links it into place; a
// concurrent creator that wins leaves us with EEXIST and its file.
// Returns 1 created, 0 someone else's file is there now, -1 error.
int CreateQueueFile(const std::string& path, uint32_t queue, std::string* err) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".init.%d.%u", static_cast<int>(getpid()), counter.fetch_add(1));
  std::string tmp = path + suffix;
  int fd = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *err = Errno("cannot create", tmp);
    return -1;
  }
  int rc = -1;
  void* map = nullptr;
  // Blocks are reserved now so that a full disk fails here and never as a
  // fault on a later store into the mapping.
  if (fchmod(fd, 0600) != 0) {
    *err = Errno("cannot chmod", tmp);
  } else if ((errno = posix_fallocate(fd, 0, kFileSize)) != 0) {
    *err = Errno("cannot allocate", tmp);
  } else if ((map = MapFd(fd)) == nullptr) {
    *err = Errno("cannot map", tmp);
  } else if (!InitHeader(static_cast<QueueHeader*>(map), queue)) {
    *err = "cannot initialise the lock of " + tmp;
  } else if (link(tmp.c_str(), path.c_str()) == 0) {
    rc = 1;
  } else if (errno == EEXIST) {
    rc = 0;
  } else {
    *err = Errno("cannot link", path);
  }
  if (map != nullptr) munmap(map, kFileSize);
  close(fd);
  unlink(tmp.c_str());
  return rc;
}

bool EnsureDir(const std::string& dir, std::string* err) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *err = Errno("cannot create", dir);
    return false;
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    *err = Errno("cannot stat", dir);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    *err = dir + " is not a folder of this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    *err = Errno("cannot make owner-only", dir);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ShmQueue> ShmQueue::Open(const std::string& dir, uint32_t queue, std::string* err) {
  if (!EnsureDir(dir, err)) return nullptr;
  std::string path = dir + "/q" + std::to_string(queue);
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno != ENOENT) {
      *err = Errno("cannot open", path);
      return nullptr;
    }
    if (CreateQueueFile(path, queue, err) < 0) return nullptr;
  }
  if (fd < 0) {
    *err = Errno("cannot open", path);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = Errno("cannot stat", path);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      static_cast<size_t>(st.st_size) != kFileSize) {
    *err = path + " is not an owner-only queue file of this size";
    close(fd);
    return nullptr;
  }
  void* map = MapFd(fd);
  close(fd);
  if (map == nullptr) {
    *err = Errno("cannot map", path);
    return nullptr;
  }
  auto* h = static_cast<QueueHeader*>(map);
  if (h->magic.load(std::memory_order_acquire) != kMagic || h->version != kVersion || h->queue != queue ||
      h->capacity != kQueueCapacity || h->slotSize != sizeof(IPC_MESSAGE)) {
    *err = path + " holds no queue of this layout";
    munmap(map, kFileSize);
    return nullptr;
  }
  return std::unique_ptr<ShmQueue>(new ShmQueue(h, kFileSize, queue));
}

ShmQueue::~ShmQueue() { munmap(h_, size_); }

IPC_MESSAGE* ShmQueue::Slot(uint64_t index) const {
  auto* base = reinterpret_cast<unsigned char*>(h_) + kHeaderSize;
  return reinterpret_cast<IPC_MESSAGE*>(base + (index % kQueueCapacity) * sizeof(IPC_MESSAGE));
}

bool ShmQueue::Lock(int timeoutMs) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  int rc = pthread_mutex_clocklock(&h_->lock, CLOCK_MONOTONIC, &deadline);
  if (rc == 0) return true;
  if (rc == EOWNERDEAD) {
    // The holder died inside Push, Pop or Clear. Each of them moves an
    // index in a single store, so the ring is whole; only a message whose
    // copy was not finished is missing. Indices that make no sense (a
    // damaged file) empty the queue rather than hand out garbage.
    if (h_->tail < h_->head || h_->tail - h_->head > kQueueCapacity) {
      BB_LOG(IpcLog(), -1, "queue %u: indices %llu/%llu damaged, emptied\n", number_,
             static_cast<unsigned long long>(h_->head), static_cast<unsigned long long>(h_->tail));
      h_->head = h_->tail;
    }
    pthread_mutex_consistent(&h_->lock);
    BB_LOG(IpcLog(), 0, "queue %u: a process died holding the lock; recovered\n", number_);
    return true;
  }
  if (rc != ETIMEDOUT) {
    broken_ = true;
    BB_LOG(IpcLog(), -1, "queue %u: lock unusable: %s\n", number_, std::strerror(rc));
  }
  return false;
}

void ShmQueue::Unlock() { pthread_mutex_unlock(&h_->lock); }

ShmQueue::PushResult ShmQueue::Push(const IPC_MESSAGE& msg) {
  if (!Lock(kSendLockMs)) {
    h_->dropped.fetch_add(1);
    return kBusy;
  }
  if (h_->tail - h_->head >= kQueueCapacity) {
    h_->dropped.fetch_add(1);
    Unlock();
    return kFull;
  }
  std::memcpy(Slot(h_->tail), &msg, sizeof msg);
  h_->tail = h_->tail + 1;
  h_->seq.fetch_add(1, std::memory_order_release);
  bool wake = h_->waiters.load() != 0;
  Unlock();
  if (wake) FutexWakeAll(&h_->seq);
  return kQueued;
}

int ShmQueue::Pop(IPC_MESSAGE* msg, int timeoutMs) {
  const int64_t deadline = MonoMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    int64_t left = deadline - MonoMs();
    if (!Lock(left > 0 ? static_cast<int>(left) : 0)) return broken_ ? -1 : 0;
    if (h_->tail != h_->head) {
      std::memcpy(msg, Slot(h_->head), sizeof *msg);
      h_->head = h_->head + 1;
      Unlock();
      return 1;
    }
    left = deadline - MonoMs();
    if (left <= 0) {
      Unlock();
      return 0;
    }
    // Registered under the lock, so a push that follows either sees the
    // waiter and wakes it or bumps seq before the wait and the wait returns
    // at once. A waiter killed here leaves the count high, which costs
    // senders a spare wake call and nothing else.
    h_->waiters.fetch_add(1);
    uint32_t seen = h_->seq.load(std::memory_order_acquire);
    Unlock();
    FutexWait(&h_->seq, seen, left);
    h_->waiters.fetch_sub(1);
  }
}

int ShmQueue::Clear() {
  if (!Lock(kSendLockMs)) return 0;
  int n = static_cast<int>(h_->tail - h_->head);
  h_->head = h_->tail;
  Unlock();
  return n;
}

uint32_t ShmQueue::Pending() {
  if (!Lock(kSendLockMs)) return 0;
  uint32_t n = static_cast<uint32_t>(h_->tail - h_->head);
  Unlock();
  return n;
}

uint64_t ShmQueue::Dropped() const { return h_->dropped.load(); }

}  // namespace bb::ipc
