/*
 * Polls LED status on a worker thread and passes changed outcomes to the event loop. run()
 * compares each readOnce() result with the last one told and queues a different one to _receiver,
 * on whose thread _told then runs.
 */
#include "device/led_status_poller.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace quillon::model {

LedStatusPoller::LedStatusPoller(client::DeviceId device, uint8_t start,
                                 std::chrono::milliseconds interval, Told told)
    : _told(std::move(told)) {
  _thread = std::thread([this, device, start, interval] { run(device, start, interval); });
}

LedStatusPoller::~LedStatusPoller() {
  // Stopping must come before joining: run() leaves its loop only once _waiter is stopped.
  _waiter.stop();
  _thread.join();
}

std::vector<uint8_t> LedStatusPoller::readOnce(const client::DeviceId& device, uint8_t start) {
  try {
    auto reply = client::waitForLedStatus(device, start, _waiter);
    if (!reply || !*reply) return {};
    return (*reply)->intoVec();
  } catch (const std::exception&) {
    return {};  // a failed read, as an empty one: the next one tries again
  }
}

void LedStatusPoller::run(client::DeviceId device, uint8_t start,
                          std::chrono::milliseconds interval) {
  // No value yet differs even from an empty vector, so a failed first read is told too.
  std::optional<std::vector<uint8_t>> told;
  auto due = std::chrono::steady_clock::now();
  while (!_waiter.stopped()) {
    auto status = readOnce(device, start);
    if (_waiter.stopped()) return;
    if (status != told) {
      told = status;
      QMetaObject::invokeMethod(
          _receiver.get(), [this, status = std::move(status)] { _told(status); },
          Qt::QueuedConnection);
    }
    _reads.fetch_add(1, std::memory_order_relaxed);
    // With an interval of 100 ms, a 30 ms read leaves 70 ms to sleep; after a 250 ms read the next
    // is due at once, and missed turns are not made up.
    due = std::max(due + interval, std::chrono::steady_clock::now());
    if (!_waiter.sleepUntil(due)) return;
  }
}

}  // namespace quillon::model
