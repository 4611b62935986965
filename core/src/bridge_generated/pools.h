// The threads on which primary calls run: the worker pool (normal calls) and the
// asynchronous runtime (asynchronous calls: device and HID operations). Both are fixed-size
// pools whose threads may block (a device operation waits for the keyboard's reply, a
// callback for the application's answer); they are distinct, so that a blocked device
// operation never delays a normal call. Each takes jobs from one queue in the order queued.
//
// Both are created at first use and never destroyed: their threads run until the process
// ends, since calls may still arrive while it exits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quillon::bridge {

// Threads of a pool for a reported processor count: at least 4, one per processor; a
// reported count of 0 counts as 1.
size_t pool_threads(unsigned reported_processors);

class ThreadPool {
 public:
  class Job {
   public:
    virtual ~Job() = default;
    virtual void run() noexcept = 0;
  };

  ThreadPool(std::string name, size_t threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a job (a callable run once on a pool thread; it must not throw).
  template <class F>
  void submit(F&& f) {
    struct Holder final : Job {
      explicit Holder(F&& f) : fn(std::forward<F>(f)) {}
      void run() noexcept override { fn(); }
      std::decay_t<F> fn;
    };
    enqueue(std::make_unique<Holder>(std::forward<F>(f)));
  }

  size_t threads() const { return threads_; }
  const std::string& name() const { return name_; }

 private:
  void enqueue(std::unique_ptr<Job> job);
  void work();

  const std::string name_;
  const size_t threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::unique_ptr<Job>> queue_;
};

ThreadPool& worker_pool();
ThreadPool& async_runtime();

}  // namespace quillon::bridge
