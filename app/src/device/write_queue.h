// DeviceWriteQueue: the state-changing calls to one keyboard (record writes, save-all,
// restarts), one at a time in the order the application issued them.
//
// The library runs asynchronous calls on a pool, so two calls issued back to back may reach
// the keyboard in either order. Every write of the application goes through the queue of its
// keyboard instead: a call starts only when the one before it has answered (with a value or
// an error), so a save-all never overtakes a write and a restart comes after the writes
// before it. Each queued call names the keyboard command it changes; a read of a command
// waits for drained(command) when a queued write changes what it reads.
//
// One queue per device id, kept for the process; used on the event loop's thread only. Only
// the device model (and the backup, which writes whole profiles) reaches a keyboard's queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/core_lib.h"

namespace quillon::model {

// Keyboard commands that writes are tagged with.
namespace command {
inline constexpr uint8_t kSystemInfo = 0x02;
inline constexpr uint8_t kOptions = 0x03;
inline constexpr uint8_t kSaveAll = 0x0D;
inline constexpr uint8_t kRestart = 0x0E;
inline constexpr uint8_t kKeyInfo = 0x10;
inline constexpr uint8_t kScriptName = 0x19;
inline constexpr uint8_t kScript = 0x1A;
inline constexpr uint8_t kAnalogKeyInfo = 0x1C;
inline constexpr uint8_t kAdvancedKey = 0x1D;
inline constexpr uint8_t kLedEffect = 0x26;
inline constexpr uint8_t kGamepad = 0x28;
inline constexpr uint8_t kAmbientLed = 0x2A;
}  // namespace command

class VeyraDevice;
class VeyraBak;

class DeviceWriteQueue {
 public:
  // A queue of its own (tests); the application's queues are those of `of`.
  DeviceWriteQueue() = default;

  // Starts `start()` once every call queued before it has answered, and answers its
  // outcome. An exception thrown by `start` is the outcome too; the queue goes on either way.
  template <class T>
  client::Future<T> run(uint8_t command, std::function<client::Future<T>()> start) {
    client::Promise<T> promise;
    auto future = promise.future();
    jobs_.push_back(Job{command, [start = std::move(start), promise](std::function<void()> done) mutable {
                          std::optional<client::Future<T>> call;
                          try {
                            call.emplace(start());
                          } catch (...) {
                            promise.setError(std::current_exception());
                            done();
                            return;
                          }
                          call->then([promise, done](const client::Future<T>& answered) mutable {
                            if (auto error = answered.error()) {
                              promise.setError(error);
                            } else if constexpr (std::is_void_v<T>) {
                              promise.setValue();
                            } else {
                              promise.setValue(answered.get());
                            }
                            done();
                          });
                        }});
    pump();
    return future;
  }

  // Completes once no call that changes `command` is queued or running.
  client::Future<void> drained(uint8_t command);

  // Calls queued or running.
  size_t pending() const { return jobs_.size() + (running_ ? 1 : 0); }

 private:
  // Only the device model and the backup reach a keyboard's queue: everything above them
  // writes through the model's verbs.
  friend class VeyraDevice;
  friend class VeyraBak;
  // The queue of keyboard `id`.
  static std::shared_ptr<DeviceWriteQueue> of(const client::DeviceId& id);

  struct Job {
    uint8_t command;
    std::function<void(std::function<void()>)> start;
  };
  bool changes(uint8_t command) const;
  void pump();
  void finished();

  std::deque<Job> jobs_;
  bool running_ = false;
  uint8_t running_command_ = 0;
  std::vector<std::pair<uint8_t, client::Promise<void>>> waiters_;
};

}  // namespace quillon::model
