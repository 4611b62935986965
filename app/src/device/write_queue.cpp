#include "device/write_queue.h"

#include <unordered_map>

namespace quillon::model {

std::shared_ptr<DeviceWriteQueue> DeviceWriteQueue::of(const client::DeviceId& id) {
  // Never destroyed: continuations of queued calls may run until the process ends.
  static auto* queues =
      new std::unordered_map<client::DeviceId, std::shared_ptr<DeviceWriteQueue>,
                             client::DeviceIdHash>();
  auto& queue = (*queues)[id];
  if (!queue) queue = std::make_shared<DeviceWriteQueue>();
  return queue;
}

bool DeviceWriteQueue::changes(uint8_t command) const {
  if (running_ && running_command_ == command) return true;
  for (const auto& job : jobs_) {
    if (job.command == command) return true;
  }
  return false;
}

client::Future<void> DeviceWriteQueue::drained(uint8_t command) {
  if (!changes(command)) return client::Future<void>::ready();
  client::Promise<void> promise;
  waiters_.emplace_back(command, promise);
  return promise.future();
}

void DeviceWriteQueue::pump() {
  if (running_ || jobs_.empty()) return;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  running_ = true;
  running_command_ = job.command;
  // The queue outlives every call it runs (queues are never destroyed).
  job.start([this] { finished(); });
}

void DeviceWriteQueue::finished() {
  running_ = false;
  // Waiters whose command no call changes any more go on; the others keep waiting.
  std::vector<client::Promise<void>> ready;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (!changes(it->first)) {
      ready.push_back(it->second);
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  pump();
  for (auto& promise : ready) promise.setValue();
}

}  // namespace quillon::model
