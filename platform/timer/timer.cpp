// One service thread per process sleeps on a condition variable until the
// earliest deadline (or until a timer is started, killed or the service
// ends) and dispatches the due expiries one by one, without its lock held.
// Under a manual clock the same dispatch runs on the thread calling Advance.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/bb_log.h"
#include "timer/timer.h"
#include "timer/timer_internal.h"
#include "timer/timer_testing.h"

namespace {

using bb::timer::internal::NowMs;

bb::LogModule g_log("TIMER", "[TIMER] ");

struct Timer {
  bool running = false;
  uint64_t periodMs = 0;
  uint64_t deadlineMs = 0;
};

class Service {
 public:
  Service(std::string name, int count, TIMER_CALLBACK cb) : name_(std::move(name)), timers_(count), cb_(cb) {}

  void Start(const std::shared_ptr<Service>& self) {
    thread_ = std::thread([self] { self->Run(); });
    std::string tname = ("tm-" + name_).substr(0, 15);
    pthread_setname_np(thread_.native_handle(), tname.c_str());
  }

  int StartTimer(int id, int periodMs) {
    std::lock_guard<std::mutex> l(mu_);
    if (stop_ || !Valid(id) || periodMs <= 0) return 0;
    Timer& t = timers_[id];
    t.running = true;
    t.periodMs = static_cast<uint64_t>(periodMs);
    t.deadlineMs = NowMs() + t.periodMs;
    wake_.notify_all();
    return 1;
  }

  int Kill(int id) {
    std::unique_lock<std::mutex> l(mu_);
    if (!Valid(id)) return 0;
    timers_[id].running = false;
    WaitDispatchOf(l, id);
    timers_[id].running = false;  // the callback may have restarted it
    wake_.notify_all();
    return 1;
  }

  int KillAll() {
    std::unique_lock<std::mutex> l(mu_);
    StopAllLocked();
    WaitDispatchOf(l, -1);
    StopAllLocked();
    wake_.notify_all();
    return 1;
  }

  int IsStarted(int id) {
    std::lock_guard<std::mutex> l(mu_);
    return Valid(id) && timers_[id].running ? 1 : 0;
  }

  // Ends the thread. From inside a callback the thread cannot be joined: it
  // is detached and leaves as soon as the callback returns.
  void Stop() {
    std::unique_lock<std::mutex> l(mu_);
    stop_ = true;
    StopAllLocked();
    WaitDispatchOf(l, -1);
    wake_.notify_all();
    l.unlock();
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == thread_.get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  // Wakes the service thread so it sees a change of clock.
  void Poke() {
    std::lock_guard<std::mutex> l(mu_);
    wake_.notify_all();
  }

  // Manual clock: fires everything due up to targetMs on this thread.
  void AdvanceTo(uint64_t targetMs) {
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
      int id = Earliest();
      if (id < 0 || timers_[id].deadlineMs > targetMs) break;
      uint64_t at = timers_[id].deadlineMs;
      if (at > bb::timer::internal::g_manualNowMs.load()) bb::timer::internal::g_manualNowMs.store(at);
      Dispatch(l, id, at);
    }
    if (targetMs > bb::timer::internal::g_manualNowMs.load()) bb::timer::internal::g_manualNowMs.store(targetMs);
  }

  // Manual clock: the next deadline, or false when no timer runs.
  bool NextDeadline(uint64_t* out) {
    std::lock_guard<std::mutex> l(mu_);
    int id = Earliest();
    if (id < 0) return false;
    *out = timers_[id].deadlineMs;
    return true;
  }

 private:
  bool Valid(int id) const { return id >= 0 && id < static_cast<int>(timers_.size()); }

  void StopAllLocked() {
    for (Timer& t : timers_) t.running = false;
  }

  // Earliest running timer (lower id on equal deadlines), or -1.
  int Earliest() const {
    int best = -1;
    for (int i = 0; i < static_cast<int>(timers_.size()); ++i) {
      if (timers_[i].running && (best < 0 || timers_[i].deadlineMs < timers_[best].deadlineMs)) best = i;
    }
    return best;
  }

  // Waits until no callback of timer id (any timer for -1) runs on another
  // thread. A callback calling in here is not waited for: it is the caller.
  void WaitDispatchOf(std::unique_lock<std::mutex>& l, int id) {
    done_.wait(l, [&] {
      return dispatching_ < 0 || (id >= 0 && dispatching_ != id) || dispatcher_ == std::this_thread::get_id();
    });
  }

  void Dispatch(std::unique_lock<std::mutex>& l, int id, uint64_t nowMs) {
    Timer& t = timers_[id];
    t.deadlineMs += t.periodMs;
    if (t.deadlineMs <= nowMs) t.deadlineMs = nowMs + t.periodMs;  // fell behind: no burst
    dispatching_ = id;
    dispatcher_ = std::this_thread::get_id();
    TIMER_CALLBACK cb = cb_;
    l.unlock();
    cb(id);
    l.lock();
    dispatching_ = -1;
    dispatcher_ = std::thread::id();
    done_.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> l(mu_);
    while (!stop_) {
      if (bb::timer::internal::g_manual.load()) {
        wake_.wait(l);
        continue;
      }
      int id = Earliest();
      if (id < 0) {
        wake_.wait(l);
        continue;
      }
      uint64_t now = NowMs();
      if (timers_[id].deadlineMs <= now) {
        Dispatch(l, id, now);
        continue;
      }
      // steady_clock is CLOCK_MONOTONIC, the clock the deadlines are in.
      std::chrono::steady_clock::time_point at{std::chrono::milliseconds(timers_[id].deadlineMs)};
      wake_.wait_until(l, at);
    }
  }

  const std::string name_;
  std::mutex mu_;
  std::condition_variable wake_;  // the service thread waits here
  std::condition_variable done_;  // kills wait here for a running callback
  std::vector<Timer> timers_;
  TIMER_CALLBACK cb_;
  bool stop_ = false;
  int dispatching_ = -1;
  std::thread::id dispatcher_;
  std::thread thread_;
};

std::mutex g_mu;
// Never destroyed at exit: a program may end with its timers running.
std::shared_ptr<Service>* g_service = new std::shared_ptr<Service>();

std::shared_ptr<Service> Current() {
  std::lock_guard<std::mutex> l(g_mu);
  return *g_service;
}

}  // namespace

int TimerInit(const char* name, int count, TIMER_CALLBACK callback) {
  if (count <= 0 || callback == nullptr) {
    BB_LOG(g_log, -1, "TimerInit: bad arguments (count %d)\n", count);
    return 0;
  }
  std::lock_guard<std::mutex> l(g_mu);
  if (*g_service) {
    BB_LOG(g_log, -1, "TimerInit(%s): the timer service already runs\n", name ? name : "");
    return 0;
  }
  auto svc = std::make_shared<Service>(name ? name : "", count, callback);
  svc->Start(svc);
  *g_service = svc;
  BB_LOG(g_log, 1, "TimerInit(%s): %d timers\n", name ? name : "", count);
  return 1;
}

int StartTimer(int id, int periodMs) {
  auto svc = Current();
  int ok = svc ? svc->StartTimer(id, periodMs) : 0;
  if (!ok) BB_LOG(g_log, 0, "StartTimer(%d, %d) refused\n", id, periodMs);
  return ok;
}

int KillTimer(int id) {
  auto svc = Current();
  return svc ? svc->Kill(id) : 0;
}

int KillAllTimer() {
  auto svc = Current();
  return svc ? svc->KillAll() : 0;
}

int IsTimerStart(int id) {
  auto svc = Current();
  return svc ? svc->IsStarted(id) : 0;
}

int TimerDestroy() {
  std::shared_ptr<Service> svc;
  {
    std::lock_guard<std::mutex> l(g_mu);
    svc.swap(*g_service);
  }
  if (!svc) return 0;
  svc->Stop();
  return 1;
}

namespace bb::timer::testing {

ManualClock::ManualClock(uint64_t startMs) {
  if (internal::g_manual.load()) {
    std::fprintf(stderr, "timer: a ManualClock is installed already\n");
    std::abort();
  }
  internal::g_manualNowMs.store(startMs);
  internal::g_manual.store(true);
  if (auto svc = Current()) svc->Poke();
}

ManualClock::~ManualClock() {
  internal::g_manual.store(false);
  if (auto svc = Current()) svc->Poke();
}

uint64_t ManualClock::NowMs() const { return internal::g_manualNowMs.load(); }

void ManualClock::Advance(uint64_t ms) {
  uint64_t target = internal::g_manualNowMs.load() + ms;
  if (auto svc = Current()) {
    svc->AdvanceTo(target);
  } else {
    internal::g_manualNowMs.store(target);
  }
}

bool ManualClock::AdvanceToNextExpiry() {
  auto svc = Current();
  uint64_t at = 0;
  if (!svc || !svc->NextDeadline(&at)) return false;
  uint64_t now = internal::g_manualNowMs.load();
  svc->AdvanceTo(at > now ? at : now);
  return true;
}

}  // namespace bb::timer::testing
