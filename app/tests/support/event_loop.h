// Waiting in tests: runs the Qt event loop until a condition holds or a deadline passes.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "bridge/future.h"

namespace quillon::testing {

// Processes events until `done()` is true; false when `timeout` passed first.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The condition is looked at after every batch of events, not after a time slice: a
  // test that acts on an intermediate state (a request seen, a line logged) sees it before
  // the next round trip, however fast the simulated keyboard answers. The tick only wakes
  // the wait so that the deadline is noticed when nothing else happens.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QTimer tick;
  tick.start(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The value of `f` once it completed (rethrowing its error); std::runtime_error when it did
// not complete within `timeout`.
template <class T>
T await(const client::Future<T>& f, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (!runUntil([&] { return f.isReady(); }, timeout)) {
    throw std::runtime_error("the future did not complete in time");
  }
  return f.get();
}

}  // namespace quillon::testing
