#include "logic/performance/tick_schedule.h"

#include <algorithm>

namespace quillon::performance {

TickSchedule::TickSchedule(std::chrono::microseconds period)
    : _period(std::max(period, std::chrono::microseconds(1))) {}

std::chrono::milliseconds TickSchedule::start(Clock::time_point now) {
  _start = now;
  _next = 1;
  return waitUntilDue(now);
}

std::chrono::milliseconds TickSchedule::next(Clock::time_point now) {
  ++_next;
  if (due() <= now) {
    // Ticks whose time went by while the loop was busy are not made up.
    _next = (now - _start) / _period + 1;
  }
  return waitUntilDue(now);
}

std::chrono::milliseconds TickSchedule::waitUntilDue(Clock::time_point now) const {
  const auto left = due() - now;
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace quillon::performance
