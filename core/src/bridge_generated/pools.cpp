/*
 * Runs queued jobs on fixed sets of detached threads. Submitters and pool threads meet at one
 * mutex-guarded queue: an append wakes one sleeper, which takes the front job and runs it. Two
 * separate pools are sized from the hardware's processor count.
 */
#include "bridge_generated/pools.h"

#include <algorithm>
#include <thread>

namespace quillon::bridge {

size_t pool_threads(unsigned reported_processors) {
  const size_t processors = reported_processors == 0 ? 1 : reported_processors;
  return std::max<size_t>(processors, 4);
}

ThreadPool::ThreadPool(std::string name, size_t threads) : name_(std::move(name)), threads_(threads) {
  for (size_t i = 0; i < threads_; ++i) {
    // The pool is never destroyed, so its threads never need joining.
    std::thread([this] { work(); }).detach();
  }
}

void ThreadPool::enqueue(std::unique_ptr<Job> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void ThreadPool::work() {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      // The predicate handles spurious wakeups and a job queued before this thread began to wait,
      // whose notification it missed.
      ready_.wait(lock, [this] { return !queue_.empty(); });
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is already released, so a job that blocks holds up neither submitters nor the other
    // threads.
    job->run();
  }
}

ThreadPool& worker_pool() {
  static auto* pool = new ThreadPool("worker pool", pool_threads(std::thread::hardware_concurrency()));
  return *pool;
}

ThreadPool& async_runtime() {
  static auto* pool =
      new ThreadPool("asynchronous runtime", pool_threads(std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace quillon::bridge
