// A short busy wait in front of a blocking one.
//
// A thread that sleeps on a condition variable costs the thread that wakes it a system call
// and itself a trip through the scheduler (on an idle or virtual processor tens of
// microseconds, on a busy machine up to a time slice). Where the awaited event comes within
// microseconds (a write the writer thread has in hand, a reply the reader is decoding, the
// next packet of a request), the waiter first watches an atomic flag for a bounded window
// and only then blocks, so neither side pays a wake-up. Whether a wait spins is learnt from
// the waits before it (SpinHistory): a keyboard that takes a millisecond to answer costs no
// spinning at all.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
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
    if ((i & 31) == 0) {
      if (Clock::now() >= end) return ready();
      // On a busy processor the thread that sets the flag may wait behind this one.
      std::this_thread::yield();
    } else {
      cpu_relax();
    }
  }
}

// How the last sixteen waits of one kind ended: a wait spins only while at least half of
// them ended within its window. Starts hopeful. Updates from several threads may overwrite
// each other; a lost entry only shifts the count by one.
class SpinHistory {
 public:
  bool worth_spinning() const { return std::popcount(bits_.load(std::memory_order_relaxed)) >= 8; }
  void record(bool within_window) {
    const uint32_t old = bits_.load(std::memory_order_relaxed);
    bits_.store(((old << 1) | (within_window ? 1u : 0u)) & 0xFFFFu, std::memory_order_relaxed);
  }

 private:
  std::atomic<uint32_t> bits_{0xFFFFu};
};

}  // namespace quillon
