// The times of a periodic tick in whole microseconds, against the monotonic clock: tick n
// falls due at start + n x period, so a tick that fires late does not push the ones after it
// (30 ticks a second are 30 ticks a second, not 30.3 at 33 ms). The wait before a tick is
// rounded up to the timer's whole milliseconds, so no tick comes before its time; a tick
// whose time had already passed when the one before it ran is skipped, not made up.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillon::performance {

class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TickSchedule(std::chrono::microseconds period);

  // Starts counting at `now`: the wait until the first tick, one period later.
  std::chrono::milliseconds start(Clock::time_point now);
  // The tick that fires at `now` has run: the wait until the next tick that is due after
  // `now`, in whole milliseconds, at least 0.
  std::chrono::milliseconds next(Clock::time_point now);
  // The time the next tick falls due.
  Clock::time_point due() const { return _start + _period * _next; }
  std::chrono::microseconds period() const { return _period; }

 private:
  std::chrono::milliseconds waitUntilDue(Clock::time_point now) const;

  std::chrono::microseconds _period;
  Clock::time_point _start{};
  int64_t _next = 1;
};

}  // namespace quillon::performance
