// A short busy wait in front of a blocking one.
//
// A thread that sleeps on a condition variable costs the thread that wakes it a system call
// and itself a trip through the scheduler (on an idle or virtual processor tens of
// microseconds, on a busy machine up to a time slice). Where the awaited event usually comes
// within microseconds (a write the writer thread has in hand, a reply the reader is
// decoding, the next packet of a request), the waiter first watches an atomic flag for a
// bounded window and only then blocks, so the common case costs neither side a wake-up.
#pragma once

#include <chrono>
#include <thread>

namespace quillon {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

// Calls `ready` until it answers true or `window` has passed; answers its last answer.
template <class Ready>
bool spin_until(Ready&& ready, std::chrono::nanoseconds window) {
  using Clock = std::chrono::steady_clock;
  if (ready()) return true;
  if (window <= std::chrono::nanoseconds::zero()) return false;
  const auto end = Clock::now() + window;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    // The clock is read now and then only: it costs more than a look at the flag.
    if ((i & 31) == 0 && Clock::now() >= end) return ready();
    cpu_relax();
  }
}

}  // namespace quillon
