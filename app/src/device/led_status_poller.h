// LedStatusPoller: the live colours of a keyboard's LEDs, read again and again for a view that
// shows them (the TKL light bar's live picture).
//
// The reads run on a thread of the poller's own, one at a time, each one `interval` after the
// one before began (or as soon as it ended when the keyboard answers slower); they run beside
// the keyboard's other calls, as status reads do, and change nothing on it. The event loop
// hears of a read only when its outcome differs from the last one it was told (the first one
// always): a keyboard whose lights stand still costs the event loop nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>

#include "bridge/core_lib.h"

namespace quillon::model {

class LedStatusPoller {
 public:
  // A read's outcome, told on the event loop: the reply's bytes, four per LED from the first
  // LED asked for; empty when the read failed or gave nothing.
  using Told = std::function<void(const std::vector<uint8_t>& status)>;

  // Starts reading at once. Made on the event loop's thread, after the bridge's init.
  LedStatusPoller(client::DeviceId device, uint8_t start, std::chrono::milliseconds interval,
                  Told told);
  // Stops: a read under way is not waited for, and nothing is told after this.
  ~LedStatusPoller();
  LedStatusPoller(const LedStatusPoller&) = delete;
  LedStatusPoller& operator=(const LedStatusPoller&) = delete;

  // The reads that ended so far, answered or not (any thread).
  size_t reads() const { return _reads.load(std::memory_order_relaxed); }

 private:
  void run(client::DeviceId device, uint8_t start, std::chrono::milliseconds interval);
  std::vector<uint8_t> readOnce(const client::DeviceId& device, uint8_t start);

  Told _told;
  // Lives on the event loop's thread: what the reads tell is queued to it, and dropped with it.
  std::unique_ptr<QObject> _receiver = std::make_unique<QObject>();
  client::ReplyWaiter _waiter;
  std::atomic<size_t> _reads{0};
  std::thread _thread;
};

}  // namespace quillon::model
