/*
 * Runs posted jobs one at a time in posting order. A threaded worker takes them on its own thread;
 * an unthreaded one holds them until Drain or the destructor runs them on the calling thread. The
 * mutex is not held while a job runs, so a job may post another.
 */
#include "media/pipeline.h"

namespace bb::media {

Worker::Worker(bool threaded) : threaded_(threaded) {
  if (threaded_) thread_ = std::thread([this] { Loop(); });
}

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  // What a threaded worker left, and everything of a manual one.
  while (!jobs_.empty()) {
    Job j = std::move(jobs_.front());
    jobs_.pop_front();
    j.fn();
  }
}

bool Worker::Post(std::function<void()> job, bool droppable) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The limit counts all waiting jobs, but only droppable ones are refused.
    if (droppable && jobs_.size() >= kMaxDroppableJobs) return false;
    jobs_.push_back({std::move(job), droppable});
  }
  cv_.notify_all();
  return true;
}

void Worker::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    // Quitting waits for an empty queue, so jobs already posted still run.
    if (jobs_.empty()) break;
    Job j = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    j.fn();
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

void Worker::Drain(bool dropDroppable) {
  std::unique_lock<std::mutex> lock(mu_);
  if (dropDroppable) {
    std::deque<Job> keep;
    for (Job& j : jobs_)
      if (!j.droppable) keep.push_back(std::move(j));
    jobs_.swap(keep);
  }
  if (threaded_) {
    // busy_ covers the job already taken off the queue. A job must not drain its own threaded
    // worker: it would wait for itself.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    return;
  }
  while (!jobs_.empty()) {
    Job j = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    j.fn();
    lock.lock();
  }
}

}  // namespace bb::media
