// Polling wait for tests of threaded code.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillon::test {

// Waits (polling every millisecond) until `condition` holds; false after `timeout`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quillon::test
